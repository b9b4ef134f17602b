#pragma once
// Open PDF documents and their page geometry.
//
// A Document is one open PDF: the live PDFium document, one PageInfo per page, where the file
// came from, the password it is opened with and its current bytes. Every edit of the document
// itself ends by saving it to new bytes and reloading from them (commit_document), so the bytes
// always describe what is shown and can be shared with the undo history.
//
// All of this needs PDFium loaded (find_and_load_pdfium); used before, the program stops.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/bytes.hpp"
#include "pdf/geometry.hpp"
#include "pdf/pdfium.hpp"

namespace qv {

// Why a document did not open.
struct LoadError {
  enum class Kind {
    PasswordRequired,  // no password was given, or the given one is wrong
    Failed,            // anything else
  };
  Kind kind = Kind::Failed;
  std::string text;  // the engine error text (for PasswordRequired too)

  bool password_required() const { return kind == Kind::PasswordRequired; }
};

// An open PDFium document that holds a reference to the file's bytes (PDFium reads from them
// for the document's whole life; shared bytes are never changed in place, so the document can
// share them with its Document and the undo history instead of keeping a copy) and, when the
// document has an interactive form, its form-fill environment, which draws the form fields.
// Move-only; closing releases the environment, then the document, then its bytes reference.
class PdfDocument {
 public:
  PdfDocument();
  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  // Takes over a document PDFium made without bytes of ours (FPDF_CreateNewDocument).
  static PdfDocument adopt(pdfium::FPDF_DOCUMENT document);

  pdfium::FPDF_DOCUMENT get() const;
  // The form-fill environment; null when the document has no interactive form.
  pdfium::FPDF_FORMHANDLE form() const;
  explicit operator bool() const { return get() != nullptr; }

 private:
  struct State;
  friend std::expected<PdfDocument, LoadError> load_pdf_bytes(std::shared_ptr<const void> owner,
                                                              std::span<const std::uint8_t> bytes,
                                                              const std::optional<std::string>& password);
  std::unique_ptr<State> state_;
};

// One page's size as displayed. Reading it needs no page to be loaded (loading parses the
// page's content), so opening a long document stays quick.
struct PageInfo {
  float width = 0;   // points, the page's own rotation applied
  float height = 0;  // points, the page's own rotation applied
};

// A loaded page's size and the maps between PDF page space and view space.
struct PageGeometry : PageInfo {
  Affine to_view;  // PDF page space -> view space
  Affine to_page;  // view space -> PDF page space
};

struct Document {
  PdfDocument pdf;
  // One per page that loads, in page order. The last `pages_unread` have not been read from the
  // file yet: they stand in with the last read page's size until read_page_infos reaches them
  // (and the list ends at the first page that turns out missing).
  std::vector<PageInfo> pages;
  std::size_t pages_unread = 0;
  std::optional<std::filesystem::path> path;  // where it was opened from or last saved to
  std::optional<std::string> name;            // display name: the last component of `path`, UTF-8
  std::optional<std::string> password;        // what the bytes are opened with
  SharedBytes bytes;                          // the current file; never changed in place
  bool encrypted = false;                     // the bytes carry a security handler
};

// ---- Engine error texts ----

// The text for a PDFium failure reason (FPDF_GetLastError), in the interface language. It names
// the reason; the password reason's text, and only it, contains "Password".
std::string engine_error_text(unsigned long reason);
// The text for a failed PDFium call that gives no reason, naming the call.
std::string engine_call_failed(std::string_view function);

// ---- Opening ----

// Opens shared PDF bytes (not copied: the document keeps a reference; none counts as empty)
// with an optional password (UTF-8). PasswordRequired exactly when PDFium refuses the password.
// Callable from any thread.
std::expected<PdfDocument, LoadError> load_pdf_bytes(SharedBytes bytes, const std::optional<std::string>& password);
// The same for bytes that `owner` holds (a mapped file, say), read where they are: the document
// keeps `owner` as long as it lives.
std::expected<PdfDocument, LoadError> load_pdf_bytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes,
                                                     const std::optional<std::string>& password);
// The same for bytes the caller keeps: they are copied once.
std::expected<PdfDocument, LoadError> load_pdf_bytes(std::span<const std::uint8_t> bytes,
                                                     const std::optional<std::string>& password);

// Opens a Document; `bytes` becomes its `bytes`, which its PDFium document reads from, without
// copying: the file is held once. On failure the LoadError of load_pdf_bytes.
std::expected<Document, LoadError> load_document(SharedBytes bytes, std::optional<std::string> password,
                                                 std::optional<std::filesystem::path> path);

// The display name for a path: its last component as UTF-8 (invalid sequences replaced);
// none when there is no last component.
std::optional<std::string> display_name_for(const std::filesystem::path& path);

// ---- Page geometry ----

// How many page sizes build_page_infos reads at once; the rest follow in read_page_infos, so
// opening a long document costs no more than opening a short one.
inline constexpr std::size_t PAGE_INFOS_AT_ONCE = 32;

// Replaces `document.pages`: one entry per page of the document's page count, ending at the
// first page PDFium cannot find (so a damaged page hides its successors; a /Count that lies is
// not used once the pages are read). The first PAGE_INFOS_AT_ONCE are read; the others stand in
// with the last read size. A page of zero, negative or non-finite size counts as 1 point each way.
void build_page_infos(Document& document);

// Reads further page sizes until all are read or `budget` is spent (looked at every few pages,
// so at least a few are read). True when every page's size is read.
bool read_page_infos(Document& document, std::chrono::steady_clock::duration budget);

// Reads every page size still missing.
void finish_page_infos(Document& document);

inline bool page_infos_complete(const Document& document) { return document.pages_unread == 0; }

// The geometry of a loaded page; its size follows the same rule as build_page_infos. A map that
// cannot be inverted falls back to x' = x, y' = height - y.
PageGeometry compute_page_info(pdfium::FPDF_PAGE page);

// The size of page `page` as build_page_infos reads it, without parsing its content; none when
// PDFium cannot find the page.
std::optional<PageInfo> page_size_by_index(const PdfDocument& document, std::uint64_t page);

// The geometry of page `page` (loaded for the call); none when it does not load.
std::optional<PageGeometry> load_page_geometry(const PdfDocument& document, std::uint64_t page);

// The page's size in points as used for geometry and rendering: PDFium's width and height,
// each at least 1 (non-finite counts as 1).
float usable_page_extent(float extent);

// ---- Reloading ----

// Opens `bytes` with the document's own password and installs them: pdf, bytes, pages and
// encrypted change together; path, name and password stay. On failure ("Password required" /
// "Passwort erforderlich" for a password refusal, else the engine text) nothing changes.
std::expected<void, std::string> load_document_bytes(Document& document, SharedBytes bytes);

// load_document_bytes with a new password, which stays only on success.
std::expected<void, std::string> reload_with_password(Document& document, SharedBytes bytes,
                                                      std::optional<std::string> password);

// Saves the live document to new bytes (a full rewrite that keeps its security handler) and
// installs them with load_document_bytes. Every page operation and text edit ends with it.
std::expected<void, std::string> commit_document(Document& document);

// Saves a PDFium document to bytes: a full, non-incremental copy that keeps its security
// handler. Callable from any thread on the thread's own document.
std::expected<Bytes, std::string> save_pdf_bytes(pdfium::FPDF_DOCUMENT document);

}  // namespace qv
