// The dialogs of zenity and kdialog, run as child processes. Every value (a file name, a
// message) travels as one argument entry, in the "--option=value" form or after "--", so no
// text can become an option of its own.

#include <cstdlib>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "pdf/ui_language.hpp"
#include "platform/dialog_process.hpp"
#include "platform/environment.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/process_runner.hpp"

namespace qv {
namespace {

using Path = std::filesystem::path;

// Puts a general sentence in the interface language on the first line and the particular cause on
// the second.
std::string failure_text(std::string_view detail) {
  return fmt::format("{}\n{}", tr("The dialog could not be shown.", "Der Dialog konnte nicht angezeigt werden."),
                     detail);
}

// The last line the program wrote to standard error, for the failure text.
std::string last_error_line(const std::string& err) {
  // The trailing line ends go first; otherwise the text after the last line break would be empty
  // for the usual output that ends with one. What remains is cut to 500 bytes to keep the message
  // box small.
  std::string_view s = err;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  std::size_t nl = s.rfind('\n');
  if (nl != std::string_view::npos) s.remove_prefix(nl + 1);
  return std::string(s.substr(0, 500));
}

// Describes a run that gave no usable answer, such as "Exit status 255: cannot open display"; the
// part after the colon is left out when standard error was empty.
std::string ended_text(const CapturedRun& run) {
  std::string why = run.exited ? fmt::format("{} {}", tr("Exit status", "Rückgabewert"), run.exit_code)
                               : std::string(tr("Ended by a signal", "Durch ein Signal beendet"));
  std::string line = last_error_line(run.err);
  return line.empty() ? why : fmt::format("{}: {}", why, line);
}

// Both programs print one absolute path per line. A line break counts as a separator only
// where the next path begins, so a file name may hold a line break of its own.
std::vector<Path> split_paths(std::string_view out) {
  // Removes just the one line break that ends the output; a further one would belong to the last
  // file name.
  if (out.ends_with('\n')) out.remove_suffix(1);
  std::vector<Path> paths;
  if (out.empty()) return paths;
  std::size_t start = 0;
  // The bound leaves room to look one character ahead. In "/a\n/b" the break at index 2 is
  // followed by a slash, so "/a" is stored and start becomes 3; "/a\nb" has no such place and
  // stays one path.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '\n' && out[i + 1] == '/') {
      paths.emplace_back(std::string(out.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last path has no separator after it, so the loop never stores it.
  paths.emplace_back(std::string(out.substr(start)));
  return paths;
}

// "*.pdf" matching in any letter case: "*.[pP][dD][fF]".
std::string any_case_pattern(std::string_view extension) {
  // Kept as a lone star, because "*.*" would hide files without a dot in their name.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Digits and other characters have no case and are copied as they are: "mp3" gives
    // "*.[mM][pP]3".
    if (!letter) {
      pattern += c;
      continue;
    }
    // ASCII letters differ between cases only in bit 0x20: 'P' is 0x50 and becomes 0x70, 'p', from
    // which the subtraction leads back to 0x50.
    char lower = static_cast<char>(c | 0x20), upper = static_cast<char>(lower - 'a' + 'A');
    pattern += '[';
    pattern += lower;
    pattern += upper;
    pattern += ']';
  }
  return pattern;
}

// Joins the patterns of one filter with spaces, the form both programs expect: "png" and "jpg"
// give "*.[pP][nN][gG] *.[jJ][pP][gG]".
std::string patterns(const FileFilter& filter) {
  std::string list;
  for (const std::string& ext : filter.extensions) {
    if (!list.empty()) list += ' ';
    list += any_case_pattern(ext);
  }
  return list;
}

// The result is absolute and ends with a slash. The slash makes the dialog open inside the folder
// rather than select it in its parent, and lets save_file append a name directly: "/home/u" and
// "a.pdf" give "/home/u/a.pdf".
std::string folder_text(const Path& folder) {
  std::string text = std::filesystem::absolute(folder).native();
  if (!text.ends_with('/')) text += '/';
  return text;
}

// One dialog program; the two implementations differ only in their arguments.
class DialogProgram : public FileDialogs {
 public:
  DialogProgram(Path program, ParentWindow parent) : program_(std::move(program)), parent_(parent) {}

 protected:
  // Under a locale that is not UTF-8 the programs refuse every text beyond ASCII, so they run
  // with a UTF-8 one.
  std::expected<CapturedRun, std::string> run(const std::vector<std::string>& args) const {
    std::vector<std::string> environment;
    if (std::optional<std::string> locale = utf8_locale_entry()) environment.push_back(std::move(*locale));
    // The empty limits set no time limit, since a dialog may stay open as long as the user likes;
    // the call returns only when the program has ended.
    auto run = run_and_capture(program_, args, {}, std::move(environment));
    if (!run) return std::unexpected(failure_text(run.error()));
    return run;
  }

  // The common reading of a file or folder dialog: 0 = chosen, 1 = cancelled.
  DialogResult<std::vector<Path>> chosen_paths(const std::vector<std::string>& args) const {
    auto r = run(args);
    if (!r) return std::unexpected(r.error());
    // Cancelling is a successful result without a value, not an error. DialogsWithFallback depends
    // on this: an error would make it ask the same question a second time.
    if (r->exited && r->exit_code == 1) return std::nullopt;
    if (!r->exited || r->exit_code != 0) return std::unexpected(failure_text(ended_text(*r)));
    std::vector<Path> paths = split_paths(r->out);
    // Success without any output also counts as cancelled. A list that is returned thus holds at
    // least one path, which one_path needs for front().
    if (paths.empty()) return std::nullopt;
    return paths;
  }

  // The result has two layers: the first test is for an error, the second for a cancelled dialog,
  // and the double dereference then reaches the list. Only its first path is used.
  DialogResult<Path> one_path(const std::vector<std::string>& args) const {
    auto paths = chosen_paths(args);
    if (!paths) return std::unexpected(paths.error());
    if (!*paths) return std::nullopt;
    return std::move((**paths).front());
  }

  // Must be called only when parent_ holds a value; both base methods test that first.
  std::string parent_argument() const { return fmt::format("--attach={}", *parent_); }

  // Run as given, without a PATH search, so the caller has to resolve the name beforehand.
  Path program_;
  ParentWindow parent_;
};

// Builds zenity's arguments. File dialogs are read by exit status and printed paths, the question
// box by its printed label, because zenity ends with status 1 both for an extra button and for
// closing the window.
class ZenityDialogs final : public DialogProgram {
 public:
  using DialogProgram::DialogProgram;

  DialogResult<std::vector<Path>> open_files(const OpenFilesRequest& request) override {
    std::vector<std::string> args = base("--file-selection", {});
    if (request.multiple) {
      args.push_back("--multiple");
      // Zenity's own separator is "|", which split_paths does not recognise.
      args.push_back("--separator=\n");
    }
    if (request.start_folder) args.push_back("--filename=" + folder_text(*request.start_folder));
    add_filters(args, request.filters);
    return chosen_paths(args);
  }

  DialogResult<Path> save_file(const SaveFileRequest& request) override {
    std::vector<std::string> args = base("--file-selection", {});
    args.push_back("--save");
    if (request.confirm_overwrite) args.push_back("--confirm-overwrite");
    // The folder text already ends with a slash, so the name follows directly. With neither a
    // folder nor a name the option is left out altogether.
    std::string preset = request.start_folder ? folder_text(*request.start_folder) : std::string();
    preset += request.suggested_name;
    if (!preset.empty()) args.push_back("--filename=" + preset);
    add_filters(args, request.filters);
    return one_path(args);
  }

  DialogResult<Path> choose_folder(const FolderRequest& request) override {
    std::vector<std::string> args = base("--file-selection", request.title);
    args.push_back("--directory");
    if (request.start_folder) args.push_back("--filename=" + folder_text(*request.start_folder));
    return one_path(args);
  }

  std::expected<MessageAnswer, std::string> message_box(const MessageRequest& request) override {
    const char* icon = request.icon == MessageIcon::Error ? "dialog-error" : "dialog-warning";
    if (request.buttons == MessageButtons::Ok) {
      std::vector<std::string> args =
          base(request.icon == MessageIcon::Error ? "--error" : "--warning", request.title);
      args.push_back("--text=" + request.text);
      // Without this, zenity would read "<" and "&" in the text, for instance in a file name, as
      // markup.
      args.push_back("--no-markup");
      auto r = run(args);
      if (!r) return std::unexpected(r.error());
      // Status 0 is the button and 1 is closing the box; anything above, or a signal, means that
      // the box failed.
      if (!r->exited || r->exit_code > 1) return std::unexpected(failure_text(ended_text(*r)));
      return r->exit_code == 0 ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
    // Only labelled buttons, so the answer is the printed label and closing the box prints
    // nothing: Escape can never count as No.
    const std::string yes = tr("Yes", "Ja"), no = tr("No", "Nein"), cancel = tr("Cancel", "Abbrechen");
    std::vector<std::string> args = base("--question", request.title);
    args.push_back("--text=" + request.text);
    args.push_back("--no-markup");
    args.push_back(fmt::format("--icon-name={}", icon));
    // Removes zenity's standard buttons, so that only the extra ones below remain.
    args.push_back("--switch");
    args.push_back("--extra-button=" + yes);
    args.push_back("--extra-button=" + no);
    if (request.buttons == MessageButtons::YesNoCancel) args.push_back("--extra-button=" + cancel);
    auto r = run(args);
    if (!r) return std::unexpected(r.error());
    if (!r->exited || r->exit_code > 1) return std::unexpected(failure_text(ended_text(*r)));
    std::string_view answer = r->out;
    // The label is printed with a line break after it, which has to go before the comparison. The
    // strings compared are the same ones the buttons were made from, so the interface language
    // does not matter.
    if (answer.ends_with('\n')) answer.remove_suffix(1);
    if (answer == yes) return MessageAnswer::Yes;
    if (answer == no) return MessageAnswer::No;
    // Reached by the Cancel label, by empty output and by any unexpected text, so an unclear
    // answer never counts as Yes or No. A box with only Yes and No can therefore return Cancel as
    // well.
    return MessageAnswer::Cancel;
  }

 private:
  // Begins the argument list with the option that selects the dialog. The box is made modal only
  // together with a parent window, since there is nothing to block without one.
  std::vector<std::string> base(const char* kind, const std::string& title) const {
    std::vector<std::string> args = {kind};
    if (!title.empty()) args.push_back("--title=" + title);
    if (parent_) {
      args.push_back(parent_argument());
      args.push_back("--modal");
    }
    return args;
  }

  // Adds one option per filter, in the order given, such as "--file-filter=PDF | *.[pP][dD][fF]".
  static void add_filters(std::vector<std::string>& args, const std::vector<FileFilter>& filters) {
    for (const FileFilter& f : filters) args.push_back(fmt::format("--file-filter={} | {}", f.name, patterns(f)));
  }
};

// Builds kdialog's arguments. Its file dialogs take the start folder and the filter as positional
// values after "--", and its message boxes answer through the exit status alone.
class KdialogDialogs final : public DialogProgram {
 public:
  using DialogProgram::DialogProgram;

  DialogResult<std::vector<Path>> open_files(const OpenFilesRequest& request) override {
    std::vector<std::string> args = base({});
    if (request.multiple) {
      args.push_back("--multiple");
      // Prints each path on its own line, as split_paths needs; otherwise kdialog puts them all on
      // one line.
      args.push_back("--separate-output");
    }
    args.push_back("--getopenfilename");
    args.push_back("--");
    // An empty entry is passed when there is no folder, because the filter has to stay the second
    // positional value.
    args.push_back(request.start_folder ? folder_text(*request.start_folder) : std::string());
    args.push_back(filter_text(request.filters));
    return chosen_paths(args);
  }

  DialogResult<Path> save_file(const SaveFileRequest& request) override {
    std::vector<std::string> args = base({});
    args.push_back("--getsavefilename");
    args.push_back("--");
    std::string preset = request.start_folder ? folder_text(*request.start_folder) : std::string();
    // An empty preset leaves the bare name, and without a name the folder alone is passed.
    args.push_back(preset + request.suggested_name);
    args.push_back(filter_text(request.filters));
    return one_path(args);
  }

  DialogResult<Path> choose_folder(const FolderRequest& request) override {
    std::vector<std::string> args = base(request.title);
    args.push_back("--getexistingdirectory");
    args.push_back("--");
    args.push_back(request.start_folder ? folder_text(*request.start_folder) : std::string());
    return one_path(args);
  }

  std::expected<MessageAnswer, std::string> message_box(const MessageRequest& request) override {
    std::vector<std::string> args = base(request.title);
    // The text is part of the option's own entry, so a message that starts with a dash stays a
    // message.
    switch (request.buttons) {
      case MessageButtons::Ok:
        args.push_back((request.icon == MessageIcon::Error ? "--error=" : "--sorry=") + request.text);
        break;
      case MessageButtons::YesNo: args.push_back("--warningyesno=" + request.text); break;
      case MessageButtons::YesNoCancel: args.push_back("--warningyesnocancel=" + request.text); break;
    }
    auto r = run(args);
    if (!r) return std::unexpected(r.error());
    // Up to 2 is an answer here, one more than for zenity, because kdialog reports Yes, No and
    // Cancel as 0, 1 and 2.
    if (!r->exited || r->exit_code > 2) return std::unexpected(failure_text(ended_text(*r)));
    // Closing the box counts as Ok too, unlike in the zenity version, which returns Cancel for it.
    if (request.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (r->exit_code == 0) return MessageAnswer::Yes;
    // A Yes/No box answers 1 for No and for closing it; with Cancel offered, closing is 2.
    if (r->exit_code == 1) return MessageAnswer::No;
    return MessageAnswer::Cancel;
  }

 private:
  // Holds only the options common to all dialogs; the caller appends the one that selects the
  // dialog, together with its values.
  std::vector<std::string> base(const std::string& title) const {
    std::vector<std::string> args;
    if (!title.empty()) args.push_back("--title=" + title);
    if (parent_) args.push_back(parent_argument());
    return args;
  }

  // "pattern pattern|name" lines.
  static std::string filter_text(const std::vector<FileFilter>& filters) {
    // The line break goes between filters only, so no empty filter appears at either end. One
    // filter gives "*.[pP][dD][fF]|PDF"; the pattern comes first, the reverse of zenity's order.
    std::string text;
    for (const FileFilter& f : filters) {
      if (!text.empty()) text += '\n';
      text += patterns(f) + "|" + f.name;
    }
    return text;
  }
};

// The dialogs of a program, and where it cannot show one (it does not start, or ends with an
// error instead of an answer) the same question asked with the fallback.
class DialogsWithFallback final : public FileDialogs {
 public:
  // Takes ownership of both; neither may be null, since ask calls through them without a test.
  DialogsWithFallback(std::unique_ptr<FileDialogs> program, std::unique_ptr<FileDialogs> fallback)
      : program_(std::move(program)), fallback_(std::move(fallback)) {}

  DialogResult<std::vector<Path>> open_files(const OpenFilesRequest& request) override {
    return ask(&FileDialogs::open_files, request);
  }
  DialogResult<Path> save_file(const SaveFileRequest& request) override { return ask(&FileDialogs::save_file, request); }
  DialogResult<Path> choose_folder(const FolderRequest& request) override {
    return ask(&FileDialogs::choose_folder, request);
  }
  std::expected<MessageAnswer, std::string> message_box(const MessageRequest& request) override {
    return ask(&FileDialogs::message_box, request);
  }

 private:
  // The member pointer names one of the virtual dialog methods, and the call through it still
  // reaches the override of the object. This keeps the rule for falling back in one place for all
  // four dialogs.
  template <class Result, class Request>
  Result ask(Result (FileDialogs::*dialog)(const Request&), const Request& request) {
    Result answer = (*program_.*dialog)(request);
    // A cancelled dialog holds a value at this level and is returned as it is; only an error leads
    // to the fallback, whose own answer or error is then final.
    if (answer) return answer;
    return (*fallback_.*dialog)(request);
  }

  std::unique_ptr<FileDialogs> program_;
  std::unique_ptr<FileDialogs> fallback_;
};

// Either variable is enough, for X11 or Wayland. It tells only that a display is named, not that
// it can be reached; a program that fails on it ends with an error and is handled by the fallback.
bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace

std::string no_dialog_available_text() {
  return tr("No dialog program is available. Please install zenity or kdialog.",
            "Es ist kein Dialogprogramm verfügbar. Bitte installieren Sie zenity oder kdialog.");
}

// Fails with an error rather than an empty result, so the caller can tell a missing dialog program
// from a user who cancelled.
DialogResult<std::vector<Path>> UnavailableDialogs::open_files(const OpenFilesRequest&) {
  return std::unexpected(no_dialog_available_text());
}
DialogResult<Path> UnavailableDialogs::save_file(const SaveFileRequest&) {
  return std::unexpected(no_dialog_available_text());
}
DialogResult<Path> UnavailableDialogs::choose_folder(const FolderRequest&) {
  return std::unexpected(no_dialog_available_text());
}
std::expected<MessageAnswer, std::string> UnavailableDialogs::message_box(const MessageRequest&) {
  return std::unexpected(no_dialog_available_text());
}

std::unique_ptr<FileDialogs> make_zenity_dialogs(Path program, ParentWindow parent) {
  return std::make_unique<ZenityDialogs>(std::move(program), parent);
}

std::unique_ptr<FileDialogs> make_kdialog_dialogs(Path program, ParentWindow parent) {
  return std::make_unique<KdialogDialogs>(std::move(program), parent);
}

// Chooses in this order: an installed program backed by the fallback, the program alone, the
// fallback alone, and last the object that only reports errors. The result is never null, so
// callers need no test.
std::unique_ptr<FileDialogs> make_system_dialogs(ParentWindow parent, std::unique_ptr<FileDialogs> fallback) {
  std::unique_ptr<FileDialogs> program;
  // Without a display neither program is searched for, as it could not open a window.
  if (display_available()) {
    const char* path = std::getenv("PATH");
    std::string_view search = path ? path : "";
    // Zenity is preferred when both are installed; kdialog is looked up only when zenity is not
    // found.
    if (auto zenity = find_program("zenity", search)) program = make_zenity_dialogs(*zenity, parent);
    else if (auto kdialog = find_program("kdialog", search)) program = make_kdialog_dialogs(*kdialog, parent);
  }
  if (program && fallback) return std::make_unique<DialogsWithFallback>(std::move(program), std::move(fallback));
  if (program) return program;
  if (fallback) return fallback;
  return std::make_unique<UnavailableDialogs>();
}

}  // namespace qv
