// Build tool: writes the program's logo into an icon theme folder at the sizes asked for.
// Usage: qv_logo_icons <theme folder> <size>...
// Each size N becomes <theme folder>/NxN/apps/quillvane.png; the logo's own size is the
// compiled-in file unchanged, smaller sizes are scaled down from it. Exits with 1 and a line on
// stderr when anything fails.

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/ui/logo_image.hpp"

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  // Returning 1 lets main report and leave in one statement; sizes handled before the failing one
  // keep their files on disk.
  std::fprintf(stderr, "qv_logo_icons: %s\n", message.c_str());
  return 1;
}

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

// A path that cannot be opened puts the stream in a failed state, the write then does nothing and
// the result is false. The explicit flush brings errors on buffered bytes out before the return
// value is formed; the destructor would swallow them.
bool write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: qv_logo_icons <theme folder> <size>...");
  const fs::path theme = argv[1];
  const std::span<const std::uint8_t> png = qv::logo_png();

  int width = 0, height = 0, channels = 0;
  // The final 4 forces RGBA whatever the file holds, which the scaling and writing below rely on.
  const std::unique_ptr<unsigned char, StbFree> logo(
      stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4));
  if (!logo) return fail(std::string("the logo cannot be decoded: ") + stbi_failure_reason());
  if (width != static_cast<int>(qv::LOGO_SIDE) || height != width) return fail("the logo is not square at its side");

  for (int i = 2; i < argc; ++i) {
    const std::string_view text = argv[i];
    int side = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
    // from_chars stops at the first non-digit, so "48px" leaves end short of the text's end and is
    // refused; a number too large for int sets error.
    if (error != std::errc() || end != text.data() + text.size() || side < 1 || side > width)
      return fail("not a size from 1 to " + std::to_string(width) + ": " + std::string(text));

    const std::string size_name = std::to_string(side) + "x" + std::to_string(side);
    const fs::path folder = theme / size_name / "apps";
    std::error_code ec;
    // A folder that already exists is no error, so the tool can run again over the same theme.
    fs::create_directories(folder, ec);
    if (ec) return fail("cannot make " + folder.string() + ": " + ec.message());
    const fs::path file = folder / "quillvane.png";

    if (side == width) {
      if (!write_bytes(file, png)) return fail("cannot write " + file.string());
      continue;
    }
    // The cast comes first so that the product is computed in size_t, not int.
    std::vector<unsigned char> scaled(static_cast<std::size_t>(side) * side * 4);
    // Strides of 0 mean tightly packed rows. Channel 3 is named as alpha so that colours are
    // weighted by it and transparent pixels do not tint the edges.
    if (!stbir_resize_uint8_srgb(logo.get(), width, height, 0, scaled.data(), side, side, 0, 4, 3, 0))
      return fail("cannot scale the logo to " + size_name);
    if (!stbi_write_png(file.c_str(), side, side, 4, scaled.data(), side * 4))
      return fail("cannot write " + file.string());
  }
  return 0;
}
