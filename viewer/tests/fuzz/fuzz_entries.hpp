#pragma once
// The fuzz targets: each entry takes one input of outside bytes and runs it through the code
// that reads such input in the program, then checks what it read. A libFuzzer program
// (fuzz_main.cpp) calls one entry for every input it makes; the regression test replays the
// kept inputs and the seeds through the same entries.
//
// An entry returns normally for every input. A fault shows as a sanitizer report or as a
// failed check, which prints what failed and aborts, so the fuzzer keeps the input.

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::fuzz {

using Input = std::span<const std::uint8_t>;

struct Entry {
  std::string_view name;  // the target's name: its program is qv_fuzz_<name>
  void (*run)(Input input);
  // What the target sets up once per process, run before the first input when not null (so
  // that a library's one-time allocations are not taken for leaks of an input).
  void (*prepare)() = nullptr;
};

// Every target, in a fixed order.
std::span<const Entry> entries();
// The entry of that name; aborts when there is none.
const Entry& entry_named(std::string_view name);

// Stops the process with `what` when `ok` is false.
void check(bool ok, const char* what);

// The input as text (the bytes as they are, not necessarily UTF-8).
inline std::string_view as_text(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// The settings text, and the settings file that holds it.
void settings_input(Input input);
// A request on the single-instance port, the instance file, and the command line.
void handoff_input(Input input);
// An image file: format, size and EXIF orientation from the header, then the pixels.
void image_input(Input input);
// Text typed into the page-number field, the search field and a text mark.
void typed_text_input(Input input);
// A PDF file: opened, its first page rendered, its text and lines read, all through the engine.
void pdf_input(Input input);
// A page's content stream: one of its lines edited, or the edit refused with nothing changed.
void line_edit_input(Input input);
// Loads PDFium and reads the fonts edited text is written in.
void prepare_line_edit();

// The token the hand-off entry's requests are checked against; the seeds begin with it.
inline constexpr std::string_view HANDOFF_TOKEN = "00112233445566778899aabbccddeeff";
// The password the PDF entry tries when a document asks for one; the protected seed uses it.
inline constexpr std::string_view PDF_PASSWORD = "Geheim-42";

}  // namespace qv::fuzz
