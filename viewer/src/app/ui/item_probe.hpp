#pragma once
// Where named items of the interface were drawn, for tests that click them by name and read
// what they showed. The program installs no watcher, so noting an item costs one test.

#include <functional>
#include <string_view>

#include "pdf/geometry.hpp"

namespace qv {

// Called for each noted item with its name, its text as shown (may be empty) and its screen
// rectangle.
using ItemWatcher = std::function<void(std::string_view name, std::string_view text, const Rect& rect)>;

// Installs the watcher; an empty one stops watching. Interface thread.
void watch_items(ItemWatcher watcher);

// Reports the item placed last under `name`, with the text it shows.
void note_item(std::string_view name, std::string_view text = {});

// Reports an item of the given screen rectangle.
void note_item_rect(std::string_view name, std::string_view text, const Rect& rect);

}  // namespace qv
