#include "pdf/document.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "pdf/engine_guard.hpp"
#include "pdf/pdfium_handles.hpp"
#include "pdf/text_encoding.hpp"
#include "pdf/ui_language.hpp"

namespace qv {

using namespace pdfium;

// ---- PdfDocument ----

struct PdfDocument::State {
  std::shared_ptr<const void> buffer;  // holds what PDFium reads from as long as the document lives
  FPDF_FORMFILLINFO form_info{};   // must outlive the form environment
  FPDF_DOCUMENT document = nullptr;
  FPDF_FORMHANDLE form = nullptr;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // The form environment refers to the document, so it goes first. The buffer and form_info are
  // members and are destroyed after this body, so PDFium can still use both during the two calls.
  ~State() {
    if (form) FPDFDOC_ExitFormFillEnvironment(form);
    if (document) FPDF_CloseDocument(document);
  }
};

PdfDocument::PdfDocument() = default;
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

// Takes ownership of the handle, which is closed with the result. A null handle gives an empty
// PdfDocument. There is no buffer and no form environment here, so form() returns null.
PdfDocument PdfDocument::adopt(FPDF_DOCUMENT document) {
  PdfDocument result;
  if (document) {
    result.state_ = std::make_unique<State>();
    result.state_->document = document;
  }
  return result;
}

FPDF_DOCUMENT PdfDocument::get() const { return state_ ? state_->document : nullptr; }
FPDF_FORMHANDLE PdfDocument::form() const { return state_ ? state_->form : nullptr; }

// ---- Error texts ----

std::string engine_error_text(unsigned long reason) {
  switch (reason) {
    case FPDF_ERR_FILE:
      return tr("PDFium error (File): the file could not be read.",
                "PDFium-Fehler (File): Die Datei konnte nicht gelesen werden.");
    case FPDF_ERR_FORMAT:
      return tr("PDFium error (Format): the file is not a PDF or is damaged.",
                "PDFium-Fehler (Format): Die Datei ist kein PDF oder ist beschädigt.");
    case FPDF_ERR_PASSWORD:
      return tr("PDFium error (Password): the password is missing or wrong.",
                "PDFium-Fehler (Password): Das Passwort fehlt oder ist falsch.");
    case FPDF_ERR_SECURITY:
      return tr("PDFium error (Security): this kind of document protection is not supported.",
                "PDFium-Fehler (Security): Diese Art von Dokumentschutz wird nicht unterstützt.");
    case FPDF_ERR_PAGE:
      return tr("PDFium error (Page): a page could not be read.",
                "PDFium-Fehler (Page): Eine Seite konnte nicht gelesen werden.");
    // Also reached with FPDF_ERR_UNKNOWN, the value a load starts with before PDFium gives a
    // reason.
    default:
      return tr("PDFium error (General): the document could not be read.",
                "PDFium-Fehler (General): Das Dokument konnte nicht gelesen werden.");
  }
}

std::string engine_call_failed(std::string_view function) {
  return std::string(tr("PDFium error: ", "PDFium-Fehler: ")) + std::string(function) +
         tr(" failed.", " ist fehlgeschlagen.");
}

std::string engine_exception_text(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e))
    return tr("PDFium error (Memory): the document needs more memory than there is.",
              "PDFium-Fehler (Memory): Das Dokument braucht mehr Speicher, als vorhanden ist.");
  return std::string(tr("PDFium error: ", "PDFium-Fehler: ")) + e.what();
}

// ---- Opening ----

std::expected<PdfDocument, LoadError> load_pdf_bytes(SharedBytes bytes, const std::optional<std::string>& password) {
  if (!bytes) bytes = share_bytes({});
  // Taken before the pointer is moved away. Moving a shared_ptr leaves the byte list where it is,
  // so the span stays valid under its new owner.
  const std::span<const std::uint8_t> held(*bytes);
  return load_pdf_bytes(std::move(bytes), held, password);
}

namespace {

LoadError load_exception_error(const std::exception& e) { return LoadError{LoadError::Kind::Failed, engine_exception_text(e)}; }

}  // namespace

