// quillvane-thumbnailer as a file manager runs it.
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

namespace qv::thumbs::test {
namespace {

namespace fs = std::filesystem;

// Runs the thumbnailer as a separate program on PDFs built in the test and judges it from outside:
// by its exit status, its error output and the PNG it leaves or does not leave. Pictures are
// checked in two ways, decoded to RGB through libpng for size and colours, and as raw bytes for
// chunk structure and colour type. Tests that need files make them in a TempDir of their own, so
// no test depends on another's output.
struct Png {
  bool ok = false;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  std::vector<uint8_t> rgb;
};

Png read_png(const fs::path& path) {
  Png out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // An unreadable file leaves ok false and the size 0, so callers assert ok before they index into
  // rgb.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Asking for RGB makes libpng expand grey files too, so a pixel takes three bytes whatever
  // colour type was written. It must be set before PNG_IMAGE_SIZE, which depends on the format.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows: pixel (x, y) starts at (y * width + x) * 3.
  out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  out.width = image.width;
  out.height = image.height;
  return out;
}

// Every chunk's CRC is right and the file ends with IEND (libpng's simple reader stops at the
// image data and never looks at what follows it).
bool chunks_intact(const fs::path& path) {
  const std::vector<uint8_t> file = read_file(path);
  // PNG numbers are big-endian. There is no bounds check in here; the loop condition and the
  // length test below keep each read inside the file.
  auto u32 = [&](size_t at) {
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
  };
  // The first chunk follows the 8-byte signature.
  size_t at = 8;
  // An empty chunk still takes 12 bytes: length, type and CRC, 4 each. When fewer remain and no
  // IEND was met, the loop ends and the file counts as broken.
  while (at + 12 <= file.size()) {
    const size_t length = u32(at);
    if (at + 12 + length > file.size()) return false;
    // The CRC covers the type and the data but not the length field, hence the start at + 4 and
    // the 4 extra bytes.
    const uLong crc = crc32(0, file.data() + at + 4, static_cast<uInt>(length + 4));
    if (crc != u32(at + 8 + length)) return false;
    const bool end = std::equal(file.begin() + at + 4, file.begin() + at + 8, "IEND");
    at += 12 + length;
    // Bytes after IEND fail the check as well.
    if (end) return at == file.size();
  }
  return false;
}

// The first newline must also be the last character: "a\n" passes, while "a\nb\n" fails because
// its first newline is at 1 and not at 3.
bool one_line(const std::string& text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST(ThumbsHost, WritesThePngOfTheFirstPage) {
  TempDir dir;
  // PDF coordinates start at the bottom left, so this paints the lower left quarter of the page
  // red.
  write_file(dir.path() / "in.pdf", page_pdf(595, 842, "1 0 0 rg 0 0 297.5 421 re f"));
  const fs::path out = dir.path() / "out.png";
  const ProgramResult run = run_program({QV_THUMBNAILER, "-s", "96", (dir.path() / "in.pdf").string(), out.string()});
  ASSERT_EQ(run.exit_status, 0) << run.error_output;
  EXPECT_TRUE(run.error_output.empty());
  const Png png = read_png(out);
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(chunks_intact(out));
  // The longer side becomes 96, and the width follows as 595 * 96 / 842 = 67.8, rounded to 68.
  EXPECT_EQ(png.width, 68u);
  EXPECT_EQ(png.height, 96u);
  // One pixel in from both edges: row 94, column 1. PNG rows run from the top, so a flipped
  // picture would show white here.
  const uint8_t* bottom_left = png.rgb.data() + (static_cast<size_t>(png.height - 2) * png.width + 1) * 3;
  EXPECT_EQ(bottom_left[0], 255);
  EXPECT_EQ(bottom_left[1], 0);
  EXPECT_EQ(bottom_left[2], 0);
  // Row 1, column 66. The sum reaches 765 only when all three channels are 255.
  const uint8_t* top_right = png.rgb.data() + (static_cast<size_t>(1) * png.width + png.width - 2) * 3;
  EXPECT_EQ(top_right[0] + top_right[1] + top_right[2], 3 * 255);
  // Nothing but the output is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The PNG's colour type (IHDR's tenth byte): 0 grey, 2 RGB.
int colour_type(const fs::path& path) {
  const std::vector<uint8_t> file = read_file(path);
  // Offset 25 is 8 for the signature, 8 for the chunk's length and type, 8 for width and height
  // and 1 for the bit depth. A shorter file gives -1, which matches no expected type.
  return file.size() > 25 ? file[25] : -1;
}

TEST(ThumbsHost, AGreyPageIsWrittenAsGreyAndAColouredOneAsRgbBothReadingAsTheBitmap) {
  TempDir dir;
  struct Row {
    const char* name;
    const char* content;
    int colour_type;
    uint8_t lower_left[3];
  };
  // The second row's bluish square is 10 pt wide, about one pixel at this scale, and sits in the
  // top right corner. That little colour must be enough to make the whole file RGB.
  const Row rows[] = {
      {"grey", "0 g 0 0 297.5 421 re f", 0, {0, 0, 0}},
      {"grey but for a corner", "0 g 0 0 297.5 421 re f 0.2 0.2 0.3 rg 585 832 10 10 re f", 2, {0, 0, 0}},
      {"coloured", "0 0 1 rg 0 0 297.5 421 re f", 2, {0, 0, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path in = dir.path() / (std::string(row.name) + ".pdf");
    const fs::path out = dir.path() / (std::string(row.name) + ".png");
    write_file(in, page_pdf(595, 842, row.content));
    const ProgramResult run = run_program({QV_THUMBNAILER, "-s", "96", in.string(), out.string()});
    ASSERT_EQ(run.exit_status, 0) << run.error_output;
    EXPECT_EQ(colour_type(out), row.colour_type);
    EXPECT_TRUE(chunks_intact(out));
    const Png png = read_png(out);
    ASSERT_TRUE(png.ok);
    const uint8_t* lower_left = png.rgb.data() + (static_cast<size_t>(png.height - 2) * png.width + 1) * 3;
    EXPECT_EQ(std::vector<uint8_t>(lower_left, lower_left + 3), std::vector<uint8_t>(row.lower_left, row.lower_left + 3));
    // Row 48, column 58 lies right of the painted quarter, which ends at column 34, and far below
    // the coloured corner, so it is white in each row.
    const uint8_t* middle_right = png.rgb.data() + (static_cast<size_t>(png.height / 2) * png.width + png.width - 10) * 3;
    EXPECT_EQ(middle_right[0] + middle_right[1] + middle_right[2], 3 * 255);
  }
}

// A page that never finishes drawing (a tiling pattern with a step of 0.001) and one whose two
// forms draw each other (PDFium allocates without end): the host gives up within its processor
// time and its address space, exits with its failure status and writes nothing.
TEST(ThumbsHost, APageThatNeverEndsOrAsksForGigabytesFailsWithinTheHostsLimits) {
  TempDir dir;
  // At this step, filling the page takes about 595,000 by 842,000 cells. References such as 5 0 R
  // count positions in the list given to build_pdf from 1, so the order of the objects there
  // matters.
  const std::string tiling = stream_object(
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 0.001 /YStep 0.001 "
      "/Resources << >>",
      "0 0 1 1 re f");
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency >> ";
  // Left open on purpose: each row adds its resource and then closes that dictionary, Resources
  // and the page.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << ";
  const struct {
    const char* name;
    Bytes pdf;
  } rows[] = {
      {"endless pattern", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     page + "/Pattern << /P1 5 0 R >> >> >>",
                                     stream_object("", "/Pattern cs /P1 scn 0 0 595 842 re f"), tiling})},
      {"forms drawing each other", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                              page + "/XObject << /A 5 0 R >> >> >>", stream_object("", "/A Do"),
                                              stream_object(form + "/Resources << /XObject << /B 6 0 R >> >>", "/B Do /B Do"),
                                              stream_object(form + "/Resources << /XObject << /A 5 0 R >> >>", "/A Do /A Do")})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path input = dir.path() / "hostile.pdf";
    const fs::path out = dir.path() / "out.png";
    write_file(input, row.pdf);
    const ProgramResult run = run_program({QV_THUMBNAILER, "-s", "256", input.string(), out.string()}, {"LANGUAGE=en"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(one_line(run.error_output)) << run.error_output;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(ThumbsHost, FailuresExitWithOneLine) {
  TempDir dir;
  const fs::path good = dir.path() / "good.pdf";
  const fs::path empty = dir.path() / "empty.pdf";
  const fs::path damaged = dir.path() / "damaged.pdf";
  const fs::path locked = dir.path() / "locked.pdf";
  write_file(good, page_pdf(595, 842));
  write_file(empty, {});
  write_file(damaged, Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 'x'});
  write_file(locked, encrypt_aes256(page_pdf(595, 842)));
  const std::string out = (dir.path() / "out.png").string();
  struct Row {
    const char* name;
    std::vector<std::string> args;
  };
  // In "size missing" the input path lands where the number belongs. The rows share one folder, so
  // an out.png left by one row would fail the later ones too.
  const std::vector<Row> rows = {
      {"no arguments", {}},
      {"size missing", {"-s", good.string(), out}},
      {"size not a number", {"-s", "big", good.string(), out}},
      {"size zero", {"-s", "0", good.string(), out}},
      {"size with a sign", {"-s", "-96", good.string(), out}},
      {"another switch", {"-x", "96", good.string(), out}},
      {"input missing", {"-s", "96", (dir.path() / "none.pdf").string(), out}},
      {"input a folder", {"-s", "96", dir.path().string(), out}},
      {"input empty", {"-s", "96", empty.string(), out}},
      {"input damaged", {"-s", "96", damaged.string(), out}},
      {"input protected", {"-s", "96", locked.string(), out}},
      {"output folder missing", {"-s", "96", good.string(), (dir.path() / "no" / "out.png").string()}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> argv = {QV_THUMBNAILER};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const ProgramResult run = run_program(argv, {"LANGUAGE=en"});
    EXPECT_NE(run.exit_status, 0);
    EXPECT_TRUE(one_line(run.error_output)) << run.error_output;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(run.error_output.rfind("quillvane-thumbnailer: ", 0), 0u) << run.error_output;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(ThumbsHost, AFifoIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  const fs::path fifo = dir.path() / "x.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = (dir.path() / "out.png").string();
  // Should the host wait in open() for a writer, this writer comes after a while and lets it
  // go on, so a fault ends the test instead of hanging it.
  std::atomic<bool> done{false};
  std::atomic<bool> had_to_unblock{false};
  std::thread watchdog([&] {
    // Waits up to 300 * 100 ms = 30 s, but stops early once the host has ended.
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (!done) {
      // A non-blocking open for writing fails while nobody has the FIFO open for reading, so
      // success means that the host is at the other end.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        had_to_unblock = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // English is requested because the message text is compared below.
  const ProgramResult run = run_program({QV_THUMBNAILER, "-s", "256", fifo.string(), out}, {"LANGUAGE=en"});
  // Must be set before join, or the watchdog's second loop never ends. No ASSERT may stand between
  // the thread's start and the join: leaving the test with a joinable thread would terminate the
  // program.
  done = true;
  watchdog.join();
  EXPECT_FALSE(had_to_unblock) << "the host waited for a writer";
  EXPECT_NE(run.exit_status, 0);
  EXPECT_TRUE(one_line(run.error_output)) << run.error_output;
  EXPECT_NE(run.error_output.find("not a regular file"), std::string::npos) << run.error_output;
  EXPECT_FALSE(fs::exists(out));
}

TEST(ThumbsHost, SpeaksGermanOnAGermanDesktop) {
  // Without arguments the host prints its usage, so no PDF is needed. German is expected even
  // under LC_ALL=C, where gettext would ignore LANGUAGE.
  const ProgramResult german = run_program({QV_THUMBNAILER}, {"LANGUAGE=de_DE:en", "LC_ALL=C"});
  EXPECT_EQ(german.error_output.rfind("quillvane-thumbnailer: Aufruf:", 0), 0u) << german.error_output;
  // The variables that rank above LANG are set empty, which counts as unset, so LANG alone
  // decides.
  const ProgramResult english = run_program({QV_THUMBNAILER}, {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8"});
  EXPECT_EQ(english.error_output.rfind("quillvane-thumbnailer: usage:", 0), 0u) << english.error_output;
}

} // namespace
} // namespace qv::thumbs::test
