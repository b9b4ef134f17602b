/*
 * Builds PDFs for measurements and keeps them in a cache folder, and also times child processes
 * and reduces samples to a median. A request resolves the folder and returns the target at once if
 * it exists; otherwise the text comes from LibreOffice and the graphics from QPDF. Each result is
 * written under a ".part" name and renamed last, so a file under its final name is complete.
 * Existence is the whole cache test: after a change to a generator, the old file must be deleted
 * by hand. Page counts other than the base count are assembled by qpdf from the base text PDF,
 * which must therefore be made first.
 */
#include "bench_documents.hpp"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; run_program hands it to posix_spawnp so the child
// gets our environment.
extern char** environ;

namespace qv::bench {
namespace {

namespace fs = std::filesystem;
using Handle = QPDFObjectHandle;

// Length the base PDF is cut to. The names "text-235.pdf" and its ".part" are spelled out in
// make_libreoffice_base, and the header's default argument repeats the number, so all of them must
// change together.
constexpr std::size_t LIBREOFFICE_PAGES = 235;
// The file name "graphics-200.pdf" repeats this number; with only the constant changed, a cached
// file of the old length would still be returned.
constexpr int GRAPHICS_PAGES = 200;

// Runs a program (no shell) with stdout and stderr on /dev/null; true on exit status 0.
bool run(const std::vector<std::string>& argv) {
  // The pointers refer into the strings of `argv`, which outlive the exec, and the list must end
  // in a null pointer. The const_cast only satisfies the signature, as exec does not change its
  // arguments.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);  // the child must not write our buffered output again
  const pid_t pid = fork();
  if (pid < 0) return false;
  // exec keeps open descriptors, so redirecting the three streams here silences the program
  // itself. The child reaches _exit only if execvp failed; _exit skips the exit handlers and
  // stream flushing that belong to the parent, and 127 makes the parent see a failure.
  if (pid == 0) {
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  // Starts the wait again when a signal interrupts it, so `status` is filled before it is read.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // WEXITSTATUS has a meaning only after a normal exit, hence the order; a child killed by a
  // signal counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Turns a failed step into the exception the header promises. Callers build `what` before the
// check, so its text is also composed on success.
void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("bench documents: " + what);
}

// Writes to a temporary name and renames, so an interrupted run leaves no half file.
void finish(const fs::path& temp, const fs::path& target) { fs::rename(temp, target); }

// ---- Generated prose ----

const char* const WORDS[] = {
    "the",       "of",        "and",      "a",          "to",        "in",       "is",         "that",
    "for",       "it",        "as",       "was",        "with",      "be",       "by",         "on",
    "not",       "he",        "this",     "are",        "or",        "his",      "from",       "at",
    "which",     "but",       "have",     "an",         "they",      "you",      "were",       "their",
    "one",       "all",       "we",       "can",        "her",       "has",      "there",      "been",
    "document",  "harbour",   "river",    "evening",    "committee", "report",   "measure",    "village",
    "question",  "morning",   "quarterly", "engineer",  "mountain",  "library",  "silver",     "window",
    "description", "northern", "careful", "important",  "business",  "lantern",  "orchard",    "language",
    "settlement", "temperature", "railway", "furniture", "whispered", "travelled", "considered", "remarkable",
    "afternoon", "gardener",  "merchant", "distance",   "shoulder",  "kitchen",  "painting",   "meadow",
    "Straße",    "Grüße",     "naïve",    "façade",     "€",         "–",        "café",       "über"};

// Draws 3 to 7 sentences of 8 to 22 words, so a paragraph has 24 to 154 words. All randomness
// comes from the caller's generator, whose state moves on, so successive paragraphs differ.
std::string prose_paragraph(std::mt19937& rng) {
  // The distribution includes both ends, so the upper bound is the last index, not the size.
  std::uniform_int_distribution<std::size_t> word(0, std::size(WORDS) - 1);
  std::uniform_int_distribution<int> sentence_words(8, 22), sentences(3, 7);
  std::string text;
  const int count = sentences(rng);
  for (int s = 0; s < count; ++s) {
    const int n = sentence_words(rng);
    for (int w = 0; w < n; ++w) {
      std::string next = WORDS[word(rng)];
      // Works on one byte, and toupper needs a value in the unsigned char range. In the C locale
      // the first byte of a UTF-8 word such as "über" stays as it is, so the word remains valid
      // but lower case.
      if (w == 0) next[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(next[0])));
      text += next;
      text += w + 1 == n ? ". " : " ";
    }
  }
  return text;
}

std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Input is walked byte by byte; UTF-8 sequences pass through whole because their bytes never
    // equal these ASCII characters. Quotes stay as they are, so the result suits element text but
    // not attribute values.
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// A flat OpenDocument text of headed chapters of prose, in Liberation Serif 11 pt.
std::string prose_document(int chapters) {
  // The fixed seed gives the same prose on each run with the same standard library, so a rebuilt
  // document stays comparable with earlier measurements.
  std::mt19937 rng(235);
  std::string body;
  for (int c = 1; c <= chapters; ++c) {
    body += fmt::format("<text:h text:outline-level=\"1\">Chapter {}</text:h>\n", c);
    for (int p = 0; p < 14; ++p) body += "<text:p>" + xml_escape(prose_paragraph(rng)) + "</text:p>\n";
  }
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.2cm" fo:text-align="justify"/>
  <style:text-properties style:font-name="Liberation Serif" fo:font-size="11pt" fo:language="en" fo:country="GB"/>
 </style:default-style>
</office:styles>
<office:body><office:text>
)" + body + "</office:text></office:body></office:document>\n";
}

// `command -v` is built into the shell, which is why sh is started here. The fallback path is not
// tested: if nothing is there, the exec in run fails and convert_with_libreoffice throws.
fs::path soffice() {
  if (run({"sh", "-c", "command -v soffice"})) return "soffice";
  return "/usr/lib/libreoffice/program/soffice";
}

// file:// URL of an absolute path, every byte outside the unreserved set percent-encoded.
std::string file_url(const fs::path& path) {
  std::string url = "file://";
  // Reading bytes as unsigned char keeps isalnum within its allowed range and makes each escape
  // two hex digits, where a negative char would not.
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') url += static_cast<char>(c);
    else url += fmt::format("%{:02X}", c);
  }
  return url;
}

