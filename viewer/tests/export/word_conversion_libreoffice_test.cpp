// Conversions through the installed LibreOffice. Each start costs a second or two, so the
// cases are few and run side by side where they can.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "../platform/child_process.hpp"
#include "conversion_test_support.hpp"
#include "export/word_conversion.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using namespace qv::test;
using namespace std::chrono_literals;

// Converts a real Word document with the installed LibreOffice and checks the resulting PDF by
// extracting its text. Results come back as ConversionDone messages: the direct call has posted
// its message by the time it returns, while spawned jobs are waited for. After each test the
// temporary folder must be empty and no process may still mention it.
Bytes sample_docx() {
  std::string text = read_text(QV_CONVERSION_SAMPLE);
  return Bytes(text.begin(), text.end());
}

// The text of a PDF as pdftotext reads it.
std::string pdf_text(const Bytes& pdf, const fs::path& scratch) {
  // Callers pass a folder other than the converter's temporary one, because this file stays behind
  // and would break expect_nothing_left(). A later call overwrites it.
  fs::path file = scratch / "result.pdf";
  write_text(file, std::string(pdf.begin(), pdf.end()));
  std::string command = "pdftotext -enc UTF-8 '" + file.string() + "' -";
  // pclose as the deleter ends the pipe on every way out. If popen fails, the loop below does not
  // run and the text is empty, so the caller's search for a phrase fails.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string text;
  char buf[4096];
  while (pipe && std::fgets(buf, sizeof buf, pipe.get())) text += buf;
  return text;
}

class ConversionWithLibreOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_language(Lang::En);
    // A fatal failure in SetUp keeps the test body from running, so no conversion starts without a
    // scratch folder or a sample.
    ASSERT_FALSE(temp.path().empty());
    settings.temp_folder = temp.path();
    ASSERT_FALSE(sample_docx().empty());
  }

  // The work folders lie below the temporary folder, so a leftover converter can be recognised by
  // that path in its command line.
  void expect_nothing_left() {
    EXPECT_TRUE(folder_entries(temp.path()).empty());
    EXPECT_TRUE(no_process_mentions(temp.path().string()));
  }

  ScratchFolder temp{"qv lo #work-"};  // unencoded, a blank or # makes soffice hang
  ScratchFolder scratch{"qv-lo-check-"};
  ConversionSettings settings = default_conversion_settings();
};

TEST_F(ConversionWithLibreOffice, WordDocumentBecomesAPdfWithItsText) {
  convert_word_job(ConversionJob{"Grüße: Bericht?.docx", sample_docx()}, settings);
  // No waiting is needed: convert_word_job() ran on this thread, and the collector drains the
  // queue at least once even with zero patience.
  std::vector<ConversionDone> done = collect_conversions(1, 0s);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].pdf_name, "Grüße: Bericht?.pdf");
  ASSERT_TRUE(std::holds_alternative<Bytes>(done[0].result)) << outcome_text(done[0]);
  std::string text = pdf_text(std::get<Bytes>(done[0].result), scratch.path());
  EXPECT_NE(text.find("Quillvane conversion fixture"), std::string::npos) << text;
  EXPECT_NE(text.find("Grüße aus Köln"), std::string::npos) << text;
  expect_nothing_left();
}

TEST_F(ConversionWithLibreOffice, AKilledProgramTakesLibreOfficeAlong) {
  // soffice is a script that becomes oosplash, which starts soffice.bin: a parent-death signal
  // of the child alone would leave soffice.bin converting. This document takes LibreOffice
  // more than ten seconds, so it would still be at it when looked for.
  std::string rtf = "{\\rtf1\\ansi\n";
  for (int i = 0; i < 60000; ++i)
    rtf += fmt::format("Zeile {} mit etwas Text, damit die Seite sich f\\u252?llt und das Umbrechen dauert.\\par\n", i);
  rtf += "}\n";
  write_text(scratch.path() / "Lang.rtf", rtf);
  const char* path = std::getenv("PATH");
  ChildProcess program({QV_CONVERSION_PROBE, temp.path().string(), path ? path : "", (scratch.path() / "Lang.rtf").string()});
  ASSERT_TRUE(program.started());
  auto office_running = [&] {
    for (const std::string& line : processes_mentioning(temp.path().string()))
      if (line.find("soffice.bin") != std::string::npos) return true;
    return false;
  };
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       !office_running() && !program.wait(0ms) && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(office_running()) << "soffice.bin did not start";
  program.kill();
  EXPECT_TRUE(no_process_mentions(temp.path().string()));
  remove_stale_work_folders(temp.path());  // as the next start does
  EXPECT_TRUE(folder_entries(temp.path()).empty());
}

TEST_F(ConversionWithLibreOffice, TwoConversionsAtOnceBothSucceed) {
  WorkerThreads workers;
  spawn_conversion_job(workers, "Eins.docx", sample_docx(), settings);
  spawn_conversion_job(workers, "Zwei.docx", sample_docx(), settings);
  // The 300 seconds are only an upper limit; collecting stops as soon as both messages have come.
  std::vector<ConversionDone> done = collect_conversions(2, 300s);
  ASSERT_EQ(done.size(), 2u);
  std::vector<std::string> names;
  for (const ConversionDone& d : done) {
    names.push_back(d.pdf_name);
    ASSERT_TRUE(std::holds_alternative<Bytes>(d.result)) << d.name << ": " << outcome_text(d);
    EXPECT_NE(pdf_text(std::get<Bytes>(d.result), scratch.path()).find("Quillvane conversion fixture"), std::string::npos);
  }
  // The two jobs may finish in either order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Eins.pdf", "Zwei.pdf"}));
  expect_nothing_left();
}

TEST_F(ConversionWithLibreOffice, DamagedInputsEndCleanly) {
  Bytes truncated = sample_docx();
  // Half of the file keeps a valid beginning but loses the end, where a ZIP container such as
  // .docx has its directory.
  truncated.resize(truncated.size() / 2);
  Bytes noise(5000);
  std::uint32_t x = 12345;
  // A linear congruential generator with a fixed seed gives the same noise in every run. The
  // unsigned product wraps modulo 2^32 by definition, and the top byte is used because the low
  // bits of such a generator repeat quickly.
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  WorkerThreads workers;
  spawn_conversion_job(workers, "truncated.docx", truncated, settings);
  spawn_conversion_job(workers, "noise.docx", noise, settings);
  std::vector<ConversionDone> done = collect_conversions(2, 300s);
  ASSERT_EQ(done.size(), 2u);
  for (const ConversionDone& d : done) {
    SCOPED_TRACE(d.name);
    // Chosen by name and not by position, since the jobs can finish in either order.
    if (d.name == "truncated.docx") {
      // LibreOffice cannot load it, says so on standard error, and still exits with 0.
      EXPECT_EQ(outcome_text(d), "The document could not be converted.");
    } else {
      // Unrecognised bytes may be imported as plain text; either way the job ends in an answer.
      if (auto* pdf = std::get_if<Bytes>(&d.result))
        EXPECT_EQ(std::string(pdf->begin(), pdf->begin() + std::min<std::size_t>(5, pdf->size())), "%PDF-");
      else
        EXPECT_EQ(outcome_text(d), "The document could not be converted.");
    }
  }
  expect_nothing_left();
}

}  // namespace
}  // namespace qv
