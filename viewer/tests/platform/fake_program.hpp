#pragma once
// A stand-in for a helper program (zenity, kdialog, xclip): a shell script placed in a folder
// of its own that records the arguments of each call and answers with what the test set for
// that call. It uses shell builtins only, so the folder can be the whole PATH.

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "temp_folder.hpp"

namespace qv::test {

class FakeProgram {
 public:
  explicit FakeProgram(std::string name) : name_(std::move(name)) {
    write_text_file(folder_ / "count", "0\n");
    write_text_file(path(), fmt::format(R"(#!/bin/sh
d='{}'
read n < "$d/count"
n=$((n+1))
echo "$n" > "$d/count"
printf '%s\0' "$@" > "$d/args.$n"
eval "out=\${{FAKE_{}_OUT_$n-}}"
eval "err=\${{FAKE_{}_ERR_$n-}}"
eval "rc=\${{FAKE_{}_RC_$n-0}}"
eval "file=\${{FAKE_{}_FILE_$n-}}"
printf '%s' "$out"
[ -n "$file" ] && cat "$file"
[ -n "$err" ] && printf '%s\n' "$err" >&2
exit "$rc"
)", folder_.path().string(), name_, name_, name_, name_));
    ::chmod(path().c_str(), 0755);
    for (int n = 1; n <= 9; ++n)
      for (const char* what : {"OUT", "ERR", "RC", "FILE"}) unsetenv(variable(what, n).c_str());
  }

  std::filesystem::path path() const { return folder_ / name_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // What call `n` (from 1) prints and returns.
  void answer(int n, std::string_view out, int rc = 0, std::string_view err = {}) const {
    setenv(variable("OUT", n).c_str(), std::string(out).c_str(), 1);
    setenv(variable("RC", n).c_str(), std::to_string(rc).c_str(), 1);
    setenv(variable("ERR", n).c_str(), std::string(err).c_str(), 1);
  }
  // Call `n` also prints the bytes of a file (cat, from the PATH the test set).
  void answer_file(int n, const std::filesystem::path& file) const {
    setenv(variable("FILE", n).c_str(), file.c_str(), 1);
  }

  int calls() const { return std::stoi(read_text_file(folder_ / "count")); }

  std::vector<std::string> args(int n) const {
    std::string all = read_text_file(folder_ / fmt::format("args.{}", n));
    std::vector<std::string> list;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == '\0') {
        list.push_back(all.substr(start, i - start));
        start = i + 1;
      }
    return list;
  }

 private:
  std::string variable(const char* what, int n) const { return fmt::format("FAKE_{}_{}_{}", name_, what, n); }

  std::string name_;
  TempFolder folder_;
};

}  // namespace qv::test
