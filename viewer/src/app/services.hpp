#pragma once
// What the App needs of the world, behind small interfaces: the window's textures, the file
// dialogs, the clock, text measurement and the starting of jobs. The window supplies the real
// ones; tests supply fakes, so whole frames run without a window.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/background_job.hpp"
#include "export/export_job.hpp"
#include "app/page_texture.hpp"
#include "pdf/bytes.hpp"
#include "pdf/image.hpp"
#include "pdf/images_to_pdf.hpp"
#include "pdf/text_layout.hpp"
#include "platform/file_dialogs.hpp"
#include "print/print_dialog.hpp"

namespace qv {

// GUI textures by plain integer handle.
class TextureService {
 public:
  virtual ~TextureService() = default;
  // Uploads a picture (straight alpha) under a name such as "page3"; never 0.
  virtual TextureId create(std::string_view name, const RgbaImage& image) = 0;
  virtual void update(TextureId texture, const RgbaImage& image) = 0;
  virtual void free(TextureId texture) = 0;
  // The largest side a texture may have; 0 when there is no known limit.
  virtual std::uint32_t max_side() const { return 0; }
  // Whether the texture is next drawn pixel for pixel (each of its pixels on one of the
  // window's) or scaled. Drawn pixel for pixel it may be sampled the cheaper way, which gives
  // the same pixels there; a texture is drawn as scaled until told otherwise.
  virtual void set_pixel_for_pixel(TextureId, bool) {}
};

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() const = 0;
};

// The steady clock of the process.
class SteadyClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

// Starting the background work of printing, exporting and converting.
class JobServices {
 public:
  virtual ~JobServices() = default;
  // The search helper program (quillvane-text-search) that searches long documents in
  // processes of its own; empty: every search runs on a thread of this process.
  virtual std::filesystem::path search_program() const { return {}; }
  // The render helper program (quillvane-page-render) that renders the pages and thumbnails
  // shown; empty: they are rendered in this process, in the frame.
  virtual std::filesystem::path render_program() const { return {}; }
  // Starts one Word conversion on a thread of its own; it reports through the message queue.
  virtual void spawn_conversion(std::string name, Bytes bytes) = 0;
  // Makes one PDF of the images on a thread of its own; it reports one ImagesConverted.
  virtual void spawn_image_conversion(std::vector<ImageFile> images, std::string pdf_name) = 0;
  // Reads pictures for image marks on a thread of its own; it reports one ImageDecoded each,
  // carrying `place`.
  virtual void spawn_image_decode(std::vector<Bytes> pictures, ImageMarkPlace place) = 0;
  // The print dialog for a document; none when the user cancels.
  virtual std::optional<PrintSelection> show_print_dialog(std::size_t page_count, std::size_t current_page) = 0;
  // Starts the print worker; the App polls the returned slot.
  virtual BackgroundJob spawn_print(Bytes bytes, std::optional<std::string> password, PrintSelection selection,
                                    std::string title) = 0;
  // Starts the export worker; the App polls the returned slot.
  virtual BackgroundJob spawn_export(ExportTarget target, Bytes bytes, std::optional<std::string> password,
                                     std::vector<std::size_t> pages, std::string base_name, float dpi,
                                     ExportFormat format) = 0;
};

// The services an App is built with. They are not owned and must outlive the App.
struct AppServices {
  TextureService& textures;
  FileDialogs& dialogs;
  const Clock& clock;
  const TextLayouter& layouter;
  JobServices& jobs;
};

}  // namespace qv