// The folder, made anew and empty (what an interrupted run left there goes).
fs::path empty_folder(const fs::path& folder) {
  // Deletes whatever is below `folder`, so pass only a work folder that belongs to this code. A
  // folder that does not exist yet is no error.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Converts a flat OpenDocument text to PDF with LibreOffice in `work` (a private profile
// there); the PDF's path.
fs::path convert_with_libreoffice(const fs::path& work, const std::string& stem, const std::string& fodt) {
  {
    // The inner scope closes the stream, so the whole text is on disk before LibreOffice opens the
    // file.
    std::ofstream out(work / (stem + ".fodt"), std::ios::binary);
    out << fodt;
  }
  // With its own profile LibreOffice starts separately instead of handing the job to an instance
  // the user already has open, and user settings do not influence the layout.
  require(run({soffice().string(), "-env:UserInstallation=" + file_url(work / "profile"), "--headless",
               "--norestore", "--convert-to", "pdf", "--outdir", work.string(), (work / (stem + ".fodt")).string()}),
          "LibreOffice could not convert " + stem);
  // LibreOffice names the output after the input's stem. Its exit status alone does not prove that
  // a PDF was written, so the file is looked for as well.
  const fs::path made = work / (stem + ".pdf");
  require(fs::exists(made), "LibreOffice wrote no PDF for " + stem);
  return made;
}

// ---- The invoice ----

// A one-page invoice in Liberation Sans: sender and customer blocks, a table of line items with
// prices, the totals and payment terms.
std::string invoice_document() {
  // Description, quantity and unit price. Numbers are kept as text because they are printed as
  // written and parsed for the sums. Descriptions go into the XML unescaped, so a new one
  // containing & or < must be passed through xml_escape.
  const char* const items[][3] = {
      {"Consulting, requirements workshop", "6", "145.00"}, {"Design of the data model", "12", "145.00"},
      {"Implementation, import module", "28", "132.50"},    {"Implementation, reporting", "22", "132.50"},
      {"Code review and fixes", "9", "120.00"},             {"Test automation", "14", "118.00"},
      {"Deployment and handover", "4", "145.00"},           {"Travel expenses (flat rate)", "1", "380.00"},
      {"Licence, report designer (annual)", "1", "1290.00"}, {"Support package, 3 months", "1", "840.00"}};
  std::string rows;
  double net = 0;
  for (const auto& item : items) {
    // For the first item, 6 × 145.00 gives 870.00. Quantity and price must be readable by
    // std::stod, which throws otherwise.
    const double amount = std::stod(item[1]) * std::stod(item[2]);
    net += amount;
    rows += fmt::format("<table:table-row><table:table-cell><text:p>{}</text:p></table:table-cell>"
                        "<table:table-cell><text:p>{}</text:p></table:table-cell>"
                        "<table:table-cell><text:p>{} €</text:p></table:table-cell>"
                        "<table:table-cell><text:p>{:.2f} €</text:p></table:table-cell></table:table-row>\n",
                        item[0], item[1], item[2], amount);
  }
  // Both tax and total derive from the unrounded net sum, and rounding happens only in the output:
  // these items give 15057.00 net, 2860.83 VAT and 17917.83 due.
  const std::string totals = fmt::format(
      "<text:p>Net amount: {:.2f} €</text:p><text:p>VAT 19 %: {:.2f} €</text:p>"
      "<text:p text:style-name=\"Strong\">Total due: {:.2f} €</text:p>\n",
      net, net * 0.19, net * 1.19);
  // The table declares four columns, so the heading row here and each row built above must have
  // four cells.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0.15cm"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="10pt" fo:language="en" fo:country="GB"/>
 </style:default-style>
 <style:style style:name="Strong" style:family="paragraph"><style:text-properties fo:font-weight="bold"/></style:style>
</office:styles>
<office:body><office:text>
<text:p>Northwind Software Ltd · 12 Harbour Street · Bristol BS1 4QA</text:p>
<text:p>Müller &amp; Söhne GmbH</text:p><text:p>Bahnhofstraße 7</text:p><text:p>80335 München</text:p>
<text:h text:outline-level="1">Invoice 2024-0917</text:h>
<text:p>Date: 17 September 2024 · Customer no. 40 112 · Order ref. PO-88231</text:p>
<table:table table:name="Items"><table:table-column table:number-columns-repeated="4"/>
<table:table-row><table:table-cell><text:p text:style-name="Strong">Description</text:p></table:table-cell>
<table:table-cell><text:p text:style-name="Strong">Qty</text:p></table:table-cell>
<table:table-cell><text:p text:style-name="Strong">Unit price</text:p></table:table-cell>
<table:table-cell><text:p text:style-name="Strong">Amount</text:p></table:table-cell></table:table-row>
)" + rows + "</table:table>\n" + totals + R"(
<text:p>Payable within 14 days without deduction to IBAN DE12 5001 0517 0648 4898 90, BIC INGDDEFFXXX.</text:p>
<text:p>Thank you for your business.</text:p>
</office:text></office:body></office:document>
)";
}

