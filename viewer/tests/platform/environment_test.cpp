/*
 * Checks how environment variables select the interface language and the XDG folders. The
 * variables belong to the whole process, so each test sets or clears the ones it relies on before
 * calling the function.
 */
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace {

struct LangCase {
  const char* language;
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
  Lang expected;
};

// A null pointer removes the variable, while "" sets it to an empty value; the table needs both.
void set_or_unset(const char* name, const char* value) {
  if (value) setenv(name, value, 1); else unsetenv(name);
}

// The order is LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and empty values are passed over. "C" in
// LC_ALL does decide, so the German values after it no longer count.
TEST(SystemUiLanguage, FirstSetVariableDecides) {
  const LangCase cases[] = {
      {nullptr, nullptr, nullptr, nullptr, Lang::En},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", Lang::De},
      {nullptr, nullptr, nullptr, "de", Lang::De},
      {nullptr, nullptr, nullptr, "den_XX", Lang::En},        // language part must be exactly "de"
      {"de_AT:en", nullptr, nullptr, "en_US.UTF-8", Lang::De},  // LANGUAGE first item wins
      {"en:de", nullptr, nullptr, "de_DE", Lang::En},
      {":de", nullptr, nullptr, "de_DE", Lang::De},           // empty first item: fall through
      {"", "de_CH.UTF-8", "en_GB", "en_US", Lang::De},
      {nullptr, "", "de_DE@euro", "en_US", Lang::De},
      {nullptr, "C", "de_DE", "de_DE", Lang::En},
  };
  // All four variables are rewritten for each case, so nothing carries over from the one before.
  for (const LangCase& c : cases) {
    set_or_unset("LANGUAGE", c.language);
    set_or_unset("LC_ALL", c.lc_all);
    set_or_unset("LC_MESSAGES", c.lc_messages);
    set_or_unset("LANG", c.lang);
    EXPECT_EQ(system_ui_language(), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
        << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(XdgFolders, RelativeValuesAreIgnored) {
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(xdg_config_home(), "/home/someone/.config");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(xdg_config_home(), "/cfg");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(xdg_state_home(), "/home/someone/.local/state");
  setenv("XDG_RUNTIME_DIR", "run", 1);
  // Unlike the other two folders, this one has no fallback under HOME, so a relative value gives
  // none.
  EXPECT_FALSE(xdg_runtime_dir().has_value());
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(xdg_runtime_dir(), std::filesystem::path("/run/user/1000"));
}

}  // namespace
}  // namespace qv
