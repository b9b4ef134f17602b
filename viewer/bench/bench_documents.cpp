#include "bench_documents.hpp"

#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace qv::bench {
namespace {

namespace fs = std::filesystem;
using Handle = QPDFObjectHandle;

constexpr std::size_t LIBREOFFICE_PAGES = 235;
constexpr int GRAPHICS_PAGES = 200;

// Runs a program (no shell) with stdout and stderr on /dev/null; true on exit status 0.
bool run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);  // the child must not write our buffered output again
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

std::string prose_paragraph(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> word(0, std::size(WORDS) - 1);
  std::uniform_int_distribution<int> sentence_words(8, 22), sentences(3, 7);
  std::string text;
  const int count = sentences(rng);
  for (int s = 0; s < count; ++s) {
    const int n = sentence_words(rng);
    for (int w = 0; w < n; ++w) {
      std::string next = WORDS[word(rng)];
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
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// A flat OpenDocument text of headed chapters of prose, in Liberation Serif 11 pt.
std::string prose_document(int chapters) {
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

fs::path soffice() {
  if (run({"sh", "-c", "command -v soffice"})) return "soffice";
  return "/usr/lib/libreoffice/program/soffice";
}

// file:// URL of an absolute path, every byte outside the unreserved set percent-encoded.
std::string file_url(const fs::path& path) {
  std::string url = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') url += static_cast<char>(c);
    else url += fmt::format("%{:02X}", c);
  }
  return url;
}

int page_count(const fs::path& pdf) {
  QPDF q;
  q.processFile(pdf.c_str());
  return static_cast<int>(QPDFPageDocumentHelper(q).getAllPages().size());
}

fs::path make_libreoffice_base(const fs::path& folder) {
  const fs::path target = folder / "text-235.pdf";
  if (fs::exists(target)) return target;
  const fs::path work = folder / "libreoffice-work";
  fs::remove_all(work);
  fs::create_directories(work);
  {
    std::ofstream out(work / "prose.fodt", std::ios::binary);
    out << prose_document(180);
  }
  require(run({soffice().string(), "-env:UserInstallation=" + file_url(work / "profile"), "--headless",
               "--norestore", "--convert-to", "pdf", "--outdir", work.string(), (work / "prose.fodt").string()}),
          "LibreOffice could not convert the prose");
  const fs::path made = work / "prose.pdf";
  require(fs::exists(made), "LibreOffice wrote no PDF");
  const int pages = page_count(made);
  require(pages >= static_cast<int>(LIBREOFFICE_PAGES),
          fmt::format("LibreOffice made {} pages, fewer than {}", pages, LIBREOFFICE_PAGES));
  const fs::path temp = folder / "text-235.pdf.part";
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
  std::mt19937 rng(static_cast<std::uint32_t>(page) * 7919u + 1);
  std::uniform_int_distribution<int> grain(0, 11);
  std::string pixels;
  pixels.reserve(600 * 400 * 3);
  char pixel[3] = {};
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) {
      if (x % 2 == 0) {
        const int r = (x * 255 / 600 + page * 37) & 0xFF, g = (y * 255 / 400 + page * 11) & 0xFF,
                  b = ((x + y) * 255 / 1000 + page * 71) & 0xFF;
        pixel[0] = static_cast<char>(std::min(255, r + grain(rng)));
        pixel[1] = static_cast<char>(std::min(255, g + grain(rng)));
        pixel[2] = static_cast<char>(std::min(255, b + grain(rng)));
      }
      pixels.append(pixel, 3);
    }
  return pixels;
}

std::string page_content(int page) {
  std::mt19937 rng(static_cast<std::uint32_t>(page) + 4242u);
  std::uniform_real_distribution<double> px(20, 575), py(20, 822), unit(0, 1), width(0.3, 3);
  std::string content = "q 600 0 0 400 -2 430 cm /Im1 Do Q\n/GS1 gs\n";
  for (int i = 0; i < 400; ++i) {
    content += fmt::format("{:.3f} {:.3f} {:.3f} rg {:.3f} {:.3f} {:.3f} RG {:.2f} w\n", unit(rng), unit(rng),
                           unit(rng), unit(rng), unit(rng), unit(rng), width(rng));
    content += fmt::format("{:.1f} {:.1f} m {:.1f} {:.1f} {:.1f} {:.1f} {:.1f} {:.1f} c {:.1f} {:.1f} {:.1f} {:.1f} "
                           "{:.1f} {:.1f} c h B\n",
                           px(rng), py(rng), px(rng), py(rng), px(rng), py(rng), px(rng), py(rng), px(rng), py(rng),
                           px(rng), py(rng), px(rng), py(rng));
  }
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
  Handle font = q.makeIndirectObject(
      Handle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  Handle shared_states = q.makeIndirectObject(
      Handle::parse("<< /GS0 << /Type /ExtGState /ca 1 /CA 1 >> /GS1 << /Type /ExtGState /ca 0.45 /CA 0.7 >> >>"));
  for (int p = 0; p < GRAPHICS_PAGES; ++p) {
    Handle image = q.newStream(page_image(p));
    image.getDict().replaceKey("/Type", Handle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", Handle::newName("/Image"));
    image.getDict().replaceKey("/Width", Handle::newInteger(600));
    image.getDict().replaceKey("/Height", Handle::newInteger(400));
    image.getDict().replaceKey("/ColorSpace", Handle::newName("/DeviceRGB"));
    image.getDict().replaceKey("/BitsPerComponent", Handle::newInteger(8));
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
    pages.addPage(q.makeIndirectObject(page), false);
  }
  const fs::path temp = folder / "graphics-200.pdf.part";
  QPDFWriter writer(q, temp.c_str());
  writer.setCompressStreams(true);
  writer.setStreamDataMode(qpdf_s_compress);
  writer.write();
  finish(temp, target);
  return target;
}

}  // namespace

fs::path data_folder() {
  fs::path folder;
  if (const char* set = std::getenv("QV_BENCH_DATA"); set && *set) folder = set;
  else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) folder = fs::path(cache) / "quillvane-bench";
  else if (const char* home = std::getenv("HOME"); home && *home) folder = fs::path(home) / ".cache" / "quillvane-bench";
  else folder = fs::temp_directory_path() / "quillvane-bench";
  fs::create_directories(folder);
  return fs::absolute(folder);
}

fs::path libreoffice_text_pdf(std::size_t pages) {
  const fs::path folder = data_folder();
  const fs::path base = make_libreoffice_base(folder);
  if (pages == LIBREOFFICE_PAGES) return base;
  require(pages > 0, "a document needs at least one page");
  const fs::path target = folder / fmt::format("text-{}.pdf", pages);
  if (fs::exists(target)) return target;
  std::vector<std::string> argv = {"qpdf", "--empty", "--pages"};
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

}  // namespace qv::bench