// If any step throws, the target does not exist and the work folder stays behind; the next call
// empties it and starts over.
fs::path make_invoice(const fs::path& folder) {
  const fs::path target = folder / "invoice.pdf";
  if (fs::exists(target)) return target;
  const fs::path work = empty_folder(folder / "invoice-work");
  const fs::path made = convert_with_libreoffice(work, "invoice", invoice_document());
  // The copy lies beside the target so that the rename stays within one file system. An
  // interrupted run may have left a ".part" file, hence overwrite_existing.
  const fs::path temp = folder / "invoice.pdf.part";
  fs::copy_file(made, temp, fs::copy_options::overwrite_existing);
  finish(temp, target);
  fs::remove_all(work);
  return target;
}

// Opens the file with QPDF and flattens its page tree; an unreadable PDF ends in an exception from
// QPDF.
int page_count(const fs::path& pdf) {
  QPDF q;
  q.processFile(pdf.c_str());
  return static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
}

fs::path make_libreoffice_base(const fs::path& folder) {
  const fs::path target = folder / "text-235.pdf";
  if (fs::exists(target)) return target;
  const fs::path work = empty_folder(folder / "libreoffice-work");
  // 180 chapters of 14 paragraphs are 2520 paragraphs, meant to overshoot the wanted length. The
  // real page count depends on LibreOffice's layout and the fonts, so it is checked before the
  // cut.
  const fs::path made = convert_with_libreoffice(work, "prose", prose_document(180));
  const int pages = page_count(made);
  require(pages >= static_cast<int>(LIBREOFFICE_PAGES),
          fmt::format("LibreOffice made {} pages, fewer than {}", pages, LIBREOFFICE_PAGES));
  const fs::path temp = folder / "text-235.pdf.part";
  // Starting from --empty, qpdf copies pages 1-235 into a new document; "--" ends the page list,
  // and the output name must follow it.
  require(run({"qpdf", "--empty", "--pages", made.string(), fmt::format("1-{}", LIBREOFFICE_PAGES), "--",
               temp.string()}),
          "qpdf could not cut the LibreOffice PDF");
  finish(temp, target);
  fs::remove_all(work);
  return target;
}

// ---- The graphics document ----