std::expected<PdfDocument, LoadError> load_pdf_bytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes,
                                                     const std::optional<std::string>& password) try {
  auto state = std::make_unique<PdfDocument::State>();
  state->buffer = std::move(owner);
  unsigned long reason = FPDF_ERR_UNKNOWN;
  state->document = load_mem_document(bytes.data(), bytes.size(),
                                      password ? password->c_str() : nullptr, reason);
  if (!state->document) {
    LoadError error;
    error.text = engine_error_text(reason);
    // The kind is read from the text, so "Password" must stay in both languages of the
    // FPDF_ERR_PASSWORD message and out of the others. The German "Passwort" alone would not
    // match.
    error.kind = error.text.find("Password") != std::string::npos ? LoadError::Kind::PasswordRequired
                                                                   : LoadError::Kind::Failed;
    return std::unexpected(std::move(error));
  }
  // PDFium checks the version when the environment is created, so it is set first. The environment
  // keeps the address of form_info, which is why the state lives on the heap and cannot be copied.
  state->form_info.version = 1;
  state->form = FPDFDOC_InitFormFillEnvironment(state->document, &state->form_info);
  // A document without a form keeps no environment, so a null form() means either that there is no
  // form or that the environment could not be created.
  if (state->form && FPDF_GetFormType(state->document) == FORMTYPE_NONE) {
    FPDFDOC_ExitFormFillEnvironment(state->form);
    state->form = nullptr;
  }
  PdfDocument result;
  result.state_ = std::move(state);
  return result;
} catch (const std::exception& e) {
  return std::unexpected(load_exception_error(e));
}

// Copies the bytes, so the caller's memory may go away after the call. The overload with an owner
// reads in place.
std::expected<PdfDocument, LoadError> load_pdf_bytes(std::span<const std::uint8_t> bytes,
                                                     const std::optional<std::string>& password) {
  return load_pdf_bytes(share_bytes(Bytes(bytes.begin(), bytes.end())), password);
}

std::optional<std::string> display_name_for(const std::filesystem::path& path) {
  const std::filesystem::path last = path.filename();
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return sanitize_utf8(last.string());
}

namespace {

// PDFium answers -1 for a document without protection.
bool has_security_handler(FPDF_DOCUMENT document) { return FPDF_GetSecurityHandlerRevision(document) != -1; }

}  // namespace

std::expected<Document, LoadError> load_document(SharedBytes bytes, std::optional<std::string> password,
                                                 std::optional<std::filesystem::path> path) try {
  if (!bytes) bytes = share_bytes({});
  // Passes a copy of the pointer, not of the bytes: the open PDF and document.bytes then share one
  // list.
  auto pdf = load_pdf_bytes(bytes, password);
  if (!pdf) return std::unexpected(std::move(pdf.error()));
  Document document;
  document.encrypted = has_security_handler(pdf->get());
  document.pdf = std::move(*pdf);
  // The name has to be taken before the next line moves the path away.
  if (path) document.name = display_name_for(*path);
  document.path = std::move(path);
  document.password = std::move(password);
  document.bytes = std::move(bytes);
  build_page_infos(document);
  return document;
} catch (const std::exception& e) {
  return std::unexpected(load_exception_error(e));
}

// ---- Page geometry ----

namespace {

// Reads the size of the first page not read yet; false (and the list ends there) when PDFium
// cannot find it.
bool read_next_page_info(Document& document) {
  // Unread pages are the tail of the list, so the next one sits at size minus unread: 500 pages
  // with 436 unread gives index 64. At least one page must be unread, or the index lies past the
  // end.
  const std::size_t index = document.pages.size() - document.pages_unread;
  const std::optional<PageInfo> size = page_size_by_index(document.pdf, index);
  if (!size) {
    document.pages.resize(index);
    document.pages_unread = 0;
    return false;
  }
  document.pages[index] = *size;
  --document.pages_unread;
  return true;
}

}  // namespace

