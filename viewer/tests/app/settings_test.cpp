/*
 * Checks how a Settings value becomes one line of text and back, and how that text is kept under
 * the "settings" key of a JSON file. The text tests call settings_text and parse_settings_text
 * directly and need no file. The store tests open a SettingsStore on a path in a temporary folder
 * and go through load_settings, save_settings and flush in that order, since the file on disk
 * changes at the flush. The last two tests set environment variables for the process and look at
 * the default path and language that follow from them.
 */
#include "app/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "../platform/temp_folder.hpp"
#include "platform/settings_store.hpp"

namespace qv {
namespace {

using test::read_text_file;
using test::TempFolder;
using test::write_text_file;

// Compared byte for byte, so field order, the missing spaces and the ".0" on whole floats all
// count. A new field or a changed default has to be entered here too.
constexpr const char* DEFAULT_TEXT =
    "(recent:[],hide_sidebar:false,hl_color:0,ink_color:1,ink_width:2.0,text_color:0,text_size:14.0,"
    "text_bold:false,lang:None)";

TEST(SettingsText, DefaultsReadExactly) {
  EXPECT_EQ(settings_text(Settings{}), DEFAULT_TEXT);
  EXPECT_EQ(parse_settings_text(DEFAULT_TEXT), Settings{});
}

TEST(SettingsText, EveryFieldSurvivesARoundTrip) {
  Settings s;
  // The explicit length 5 keeps the "x" after the NUL, where a plain literal would end. The last
  // literal is split after \xff because the "e" that follows would otherwise be read as another
  // hex digit.
  s.recent = {"/home/me/back\\slash \"quoted\" it's.pdf", "tab\tcr\rnl\n", std::string("nul\0x", 5),
              "ctl\x01\x7f c1\xc2\x85", "Ünïcødé €.pdf", "not UTF-8 n\xff" "e \xc3\xa4\xc3 \xc0\xaf.pdf"};
  s.hide_sidebar = true;
  s.hl_color = std::numeric_limits<std::uint64_t>::max();
  s.ink_color = 7;
  s.ink_width = 0.1f;
  s.text_color = 4;
  s.text_size = 1e20f;
  s.text_bold = true;
  s.lang = Lang::De;

  std::string text = settings_text(s);
  EXPECT_EQ(text,
            "(recent:[\"/home/me/back\\\\slash \\\"quoted\\\" it\\'s.pdf\",\"tab\\tcr\\rnl\\n\",\"nul\\0x\","
            "\"ctl\\u{1}\\u{7f} c1\\u{85}\",\"Ünïcødé €.pdf\",\"not UTF-8 n\\xffe ä\\xc3 \\xc0\\xaf.pdf\"],hide_sidebar:true,hl_color:18446744073709551615,"
            "ink_color:7,ink_width:0.1,text_color:4,text_size:100000000000000000000.0,text_bold:true,"
            "lang:Some(De))");
  EXPECT_EQ(parse_settings_text(text), s);

  s.lang = Lang::En;
  EXPECT_NE(settings_text(s).find("lang:Some(En))"), std::string::npos);
  EXPECT_EQ(parse_settings_text(settings_text(s)), s);
}

TEST(SettingsText, FloatsUseTheShortestFormThatReadsBack) {
  // No exponent is used, whatever the size, and a whole number still gets ".0". 0.1f is not
  // exactly 0.1, but "0.1" is the shortest text that gives the same float again.
  const std::pair<float, const char*> cases[] = {
      {2.0f, "2.0"}, {14.0f, "14.0"}, {2.5f, "2.5"}, {0.1f, "0.1"}, {16777216.0f, "16777216.0"},
      {1e-7f, "0.0000001"}, {0.0f, "0.0"}, {-2.25f, "-2.25"}, {123.456f, "123.456"},
      {1e20f, "100000000000000000000.0"}, {3.4028235e38f, "340282350000000000000000000000000000000.0"}};
  for (auto [value, expected] : cases) {
    Settings s;
    s.ink_width = value;
    std::string text = settings_text(s);
    // The comma after the number makes the match cover all of it; without it "2.0" would also be
    // found in "2.05".
    EXPECT_NE(text.find(std::string("ink_width:") + expected + ","), std::string::npos) << text;
    auto back = parse_settings_text(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ink_width, value);
  }
}

TEST(SettingsText, LenientReading) {
  // Every text has its own check because most of them name just a few fields. Fields left out keep
  // their defaults, such as ink_color 1 in the first case.
  struct Case {
    const char* text;
    void (*check)(const Settings&);
  };
  const Case cases[] = {
      {"Settings(recent:[\"a\"],hide_sidebar:true)",
       [](const Settings& s) {
         EXPECT_EQ(s.recent, std::vector<std::filesystem::path>{"a"});
         EXPECT_TRUE(s.hide_sidebar);
         EXPECT_EQ(s.ink_color, 1u);
       }},
      {" Settings (\n  lang : Some ( En ) ,\n  recent : [ \"x\" , \"y\" , ] ,\n  ink_width : 3 ,\n) \n",
       [](const Settings& s) {
         // Spaces and line breaks between tokens, a comma before a closing bracket and a whole
         // number for a float are all accepted.
         EXPECT_EQ(s.lang, Lang::En);
         EXPECT_EQ(s.recent, (std::vector<std::filesystem::path>{"x", "y"}));
         EXPECT_EQ(s.ink_width, 3.0f);
       }},
      // A text written before text_bold and lang existed.
      {"(recent:[],hide_sidebar:true,hl_color:3,ink_color:2,ink_width:4.5,text_color:1,text_size:20.0)",
       [](const Settings& s) {
         EXPECT_EQ(s.hl_color, 3u);
         EXPECT_EQ(s.ink_width, 4.5f);
         EXPECT_EQ(s.text_size, 20.0f);
         EXPECT_FALSE(s.text_bold);
         EXPECT_FALSE(s.lang);
       }},
      // Unknown fields of every kind are skipped with their values.
      {"(zoom:1.5,hl_color:2,extra:(a:[1,-2.5e-3,{\"k\":Some(3)}],b:'x',c:Named(1,\"),\")),flag:true,"
       "word:Unit,s:\"]\",lang:Some(De))",
       [](const Settings& s) {
         // The skipped values hold brackets and commas inside quotes, as in Named(1,"),") and "]".
         // Skipping by counting brackets alone would stop too early and lose lang, which comes
         // last.
         EXPECT_EQ(s.hl_color, 2u);
         EXPECT_EQ(s.lang, Lang::De);
       }},
      {"()", [](const Settings& s) { EXPECT_EQ(s, Settings{}); }},
      {"(recent:[\"\\x41\\xFF\"])",
       [](const Settings& s) { EXPECT_EQ(s.recent, std::vector<std::filesystem::path>{"A\xFF"}); }},
      {"(recent:[\"\\u{e4}\\u{1F600}\"])",
       [](const Settings& s) { EXPECT_EQ(s.recent, std::vector<std::filesystem::path>{"ä\xF0\x9F\x98\x80"}); }},
      {"(ink_width:-0.5e1,text_size:+12)",
       [](const Settings& s) {
         EXPECT_EQ(s.ink_width, -5.0f);
         EXPECT_EQ(s.text_size, 12.0f);
       }},
  };
  for (const Case& c : cases) {
    auto s = parse_settings_text(c.text);
    ASSERT_TRUE(s) << c.text;
    c.check(*s);
  }
}

TEST(SettingsText, AnyErrorRejectsTheWholeText) {
  // The 200 brackets balance and x would be skipped as an unknown field, so depth is the one
  // reason to refuse this text. The string must outlive the pointer to it in the table.
  std::string deep = "(x:" + std::string(200, '[') + std::string(200, ']') + ")";
  // Several cases sit just past a limit: 18446744073709551616 is one more than 64 bits hold, 1e50
  // is too large for a float, d800 is a surrogate and \xf has one digit instead of two. A field
  // given twice is an error as well, not a case of the last one winning.
  const char* cases[] = {
      "",
      "garbage",
      "(recent:[\"a\"]",  // truncated
      "(recent:[\"\\xf\"])",
      "(recent:[\"\\x+f\"])",
      "(recent:[\"a",
      "(recent:[\"a\"],hide_sidebar:tr",
      "(lang:Some(Fr))",
      "(lang:Fr)",
      "(lang:Some(De)",
      "(hl_color:1.5)",
      "(hl_color:-1)",
      "(hl_color:\"1\")",
      "(hl_color:18446744073709551616)",
      "(ink_width:true)",
      "(ink_width:inf)",
      "(ink_width:-inf)",
      "(ink_width:NaN)",
      "(ink_width:1e50)",
      "(hide_sidebar:1)",
      "(recent:[1])",
      "(recent:\"a\")",
      "(recent:[\"bad \\q escape\"])",
      "(recent:[\"\\u{d800}\"])",
      "Other(hl_color:1)",
      "(hl_color:1,hl_color:2)",
      "(hl_color:1)(ink_color:2)",
      "(hl_color:1 ink_color:2)",
      "(:1)",
      deep.c_str(),
  };
  for (const char* c : cases) EXPECT_FALSE(parse_settings_text(c)) << c;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Nothing is created here. A test that does not call put starts without the Quillvane folder, as
  // on a first run.
  std::filesystem::path file() const { return folder_ / "Quillvane" / "app.json"; }
  void put(std::string_view text) {
    std::filesystem::create_directories(file().parent_path());
    write_text_file(file(), text);
  }
  // A new store on the same file makes the result come from disk, not from what the tested store
  // still holds in memory.
  Settings reload() {
    SettingsStore store(file());
    return load_settings(store);
  }
  TempFolder folder_;
};

TEST_F(SettingsStoreTest, BadStoresGiveDefaultsAndStayUntilASettingChanges) {
  const char* bad_files[] = {
      "not json at all",
      "{\"settings\": \"(recent:[",                       // truncated JSON
      "{\"settings\": 5, \"window\": {\"w\": 800}}",       // wrong type
      "{\"settings\": \"(lang:Some(Fr))\"}",               // unknown language
      "{\"settings\": \"(recent:[\\\"/a.pdf\\\"],hl_co\"}",  // truncated settings text
      "[\"settings\"]",
  };
  for (const char* bad : bad_files) {
    put(bad);
    SettingsStore store(file());
    Settings s = load_settings(store);
    EXPECT_EQ(s, Settings{}) << bad;
    save_settings(store, s);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(read_text_file(file()), bad) << "a bad store must not be overwritten without a change";

    // One changed field is enough for the file to be replaced by a good one, even if it was not
    // JSON before.
    s.ink_color = 3;
    save_settings(store, s);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(reload(), s) << bad;
  }
}

TEST_F(SettingsStoreTest, OtherKeysAreKeptAndUnknownFieldsDroppedAtTheNextSave) {
  put(R"j({"settings": "(zoom:1.5,hl_color:2)", "window": {"w": 800}})j");
  SettingsStore store(file());
  Settings s = load_settings(store);
  EXPECT_EQ(s.hl_color, 2u);
  // No setting was changed, yet this save does write: the stored text with zoom in it differs from
  // what settings_text gives for s.
  save_settings(store, s);
  ASSERT_TRUE(store.flush());
  auto json = nlohmann::json::parse(read_text_file(file()));
  EXPECT_EQ(json["window"]["w"], 800);
  EXPECT_EQ(json["settings"], settings_text(s));
}

TEST_F(SettingsStoreTest, FirstRunWritesNothingUntilAChangeThenAPrivateFile) {
  SettingsStore store(file());
  Settings s = load_settings(store);
  EXPECT_EQ(s, Settings{});
  save_settings(store, s);
  ASSERT_TRUE(store.flush());
  EXPECT_FALSE(std::filesystem::exists(file()));

  s.recent = {"C:\\Docs\\Report \"final\".pdf", "/home/me/it's.pdf"};
  s.lang = Lang::En;
  save_settings(store, s);
  EXPECT_TRUE(store.changed());
  ASSERT_TRUE(store.flush());
  EXPECT_FALSE(store.changed());
  struct stat st{};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file type bits. 0600 lets the owner alone read and write, as the file lists
  // the paths of recent documents.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(reload(), s);
}

TEST_F(SettingsStoreTest, FlushFailureKeepsTheChange) {
  // The store's folder cannot be made: a file stands where it should be.
  write_text_file(folder_ / "Quillvane", "x");
  SettingsStore store(file());
  Settings s = load_settings(store);
  s.hide_sidebar = true;
  save_settings(store, s);
  EXPECT_FALSE(store.flush());
  // The change stays marked as unsaved, so a later flush still has something to write.
  EXPECT_TRUE(store.changed());
}

TEST(SettingsStorePath, FollowsXdgConfigHome) {
  setenv("XDG_CONFIG_HOME", "/cfg/here", 1);
  EXPECT_EQ(SettingsStore::default_file(), "/cfg/here/Quillvane/app.json");
}

TEST(SettingsLanguage, AbsentFollowsTheDesktop) {
  Settings s;
  // These three take precedence over LANG, so they have to go before LANG can decide the language.
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(settings_language(s), Lang::De);
  s.lang = Lang::En;
  EXPECT_EQ(settings_language(s), Lang::En);
}

}  // namespace
}  // namespace qv