// A unique, photo-like 600 × 400 image: smooth colour fields with grain that changes every
// second pixel, so Flate keeps a little more than half of it.
std::string page_image(int page) {
  // Seeding from the page number makes each page's grain its own, yet repeatable from run to run.
  std::mt19937 rng(static_cast<std::uint32_t>(page) * 7919u + 1);
  std::uniform_int_distribution<int> grain(0, 11);
  std::string pixels;
  pixels.reserve(600 * 400 * 3);
  char pixel[3] = {};
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) {
      // An odd column reuses the pixel of the column before it, because `pixel` keeps its value.
      // Column 0 is even, so a row never starts with a colour left over from the previous one.
      if (x % 2 == 0) {
        // Gradients run over x, y and the diagonal, shifted per page and wrapped to a byte. On
        // page 1 at x = 300, y = 200 the base colour is 127 + 37 = 164, 127 + 11 = 138 and 127 +
        // 71 = 198.
        const int r = (x * 255 / 600 + page * 37) & 0xFF, g = (y * 255 / 400 + page * 11) & 0xFF,
                  b = ((x + y) * 255 / 1000 + page * 71) & 0xFF;
        // Clamping stops the grain from wrapping: 250 + 11 is stored as 255, not as 5.
        pixel[0] = static_cast<char>(std::min(255, r + grain(rng)));
        pixel[1] = static_cast<char>(std::min(255, g + grain(rng)));
        pixel[2] = static_cast<char>(std::min(255, b + grain(rng)));
      }
      // The total is 600 × 400 × 3 = 720,000 bytes, which must agree with the width, height,
      // colour space and bit depth that make_graphics declares.
      pixels.append(pixel, 3);
    }
  return pixels;
}

std::string page_content(int page) {
  std::mt19937 rng(static_cast<std::uint32_t>(page) + 4242u);
  std::uniform_real_distribution<double> px(20, 575), py(20, 822), unit(0, 1), width(0.3, 3);
  // Scales the unit image to 600 × 400 points with its corner at (-2, 430), so it covers the full
  // 595-point page width. q and Q confine that matrix to the image; /GS1 then makes the curves
  // translucent.
  std::string content = "q 600 0 0 400 -2 430 cm /Im1 Do Q\n/GS1 gs\n";
  for (int i = 0; i < 400; ++i) {
    content += fmt::format("{:.3f} {:.3f} {:.3f} rg {:.3f} {:.3f} {:.3f} RG {:.2f} w\n", unit(rng), unit(rng),
                           unit(rng), unit(rng), unit(rng), unit(rng), width(rng));
    // One start point and two Bézier segments of three points each take 14 numbers; h closes the
    // path and B fills and strokes it. C++ leaves open the order in which the arguments draw from
    // `rng`, so builds by different compilers may place the points differently.
    content += fmt::format("{:.1f} {:.1f} m {:.1f} {:.1f} {:.1f} {:.1f} {:.1f} {:.1f} c {:.1f} {:.1f} {:.1f} {:.1f} "
                           "{:.1f} {:.1f} c h B\n",
                           px(rng), py(rng), px(rng), py(rng), px(rng), py(rng), px(rng), py(rng), px(rng), py(rng),
                           px(rng), py(rng), px(rng), py(rng));
  }
  // Returns to full opacity and black, as the text would otherwise take the last curve's colour
  // and alpha.
  content += "/GS0 gs 0 0 0 rg\n";
  for (int line = 0; line < 40; ++line)
    content += fmt::format("BT /F1 10 Tf 50 {} Td (Page {} line {}: measured curves, shaded fields and plain words.) "
                           "Tj ET\n",
                           800 - line * 19, page + 1, line + 1);
  return content;
}