// Page numbers above the int range are refused before the cast, which could otherwise turn them
// into a different page.
std::optional<PageInfo> page_size_by_index(const PdfDocument& document, std::uint64_t page) {
  FS_SIZEF size{};
  if (!document || page > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
      !FPDF_GetPageSizeByIndexF(document.get(), static_cast<int>(page), &size))
    return std::nullopt;
  return PageInfo{usable_page_extent(size.width), usable_page_extent(size.height)};
}

void build_page_infos(Document& document) {
  document.pages.clear();
  document.pages_unread = 0;
  if (!document.pdf) return;
  const std::size_t count = static_cast<std::size_t>(std::max(FPDF_GetPageCount(document.pdf.get()), 0));
  document.pages.resize(count);
  document.pages_unread = count;
  while (count - document.pages_unread < PAGE_INFOS_AT_ONCE && !page_infos_complete(document) &&
         read_next_page_info(document)) {
  }
  // Unread pages borrow the size of the last page read until their own is known: with 64 of 500
  // read, entries 64 to 499 get the size of page 63. If the very first page fails, the list is
  // already empty and nothing is filled.
  const std::size_t read = document.pages.size() - document.pages_unread;
  if (read > 0)
    std::fill(document.pages.begin() + static_cast<std::ptrdiff_t>(read), document.pages.end(), document.pages[read - 1]);
}

