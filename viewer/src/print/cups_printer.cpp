/*
 * Lists the CUPS queues and prints a job to one of them as a single PDF that is sent while its
 * pages arrive. start_document reads the paper and creates the job, the first print_page opens the
 * document, and end_document completes it or cancels the job. PDF bytes travel through send over
 * the calling thread's own connection, so pages and the end of the document must come from one
 * thread. Only cancel is meant for other threads, and it shares just the fields guarded by state_.
 */
#include "print/cups_printer.hpp"

#include <cups/cups.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "pdf/geometry.hpp"
#include "print/image_pdf_stream.hpp"

namespace qv {

namespace {

constexpr int DEFAULT_DPI = 300;
constexpr float HUNDREDTHS_MM_PER_INCH = 2540.0f;

// Success with attributes ignored, substituted or in conflict still counts as success.
bool ipp_ok(ipp_status_t status) { return status <= IPP_STATUS_OK_CONFLICTING; }

// The scheduler connection of the calling thread: libcups keeps one per thread.
http_t* scheduler() { return CUPS_HTTP_DEFAULT; }

// The paper and resolution a destination prints with by default.
struct Paper {
  std::string media;  // the media name to ask for; empty when the destination names none
  float width_pt = 595.2756f, height_pt = 841.8898f;  // A4 when the destination names nothing
  float left_pt = 0, top_pt = 0, right_pt = 0, bottom_pt = 0;
  int dpi = DEFAULT_DPI;
};

// CUPS gives sizes in hundredths of a millimetre: A4's width of 21000 becomes 21000 / 2540 * 72 =
// 595.28 points.
float hundredths_mm_to_points(int value) { return static_cast<float>(value) / HUNDREDTHS_MM_PER_INCH * 72.0f; }

Paper default_paper(cups_dest_t* dest, cups_dinfo_t* info) {
  Paper paper;
  // The destination's "media" default, looked up by name: cupsGetDestMediaDefault can answer
  // with a size other than that default.
  std::string media;
  if (ipp_attribute_t* attr = cupsFindDestDefault(scheduler(), dest, info, "media"))
    if (const char* name = ippGetString(attr, 0, nullptr)) media = name;
  cups_size_t size{};
  const bool found = media.empty()
                         ? cupsGetDestMediaDefault(scheduler(), dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0
                         : cupsGetDestMediaByName(scheduler(), dest, info, media.c_str(), CUPS_MEDIA_FLAGS_DEFAULT,
                                                  &size) != 0;
  // When no usable size is found, the A4 defaults with zero margins stay and media remains empty,
  // so start_document sends no media option.
  if (found && size.width > 0 && size.length > 0) {
    paper.media = media.empty() ? size.media : media;
    paper.width_pt = hundredths_mm_to_points(size.width);
    paper.height_pt = hundredths_mm_to_points(size.length);
    paper.left_pt = hundredths_mm_to_points(std::max(size.left, 0));
    paper.right_pt = hundredths_mm_to_points(std::max(size.right, 0));
    paper.top_pt = hundredths_mm_to_points(std::max(size.top, 0));
    paper.bottom_pt = hundredths_mm_to_points(std::max(size.bottom, 0));
  }
  if (ipp_attribute_t* attr = cupsFindDestDefault(scheduler(), dest, info, "printer-resolution")) {
    int y_res = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int x_res = ippGetResolution(attr, 0, &y_res, &units);
    // Resolutions may come per centimetre: 118 per cm gives 299.72, rounded to 300 dpi. The
    // horizontal value serves both axes.
    if (units == IPP_RES_PER_CM) x_res = static_cast<int>(std::lround(x_res * 2.54));
    if (x_res > 0) paper.dpi = x_res;
  }
  return paper;
}

class CupsPrintDevice final : public PrintDevice {
 public:
  explicit CupsPrintDevice(cups_dest_t* dest) : dest_(dest) {}
  // A job that was created but never ended is withdrawn here, so dropping the device midway prints
  // no partial document. The open document is finished first because its request still occupies
  // the connection.
  ~CupsPrintDevice() override {
    if (job_id_ > 0 && !ended_) {
      if (streaming_) cupsFinishDestDocument(scheduler(), dest_, info_);
      cupsCancelDestJob(scheduler(), dest_, job_id_);
    }
    if (info_) cupsFreeDestInfo(info_);
    cupsFreeDests(1, dest_);
  }
  CupsPrintDevice(const CupsPrintDevice&) = delete;
  CupsPrintDevice& operator=(const CupsPrintDevice&) = delete;

  bool start_document(const std::string& title) override {
    info_ = cupsCopyDestInfo(scheduler(), dest_);
    if (!info_) return false;
    paper_ = default_paper(dest_, info_);
    const float printable_w = paper_.width_pt - paper_.left_pt - paper_.right_pt;
    const float printable_h = paper_.height_pt - paper_.top_pt - paper_.bottom_pt;
    // Printable size in device pixels: A4 without margins at 300 dpi gives 2480 by 3508.
    geometry_ = {round_to_i32(printable_w / 72.0f * static_cast<float>(paper_.dpi)),
                 round_to_i32(printable_h / 72.0f * static_cast<float>(paper_.dpi)), paper_.dpi, paper_.dpi};

    title_ = title;
    int num_options = 0;
    cups_option_t* options = nullptr;
    if (!paper_.media.empty()) num_options = cupsAddOption("media", paper_.media.c_str(), num_options, &options);
    int job_id = 0;
    const ipp_status_t status =
        cupsCreateDestJob(scheduler(), dest_, info_, &job_id, title_.c_str(), num_options, options);
    cupsFreeOptions(num_options, options);
    if (!ipp_ok(status) || job_id <= 0) return false;
    // Publishing the job id and checking cancelled_ under one lock leaves no gap: a cancel that
    // came earlier saw id 0 and could only set the flag, while a later one sees the id and cancels
    // the job itself.
    std::lock_guard lock(state_);
    job_id_ = job_id;
    if (cancelled_) {  // cancelled while the job was being made
      cupsCancelDestJob(scheduler(), dest_, job_id_);
      ended_ = true;
      return false;
    }
    return true;
  }

  DeviceGeometry geometry() const override { return geometry_; }

  void print_page(const PageBitmap& image, const PagePlacement& placement) override {
    if (broken_ || job_id_ <= 0 || cancelled()) return;
    // The document is opened only with the first page, so a job without pages can be cancelled
    // without ever having sent data. CONTINUE means that the scheduler is ready to receive the
    // bytes.
    if (!streaming_) {
      if (cupsStartDestDocument(scheduler(), dest_, info_, job_id_, title_.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
          HTTP_STATUS_CONTINUE) {
        broken_ = true;
        return;
      }
      streaming_ = true;
    }
    // Placement counts pixels down from the printable area's top-left corner, PDF counts points up
    // from the paper's lower-left. On paper 842 points high with a top margin of 18, an image at y
    // 0 and 300 pixels high at 300 dpi is 72 points high and gets y = 842 - 18 - 0 - 72 = 752.
    const float to_pt = 72.0f / static_cast<float>(paper_.dpi);
    PdfRect where;
    where.x = paper_.left_pt + static_cast<float>(placement.x) * to_pt;
    where.width = static_cast<float>(placement.width) * to_pt;
    where.height = static_cast<float>(placement.height) * to_pt;
    where.y = paper_.height_pt - paper_.top_pt - static_cast<float>(placement.y) * to_pt - where.height;
    // A failed write is remembered in broken_: later pages are dropped, and end_document cancels
    // the job and reports false.
    if (!pdf_.add_page(paper_.width_pt, paper_.height_pt, image, where)) broken_ = true;
  }

  bool end_document() override {
    {
      std::lock_guard lock(state_);
      if (job_id_ <= 0 || ended_) return !broken_ && !cancelled_;
      ended_ = true;  // from here on a cancel comes too late
      if (cancelled_) return false;
    }
    if (!streaming_) {
      // No page came: there is nothing to print, so the empty job goes again.
      cupsCancelDestJob(scheduler(), dest_, job_id_);
      return !broken_;
    }
    const bool written = pdf_.finish() && !broken_;
    // Called even when writing failed, since the request must be completed before the connection
    // can carry the cancel that follows.
    const bool accepted = ipp_ok(cupsFinishDestDocument(scheduler(), dest_, info_));
    if (!written || !accepted) {
      cupsCancelDestJob(scheduler(), dest_, job_id_);
      return false;
    }
    return true;
  }

  void cancel() override {
    int job_id = 0;
    {
      // The lock covers only the decision and the copy of the id; the network call runs after it
      // is released, so the printing thread is not held up at its next cancelled() check.
      std::lock_guard lock(state_);
      if (cancelled_ || ended_) return;
      cancelled_ = true;
      job_id = job_id_;
    }
    // Over the calling thread's own connection: the job's may be in the middle of a page.
    if (job_id > 0) cupsCancelDestJob(scheduler(), dest_, job_id);
  }

 private:
  // Static, as it needs no device state: libcups finds the open request through the calling
  // thread's connection. Anything but CONTINUE returns false, which stops the PDF stream.
  static bool send(std::span<const std::uint8_t> bytes) {
    return cupsWriteRequestData(scheduler(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
           HTTP_STATUS_CONTINUE;
  }

  cups_dest_t* dest_;
  cups_dinfo_t* info_ = nullptr;
  Paper paper_;
  DeviceGeometry geometry_;
  std::string title_;
  bool streaming_ = false;
  bool broken_ = false;
  // What cancel() reads and changes from another thread.
  std::mutex state_;
  int job_id_ = 0;      // set once the job exists
  bool ended_ = false;  // end_document has begun, or the job went already
  bool cancelled_ = false;

  bool cancelled() {
    std::lock_guard lock(state_);
    return cancelled_;
  }
  ImagePdfStream pdf_{&CupsPrintDevice::send};
};

}  // namespace

std::vector<PrintDestination> CupsPrintSystem::destinations() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(scheduler(), &dests);
  std::vector<PrintDestination> list;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& d = dests[i];
    const char* info = cupsGetOption("printer-info", d.num_options, d.options);
    // The strings are copied because cupsFreeDests releases the originals; a missing name,
    // instance or description becomes an empty string.
    list.push_back({d.name ? d.name : "", d.instance ? d.instance : "", info ? info : "", d.is_default != 0});
  }
  cupsFreeDests(count, dests);
  return list;
}

std::unique_ptr<PrintDevice> CupsPrintSystem::open_device(const PrintDestination& destination) {
  // An empty instance is passed as null, which asks for the queue itself. The returned destination
  // is the caller's to free, and the device takes that over.
  cups_dest_t* dest = cupsGetNamedDest(scheduler(), destination.name.c_str(),
                                       destination.instance.empty() ? nullptr : destination.instance.c_str());
  if (!dest) return nullptr;
  return std::make_unique<CupsPrintDevice>(dest);
}

}  // namespace qv
