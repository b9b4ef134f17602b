#pragma once
// Stand-ins for the print dialog and the printer: a presenter that answers as scripted, a
// device that records what the job did with it, and a print system that hands them out.
// Include as "print/print_test_doubles.hpp"; needs qv_services.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/print_device.hpp"
#include "print/print_dialog.hpp"

namespace qv::test {

// Answers every dialog with `answer` (none = cancelled) and keeps the requests it saw.
class ScriptedPrintDialog final : public PrintDialogPresenter {
 public:
  explicit ScriptedPrintDialog(std::optional<PrintDialogAnswer> answer) : answer_(answer) {}
  std::optional<PrintDialogAnswer> present(const PrintDialogRequest& request) override {
    requests.push_back(request);
    return answer_;
  }
  std::vector<PrintDialogRequest> requests;

 private:
  std::optional<PrintDialogAnswer> answer_;
};

// What a RecordingPrintDevice was asked to do, in order. Shared with the test, since the job
// owns the device and releases it.
struct PrintRecord {
  struct Page {
    PageBitmap image;
    PagePlacement placement;
  };
  std::vector<std::string> events;  // "start", "page", "end", "cancel", "release"
  std::string title;
  std::vector<Page> pages;
};

class RecordingPrintDevice final : public PrintDevice {
 public:
  RecordingPrintDevice(std::shared_ptr<PrintRecord> record, DeviceGeometry geometry, bool accept_start = true,
                       bool accept_end = true)
      : record_(std::move(record)), geometry_(geometry), accept_start_(accept_start), accept_end_(accept_end) {}
  ~RecordingPrintDevice() override { record_->events.push_back("release"); }

  bool start_document(const std::string& title) override {
    record_->events.push_back("start");
    record_->title = title;
    return accept_start_;
  }
  DeviceGeometry geometry() const override { return geometry_; }
  void print_page(const PageBitmap& image, const PagePlacement& placement) override {
    record_->events.push_back("page");
    record_->pages.push_back({image, placement});
    if (after_page) after_page(record_->pages.size());
  }
  bool end_document() override {
    record_->events.push_back("end");
    return accept_end_;
  }
  void cancel() override { record_->events.push_back("cancel"); }

  // Called on the job's thread after each page with the number of pages so far.
  std::function<void(std::size_t)> after_page;

 private:
  std::shared_ptr<PrintRecord> record_;
  DeviceGeometry geometry_;
  bool accept_start_;
  bool accept_end_;
};

// Lists `destinations`; opens a RecordingPrintDevice on `record` for any of them unless
// `no_device` is set. Keeps the destinations it was asked to open.
class FakePrintSystem final : public PrintSystem {
 public:
  FakePrintSystem(std::vector<PrintDestination> destinations, std::shared_ptr<PrintRecord> record,
                  DeviceGeometry geometry)
      : destinations_(std::move(destinations)), record_(std::move(record)), geometry_(geometry) {}

  std::vector<PrintDestination> destinations() override { return destinations_; }
  std::unique_ptr<PrintDevice> open_device(const PrintDestination& destination) override {
    opened.push_back(destination);
    if (no_device) return nullptr;
    return std::make_unique<RecordingPrintDevice>(record_, geometry_);
  }

  bool no_device = false;
  std::vector<PrintDestination> opened;

 private:
  std::vector<PrintDestination> destinations_;
  std::shared_ptr<PrintRecord> record_;
  DeviceGeometry geometry_;
};

}  // namespace qv::test
