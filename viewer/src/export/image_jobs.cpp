/*
 * Makes a PDF from picture files, or decodes pictures for marks, on worker threads and answers
 * through the interface's message queue. Each spawn function moves its input into a thread that
 * runs the matching job function; if that thread cannot start, the spawn function posts the
 * failure itself. The free memory is handed to the PDF builder as its limit, or compared with a
 * picture's need before that picture is decoded. A stop request, once noticed, ends a job without
 * a further message.
 */
#include "export/image_jobs.hpp"

#include <exception>
#include <limits>
#include <utility>

#include "platform/background_job.hpp"
#include "pdf/image_decode.hpp"
#include "platform/environment.hpp"
#include "platform/message_queue.hpp"

namespace qv {

namespace {

// What the job may take: the memory the system has free now, or no limit when that is unknown.
std::uint64_t memory_budget() { return available_memory().value_or(std::numeric_limits<std::uint64_t>::max()); }

// The picture read for a mark, or why not. A mark keeps R, G, B, A, and makes its preview.
std::variant<SharedElementImage, std::string> decoded_for_mark(const Bytes& bytes) {
  std::expected<ImageInfo, std::string> info = read_image_info(bytes);
  if (!info) return std::move(info.error());
  const std::uint64_t pixels = std::uint64_t{info->width} * info->height;
  // The preview is counted at 4 bytes for every sixteenth pixel: 4000 × 3000 pixels add 12,000,000
  // × 4 / 16 = 3,000,000 bytes.
  const std::uint64_t needed = decode_memory_need(*info, 4) + pixels * 4 / 16;  // and the preview
  if (const std::uint64_t budget = memory_budget(); needed > budget) return not_enough_memory_text(needed, budget);
  std::expected<RgbaImage, std::string> image = decode_image(bytes);
  if (!image) return std::move(image.error());
  return make_element_image(std::move(*image));
}

}  // namespace

void convert_images_job(std::vector<ImageFile> images, std::string pdf_name, std::stop_token stop) {
  std::variant<Bytes, std::string> result;
  try {
    std::expected<Bytes, std::string> pdf = images_to_pdf(images, memory_budget());
    if (pdf) result = std::move(*pdf);
    else result = std::move(pdf.error());
  } catch (const std::bad_alloc&) {
    result = job_out_of_memory_text();
  }
  // Asked only after the conversion, so a stop during it lets the work run to its end and drops
  // the result.
  if (stop.stop_requested()) return;
  post_ui_message(ImagesConverted{std::move(pdf_name), images.size(), std::move(result)});
}

void decode_images_job(std::vector<Bytes> pictures, ImageMarkPlace place, std::stop_token stop) {
  for (const Bytes& bytes : pictures) {
    // Checked before each picture: those already decoded have been posted, the rest get no
    // message.
    if (stop.stop_requested()) return;
    std::variant<SharedElementImage, std::string> result;
    try {
      result = decoded_for_mark(bytes);
    } catch (const std::bad_alloc&) {
      // Running out of memory fails this picture alone; the loop goes on with the next one.
      result = job_out_of_memory_text();
    }
    post_ui_message(ImageDecoded{place, std::move(result)});
  }
}

void spawn_image_conversion_job(WorkerThreads& workers, std::vector<ImageFile> images, std::string pdf_name) {
  // Counted before the capture below moves the list away, because the handler still needs the
  // number.
  const std::size_t count = images.size();
  try {
    workers.start([images = std::move(images), pdf_name](std::stop_token stop) mutable {
      convert_images_job(std::move(images), std::move(pdf_name), std::move(stop));
    });
  } catch (const std::exception& e) {
    post_ui_message(ImagesConverted{pdf_name, count, std::string(e.what())});
  }
}

void spawn_image_decode_job(WorkerThreads& workers, std::vector<Bytes> pictures, ImageMarkPlace place) {
  const std::size_t count = pictures.size();
  try {
    workers.start([pictures = std::move(pictures), place](std::stop_token stop) mutable {
      decode_images_job(std::move(pictures), place, std::move(stop));
    });
  } catch (const std::exception& e) {
    // One failure per picture, so the receiver gets as many answers as if the job had run.
    for (std::size_t i = 0; i < count; ++i) post_ui_message(ImageDecoded{place, std::string(e.what())});
  }
}

}  // namespace qv