fs::path make_graphics(const fs::path& folder) {
  const fs::path target = folder / "graphics-200.pdf";
  if (fs::exists(target)) return target;
  QPDF q;
  q.emptyPDF();
  QPDFPageDocumentHelper pages(q);
  // Being indirect, the font and the graphics states below are stored once and referenced by all
  // 200 pages.
  Handle font = q.makeIndirectObject(
      Handle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  Handle shared_states = q.makeIndirectObject(
      Handle::parse("<< /GS0 << /Type /ExtGState /ca 1 /CA 1 >> /GS1 << /Type /ExtGState /ca 0.45 /CA 0.7 >> >>"));
  for (int p = 0; p < GRAPHICS_PAGES; ++p) {
    // The pixels go in raw, without a /Filter entry; compression is left to the writer.
    Handle image = q.newStream(page_image(p));
    image.getDict().replaceKey("/Type", Handle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", Handle::newName("/Image"));
    image.getDict().replaceKey("/Width", Handle::newInteger(600));
    image.getDict().replaceKey("/Height", Handle::newInteger(400));
    image.getDict().replaceKey("/ColorSpace", Handle::newName("/DeviceRGB"));
    image.getDict().replaceKey("/BitsPerComponent", Handle::newInteger(8));
    // The names /F1, /Im1, /GS0 and /GS1 are the ones page_content uses in its operators; renaming
    // one here without the other leaves the operator without its resource.
    Handle resources = Handle::newDictionary();
    Handle fonts = Handle::newDictionary();
    fonts.replaceKey("/F1", font);
    Handle xobjects = Handle::newDictionary();
    xobjects.replaceKey("/Im1", image);
    resources.replaceKey("/Font", fonts);
    resources.replaceKey("/XObject", xobjects);
    resources.replaceKey("/ExtGState", shared_states);
    Handle page = Handle::newDictionary();
    page.replaceKey("/Type", Handle::newName("/Page"));
    page.replaceKey("/MediaBox", Handle::parse("[0 0 595 842]"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", q.newStream(page_content(p)));
    // `false` appends the page at the end, which keeps the document order equal to the numbers
    // printed on the pages.
    pages.addPage(q.makeIndirectObject(page), false);
  }
  const fs::path temp = folder / "graphics-200.pdf.part";
  QPDFWriter writer(q, temp.c_str());
  // The image and content streams were added uncompressed; these settings have the writer Flate
  // them.
  writer.setCompressStreams(true);
  writer.setStreamDataMode(qpdf_s_compress);
  writer.write();
  finish(temp, target);
  return target;
}

}  // namespace

fs::path data_folder() {
  fs::path folder;
  // Takes the first variable that is set and not empty. An empty one counts as unset; otherwise an
  // empty XDG_CACHE_HOME would yield a folder relative to the current directory.
  if (const char* set = std::getenv("QV_BENCH_DATA"); set && *set) folder = set;
  else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) folder = fs::path(cache) / "quillvane-bench";
  else if (const char* home = std::getenv("HOME"); home && *home) folder = fs::path(home) / ".cache" / "quillvane-bench";
  else folder = fs::temp_directory_path() / "quillvane-bench";
  fs::create_directories(folder);
  // A relative QV_BENCH_DATA is resolved here, since file_url needs a leading slash and callers
  // print or hand on these paths.
  return fs::absolute(folder);
}

fs::path libreoffice_text_pdf(std::size_t pages) {
  const fs::path folder = data_folder();
  const fs::path base = make_libreoffice_base(folder);
  if (pages == LIBREOFFICE_PAGES) return base;
  // With 0 pages the loop below would add no range and qpdf would get an empty page list.
  require(pages > 0, "a document needs at least one page");
  const fs::path target = folder / fmt::format("text-{}.pdf", pages);
  if (fs::exists(target)) return target;
  std::vector<std::string> argv = {"qpdf", "--empty", "--pages"};
  // Repeats the base from its first page until the count is reached: 1000 pages become four times
  // 1-235 (940) and then 1-60, while 10 pages are just 1-10. `take` never exceeds `left`, so the
  // unsigned subtraction cannot wrap.
  for (std::size_t left = pages; left > 0;) {
    const std::size_t take = std::min(left, LIBREOFFICE_PAGES);
    argv.push_back(base.string());
    argv.push_back(fmt::format("1-{}", take));
    left -= take;
  }
  const fs::path temp = folder / fmt::format("text-{}.pdf.part", pages);
  argv.push_back("--");
  argv.push_back(temp.string());
  require(run(argv), fmt::format("qpdf could not make the {}-page copy", pages));
  finish(temp, target);
  return target;
}

fs::path graphics_pdf() { return make_graphics(data_folder()); }

fs::path invoice_pdf() { return make_invoice(data_folder()); }

ProgramRun run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The clock starts before the spawn, so `ms` includes process creation and program loading.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // A failed spawn returns the default result, with zero figures and `ok` false; callers must
  // check `ok` before using the numbers.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return {};
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this child, whereas getrusage for children would give the largest
  // peak among all children so far.
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  ProgramRun result;
  result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Linux gives ru_maxrss in KiB, so 204800 becomes 200.
  result.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Takes its own copy, so sorting leaves the caller's order alone. {3, 1, 2} gives 2, and {4, 1, 3,
// 2} gives 3, the element at index 2 after sorting.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace qv::bench
