#pragma once
// Marks and page text for the tool tests: a line of characters and marks added with new ids.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "pdf/element.hpp"
#include "pdf/page_text.hpp"

namespace qv::test {

// "Hello world" on one line in view space: characters 6 wide and 12 high from (50, 100).
inline std::shared_ptr<std::vector<PageChar>> hello_world_chars() {
  auto chars = std::make_shared<std::vector<PageChar>>();
  const std::string text = "Hello world";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const float x = 50 + 6.0f * static_cast<float>(i);
    chars->push_back({std::string(1, text[i]), {{x, 100}, {x + 6, 112}}});
  }
  return chars;
}

// Appends a mark of that kind on the page, with a new id; the id.
inline std::uint64_t add_mark(App& app, std::uint64_t page, Element::Kind kind) {
  Element e;
  e.id = next_element_id();
  e.page = page;
  e.kind = std::move(kind);
  app.elements.push_back(std::move(e));
  return app.elements.back().id;
}

}  // namespace qv::test
