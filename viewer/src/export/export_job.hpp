#pragma once
// Exporting pages as PNG or JPEG files on a worker thread.
//
// The job renders the pages in list order on its own thread (rendering holds the PDFium lock
// call by call) and hands each bitmap to a few encoder threads; the files are written in list
// order, and a page's file is written only after every earlier page's file. So the files on
// disk, the progress count (pages whose file is written) and the outcome are those of writing
// the pages one after the other: a failure at one page leaves the files of the pages before
// it and writes none after it. Only a few pages are in flight at once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/background_job.hpp"
#include "platform/worker_threads.hpp"
#include "pdf/bytes.hpp"
#include "pdf/image.hpp"
#include "platform/file_dialogs.hpp"

namespace qv {

enum class ExportFormat { Png, Jpg };

// What the export thread receives and owns.
struct ExportJob {
  ExportTarget target;
  Bytes bytes;                          // the document with the marks written into its pages
  std::optional<std::string> password;  // for opening `bytes`
  std::vector<std::size_t> pages;       // 0-based, in the order they are written
  std::string base_name;                // the first part of every file name
  float dpi = 150;
  ExportFormat format = ExportFormat::Png;
  JobReport report;
};

// "png" or "jpg".
const char* export_extension(ExportFormat format);

// Digits of the highest page number (index + 1) in `pages`, at least 2 (2 for no pages).
std::size_t export_number_width(std::span<const std::size_t> pages);

// base_name + "_" + "Page" / "Seite" (interface language now) + "_" + (page_index + 1)
// left-padded with zeros to `width` digits + "." + extension. Width 0 or 1 gives the
// number unpadded, as proposed for a single exported page.
std::string export_file_name(const std::string& base_name, std::size_t page_index, std::size_t width,
                             ExportFormat format);

// The encoded file for one rendered page; the error is the encoder's message.
std::expected<Bytes, std::string> encode_export_image(const RgbaImage& image, ExportFormat format);

// Writes one image file: <folder>/<file_name> for a Folder target, the target's path for a
// File target. The file is written under a temporary name beside it and renamed over an older
// file of its name once complete, so a failure leaves nothing of it and the older file whole.
// The error is the full path as displayed, ": " and the system's message.
std::expected<void, std::string> write_export_file(const ExportTarget& target, const std::string& file_name,
                                                   std::span<const std::uint8_t> bytes);

// Starts the export on a thread of `threads`, which stop it when they end, and returns its
// slot record (kind Export, total = the number of pages) at once. When no thread can be
// started the job has ended already, with the system's message.
BackgroundJob spawn_export_job(WorkerThreads& threads, ExportTarget target, Bytes bytes,
                               std::optional<std::string> password, std::vector<std::size_t> pages,
                               std::string base_name, float dpi, ExportFormat format);

// The thread body: every page in order, then the outcome (the target's path as displayed, or
// the first failure) and last the done flag. A stop request ends it as a failure at the page
// it would render next: the files of the pages before it are written, none after it.
void run_export_job(ExportJob job, std::stop_token stop = {});

// How many encoder threads an export uses beside its render thread.
std::size_t export_encoder_threads();

}  // namespace qv
