/*
 * Checks the naming, error text and default settings of the Word conversion through plain function
 * calls, so neither Word nor LibreOffice has to be installed. One document name yields three
 * others: the result name the user sees, the cleaned name of the copy in the work folder, and the
 * converter's output name, which is derived from that copy. The error and settings tests change
 * process-wide state, the interface language and environment variables, so each sets what it needs
 * before it calls the code under test.
 */
#include "export/word_conversion.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "pdf/ui_language.hpp"

namespace qv {
namespace {

TEST(WordConversionNames, ResultInputAndOutputNames) {
  struct Case {
    const char* name;
    const char* result;  // shown on the tab
    const char* input;   // in the work folder
    const char* output;  // what the converter writes there
  };
  const Case cases[] = {
      {"Bericht.docx", "Bericht.pdf", "Bericht.docx", "Bericht.pdf"},
      {"notes.final.rtf", "notes.final.pdf", "notes.final.rtf", "notes.final.pdf"},
      {"doc", "doc.pdf", "doc", "doc.pdf"},
      {".doc", ".pdf", ".doc", ".doc.pdf"},
      {"Grüße 2024.docx", "Grüße 2024.pdf", "Grüße 2024.docx", "Grüße 2024.pdf"},
      {"a\\b/c:d*e?f\"g<h>i|j.docx", "a\\b/c:d*e?f\"g<h>i|j.pdf", "a_b_c_d_e_f_g_h_i_j.docx", "a_b_c_d_e_f_g_h_i_j.pdf"},
      {"x/y.z.doc", "x/y.z.pdf", "x_y.z.doc", "x_y.z.pdf"},
      {"", ".pdf", "", "doc.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conversion_result_name(c.name), c.result) << c.name;
    EXPECT_EQ(work_input_name(c.name), c.input) << c.name;
    // Takes the cleaned name, not the original: "x/y.z.doc" first becomes "x_y.z.doc", then
    // "x_y.z.pdf".
    EXPECT_EQ(work_output_name(work_input_name(c.name)), c.output) << c.name;
  }
}

TEST(WordConversionNames, ProfileUrlEncodesEverythingButPlainPathBytes) {
  EXPECT_EQ(profile_url("/tmp/Quillvane-convert-1-2-abcDEF/lo-profile"),
            "file:///tmp/Quillvane-convert-1-2-abcDEF/lo-profile");
  EXPECT_EQ(profile_url("/tmp/my dir#1/x_y~z.%/lo-profile"), "file:///tmp/my%20dir%231/x_y~z.%25/lo-profile");
  // Encoding goes byte by byte, so the two UTF-8 bytes of ö become %C3%B6.
  EXPECT_EQ(profile_url("/home/jörg/a+b?c&d=e;f@g"), "file:///home/j%C3%B6rg/a%2Bb%3Fc%26d%3De%3Bf%40g");
}

TEST(WordConversionErrors, FirstFittingRuleGivesTheText) {
  set_ui_language(Lang::En);
  const std::string needs = "Converting Word documents requires Microsoft Word or LibreOffice.";
  const std::string longer = "The document could not be converted (it may be password protected or damaged).\n";
  const std::string plain = "The document could not be converted.";
  using S = StageOutcome;
  struct Case {
    StageOutcome word;
    StageOutcome office;
    std::string text;
  };
  // Details from Word win over details from the office stage; with none from either, one stage
  // that ran without output is enough for the plain text, and only two unavailable stages ask for
  // an installation.
  const Case cases[] = {
      {S::unavailable(), S::unavailable(), needs},
      {S::with_details("Word says no"), S::unavailable(), longer + "Word says no"},
      {S::with_details("Word says no"), S::with_details("office says no"), longer + "Word says no"},
      {S::with_details("Word says no"), S::no_output(), longer + "Word says no"},
      {S::no_output(), S::unavailable(), plain},
      {S::unavailable(), S::no_output(), plain},
      {S::no_output(), S::no_output(), plain},
      {S::unavailable(), S::with_details("office says no"), longer + "office says no"},
      {S::no_output(), S::with_details("Conversion timed out."), longer + "Conversion timed out."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(conversion_error_text(c.word, c.office), c.text) << c.word.kind << "/" << c.office.kind;

  set_ui_language(Lang::De);
  EXPECT_EQ(conversion_error_text(S::unavailable(), S::unavailable()),
            "Zum Umwandeln von Word-Dokumenten wird Microsoft Word oder LibreOffice benötigt.");
  EXPECT_EQ(conversion_error_text(S::unavailable(), S::no_output()), "Das Dokument konnte nicht umgewandelt werden.");
  EXPECT_EQ(conversion_error_text(S::unavailable(), S::with_details("x")),
            "Das Dokument konnte nicht umgewandelt werden (eventuell passwortgeschützt oder beschädigt).\nx");
  // Later tests in this process see the language left here; a failed EXPECT does not return early,
  // so this line still runs.
  set_ui_language(Lang::En);
}

TEST(WordConversionSettings, DefaultsComeFromTheEnvironment) {
  setenv("TMPDIR", "/var/tmp/quill", 1);
  setenv("PATH", "/opt/a:/opt/b", 1);
  ConversionSettings s = default_conversion_settings();
  EXPECT_EQ(s.temp_folder, "/var/tmp/quill");
  EXPECT_EQ(s.search_path, "/opt/a:/opt/b");
  EXPECT_EQ(s.soffice_fallback, "/usr/lib/libreoffice/program/soffice");
  EXPECT_EQ(s.time_limit, std::chrono::seconds(180));

  // A relative TMPDIR is passed over for /tmp, just like a missing one.
  setenv("TMPDIR", "relative/tmp", 1);
  EXPECT_EQ(default_conversion_settings().temp_folder, "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(default_conversion_settings().temp_folder, "/tmp");
}

}  // namespace
}  // namespace qv
