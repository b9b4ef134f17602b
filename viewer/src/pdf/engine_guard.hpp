#pragma once
// PDFium can throw from any call: std::bad_alloc on a page whose content asks for gigabytes (two
// forms that draw each other, say), and whatever else its C++ inside lets out. No such
// exception may end the program: the operation that made the call ends with a message instead.

#include <exception>
#include <expected>
#include <string>
#include <type_traits>

namespace qv {

// The message for an exception that ended an operation on a document: memory running out, or
// the exception's own text below a line that says the engine failed. In the interface language.
std::string engine_exception_text(const std::exception& e);

// Runs `body` (returning std::expected<T, std::string>); an exception it lets out becomes its
// error text.
template <class Body>
std::invoke_result_t<Body> engine_guarded(Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return std::unexpected(engine_exception_text(e));
  }
}

}  // namespace qv
