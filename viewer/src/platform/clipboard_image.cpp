/*
 * Fetches an image from the X clipboard by running xclip twice: first for the list of offered
 * types, then for the data in the best of them. The data is decoded to RGBA with stb_image and its
 * colours are premultiplied by alpha. A failure at any step gives no image and no reason.
 */
#include "platform/clipboard_image.hpp"

#include <stb_image.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/dialog_process.hpp"
#include "platform/process_runner.hpp"

namespace qv {
namespace {

// The types taken, best first; all of them decode here.
constexpr std::array<std::string_view, 5> IMAGE_TYPES = {"image/png", "image/bmp", "image/x-bmp", "image/jpeg",
                                                         "image/gif"};

std::optional<std::string> xclip_output(const std::filesystem::path& xclip, std::string_view type,
                                        std::chrono::milliseconds limit, std::size_t max_output) {
  auto run = run_and_capture(xclip, {"-selection", "clipboard", "-t", std::string(type), "-o"},
                             {limit, max_output});
  if (!run || !run->exited || run->exit_code != 0) return std::nullopt;
  return std::move(run->out);
}

// The best offered image type. xclip exits with 0 and prints nothing when a type is missing,
// so the offered types are asked for first.
std::optional<std::string_view> offered_image_type(const std::string& targets) {
  std::optional<std::string_view> best;
  std::size_t best_rank = IMAGE_TYPES.size();
  std::string_view rest = targets;
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only ranks better than the current one are tried: after "image/jpeg" (rank 3) a later
    // "image/png" (rank 0) wins, and then nothing can replace it. The result views the constant
    // table, not `targets`, so it stays valid.
    for (std::size_t rank = 0; rank < best_rank; ++rank)
      if (line == IMAGE_TYPES[rank]) best = IMAGE_TYPES[rank], best_rank = rank;
  }
  return best;
}

std::optional<ClipboardImage> decode(const std::string& data) {
  // stb_image takes the length as an int.
  if (data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  auto bytes = reinterpret_cast<const stbi_uc*>(data.data());
  int len = static_cast<int>(data.size());
  int w = 0, h = 0, comp = 0;
  // Only the header is read here, so the pixel limit applies before memory for the pixels is
  // allocated.
  if (!stbi_info_from_memory(bytes, len, &w, &h, &comp) || w <= 0 || h <= 0) return std::nullopt;
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > MAX_CLIPBOARD_IMAGE_PIXELS) return std::nullopt;
  // The 4 asks for RGBA whatever the file holds; `comp` still reports the file's own channel
  // count.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(bytes, len, &w, &h, &comp, 4),
                                                   stbi_image_free);
  if (!pixels) return std::nullopt;
  ClipboardImage image;
  image.width = static_cast<std::uint32_t>(w);
  image.height = static_cast<std::uint32_t>(h);
  image.rgba.assign(pixels.get(), pixels.get() + std::size_t{image.width} * image.height * 4);
  premultiply_alpha(image.rgba);
  return image;
}

}  // namespace

void premultiply_alpha(Bytes& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    if (a == 255) continue;
    // Adding 127 rounds to nearest: 200 at alpha 130 gives 26127 / 255 = 102, where plain division
    // would give 101. Alpha 0 clears the colour.
    for (std::size_t c = i; c < i + 3; ++c) rgba[c] = static_cast<std::uint8_t>((rgba[c] * a + 127) / 255);
  }
}

std::optional<ClipboardImage> clipboard_image(const std::filesystem::path& xclip) {
  using std::chrono::seconds;
  // The type list may take 3 seconds and 1 MiB, the image below 10 seconds and 512 MiB.
  auto targets = xclip_output(xclip, "TARGETS", seconds(3), 1 << 20);
  if (!targets) return std::nullopt;
  std::optional<std::string_view> type = offered_image_type(*targets);
  if (!type) return std::nullopt;
  const std::size_t max_data = std::size_t{512} << 20;
  auto data = xclip_output(xclip, *type, seconds(10), max_data);
  if (!data) return std::nullopt;
  return decode(*data);
}

std::optional<ClipboardImage> clipboard_image() {
  const char* display = std::getenv("DISPLAY");
  // xclip needs an X display, so without one no process is started.
  if (!display || !*display) return std::nullopt;
  const char* path = std::getenv("PATH");
  auto xclip = find_program("xclip", path ? path : "");
  if (!xclip) return std::nullopt;
  return clipboard_image(*xclip);
}

}  // namespace qv