// Returns true when no page is left to read, including when a failure cut the list short. The
// clock is looked at after a step, so even a zero budget reads up to 16 pages and repeated calls
// always get on.
bool read_page_infos(Document& document, std::chrono::steady_clock::duration budget) {
  constexpr std::size_t STEP = 16;  // pages read between two looks at the clock
  const auto deadline = std::chrono::steady_clock::now() + budget;
  while (!page_infos_complete(document)) {
    for (std::size_t i = 0; i < STEP && !page_infos_complete(document); ++i)
      if (!read_next_page_info(document)) return true;
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return page_infos_complete(document);
}

void finish_page_infos(Document& document) {
  while (!page_infos_complete(document) && read_next_page_info(document)) {
  }
}

// Keeps sizes usable as divisors and bitmap extents: -612 becomes 612, 0.2 becomes 1, and NaN or
// infinity becomes 1.
float usable_page_extent(float extent) {
  if (!std::isfinite(extent)) return 1.0f;
  return std::max(std::fabs(extent), 1.0f);
}

// Finds the page-to-view matrix by asking PDFium where three points land, so rotation and page box
// offsets are included. For an upright 612 x 792 page with its origin at the corner, (0,0) lands
// at (0,792), (1000,0) at (1000,792) and (0,1000) at (0,-208), which gives 1, 0, 0, -1, 0, 792.
// PDFium returns whole device units; 16 per point and the long probe distance keep the rounding
// error small.
PageGeometry compute_page_info(FPDF_PAGE page) {
  constexpr float UNITS = 16.0f;  // device units per point
  constexpr double PROBE = 1000.0;
  const float w = usable_page_extent(FPDF_GetPageWidthF(page));
  const float h = usable_page_extent(FPDF_GetPageHeightF(page));
  const int device_w = round_to_i32(static_cast<double>(w) * UNITS);
  const int device_h = round_to_i32(static_cast<double>(h) * UNITS);

  auto to_device = [&](double x, double y, Point& out) {
    int dx = 0, dy = 0;
    if (!FPDF_PageToDevice(page, 0, 0, device_w, device_h, 0, x, y, &dx, &dy)) return false;
    out = {static_cast<float>(dx) / UNITS, static_cast<float>(dy) / UNITS};
    return true;
  };

  PageGeometry info;
  info.width = w;
  info.height = h;
  Point p0, p1, p2;
  // An upright page with its origin at the lower left: x stays and y is flipped about the height.
  const Affine fallback{1, 0, 0, -1, 0, h};
  if (to_device(0, 0, p0) && to_device(PROBE, 0, p1) && to_device(0, PROBE, p2)) {
    const float probe = static_cast<float>(PROBE);
    info.to_view = Affine{(p1.x - p0.x) / probe, (p1.y - p0.y) / probe, (p2.x - p0.x) / probe,
                          (p2.y - p0.y) / probe, p0.x, p0.y};
  } else {
    info.to_view = fallback;
  }
  info.to_page = info.to_view.inverse();
  // Both matrices are replaced together so that they remain inverses of each other.
  if (!info.to_view.is_finite() || !info.to_page.is_finite() || info.to_view.determinant() == 0.0f) {
    info.to_view = fallback;
    info.to_page = fallback.inverse();
  }
  return info;
}

std::optional<PageGeometry> load_page_geometry(const PdfDocument& document, std::uint64_t page) {
  if (!document || page > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
  ScopedPage loaded = load_page(document.get(), static_cast<int>(page));
  if (!loaded) return std::nullopt;
  return compute_page_info(loaded.get());
}

// ---- Reloading ----

std::expected<void, std::string> load_document_bytes(Document& document, SharedBytes bytes) try {
  if (!bytes) bytes = share_bytes({});
  auto pdf = load_pdf_bytes(bytes, document.password);
  if (!pdf) {
    if (pdf.error().password_required()) return std::unexpected(std::string(tr("Password required", "Passwort erforderlich")));
    return std::unexpected(std::move(pdf.error().text));
  }
  // A failed load has returned by now with the document untouched. Replacing pdf below closes the
  // old PDFium document, so handles taken from it must not be used afterwards.
  document.encrypted = has_security_handler(pdf->get());
  document.pdf = std::move(*pdf);
  document.bytes = std::move(bytes);
  build_page_infos(document);
  return {};
} catch (const std::exception& e) {
  return std::unexpected(engine_exception_text(e));
}

std::expected<void, std::string> reload_with_password(Document& document, SharedBytes bytes,
                                                      std::optional<std::string> password) {
  // load_document_bytes reads the password from the document, so the new one goes in first and the
  // old one is put back if the load fails.
  std::optional<std::string> kept = std::exchange(document.password, std::move(password));
  auto loaded = load_document_bytes(document, std::move(bytes));
  if (!loaded) document.password = std::move(kept);
  return loaded;
}

// Turns edits made in the open PDF into the document's current bytes by saving and reopening it
// with the stored password. If either step reports an error, the edited PDF stays open and
// document.bytes keeps its old value. Success makes old handles invalid and starts the page sizes
// afresh.
std::expected<void, std::string> commit_document(Document& document) {
  auto saved = save_pdf_bytes(document.pdf.get());
  if (!saved) return std::unexpected(std::move(saved.error()));
  return load_document_bytes(document, share_bytes(std::move(*saved)));
}

namespace {

struct ByteWriter {
  FPDF_FILEWRITE base;  // first member: PDFium hands this address back
  Bytes* out;
};

int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  // Valid because base is the first member of a standard-layout struct. Exceptions are caught
  // below since they must not travel through PDFium's calling code.
  auto* writer = reinterpret_cast<ByteWriter*>(self);
  try {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    writer->out->insert(writer->out->end(), begin, begin + size);
  } catch (...) {
    return 0;  // out of memory: PDFium reports the save as failed
  }
  return 1;
}

}  // namespace

std::expected<Bytes, std::string> save_pdf_bytes(FPDF_DOCUMENT document) try {
  Bytes out;
  // The 1 is the version of PDFium's write interface. PDFium calls write_block repeatedly during
  // the save, and each block is appended to out, which is complete only once the call succeeds.
  ByteWriter writer{{1, &write_block}, &out};
  // PDFium sets no failure reason for saving, so the text names the call.
  if (!document || !FPDF_SaveAsCopy(document, &writer.base, FPDF_NO_INCREMENTAL))
    return std::unexpected(engine_call_failed("FPDF_SaveAsCopy"));
  return out;
} catch (const std::exception& e) {
  return std::unexpected(engine_exception_text(e));
}

}  // namespace qv
