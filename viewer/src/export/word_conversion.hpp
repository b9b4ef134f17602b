#pragma once
// Word documents to PDF. Each conversion runs on a thread of its own, in a private work folder
// below the user's temporary folder, and reports with exactly one ConversionDone message unless
// it is stopped first (the program ending): then its converter is killed, its work folder
// removed, and it reports nothing. Microsoft Word cannot run here, so its stage always reports Unavailable (the script
// it would run is still written); LibreOffice, started headless with a profile of its own,
// does the converting. Nothing here touches the App: the caller counts running conversions.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/worker_threads.hpp"
#include "pdf/bytes.hpp"

namespace qv {

// What a conversion thread receives and owns.
struct ConversionJob {
  std::string name;  // the Word file's name as loaded, with its extension
  Bytes bytes;       // its contents
};

// Where a conversion looks for things and how long a converter may run.
struct ConversionSettings {
  std::filesystem::path temp_folder;     // the work folders go below it; absolute
  std::string search_path;               // PATH value searched for soffice
  std::filesystem::path soffice_fallback;  // tried when the search path has none
  std::chrono::milliseconds time_limit{std::chrono::seconds(180)};
};

// $TMPDIR (when absolute) else /tmp, $PATH, LibreOffice's own program folder, 180 s.
ConversionSettings default_conversion_settings();

// How one converter stage ended.
struct StageOutcome {
  enum Kind { Converted, Unavailable, NoOutput, Details };
  Kind kind = Unavailable;
  Bytes pdf;            // Converted
  std::string details;  // Details: the error output, the time-out text or the system's message

  static StageOutcome converted(Bytes pdf) { return {Converted, std::move(pdf), {}}; }
  static StageOutcome unavailable() { return {Unavailable, {}, {}}; }
  static StageOutcome no_output() { return {NoOutput, {}, {}}; }
  static StageOutcome with_details(std::string text) { return {Details, {}, std::move(text)}; }
};

// A program, its arguments and what it gets in its environment besides what it inherits.
struct ConverterCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::string> environment;  // "NAME=value"
};

struct ConverterExit {
  std::uint32_t code = 0;
  std::string error_output;  // standard error as UTF-8, trimmed; empty when it was not UTF-8
};

// The PDF's name for the interface: `name` before its last "." (all of it without one) + ".pdf".
std::string conversion_result_name(std::string_view name);

// The input file's name in the work folder: each of \ / : * ? " < > | becomes "_".
std::string work_input_name(std::string_view name);

// The converters' output file for an input file name: its stem + ".pdf" ("doc.pdf" without a stem).
std::string work_output_name(std::string_view input_name);

// LibreOffice's -env:UserInstallation value for a profile folder: "file://" and the absolute
// path with every byte outside A–Z a–z 0–9 - . _ ~ / percent-encoded.
std::string profile_url(const std::filesystem::path& profile_folder);

// The text shown when no stage converted.
std::string conversion_error_text(const StageOutcome& word, const StageOutcome& office);

// Runs one converter to its end, its time limit or a stop request (which kills it). The error
// is absent when the program did not start or was stopped, else the time-out text.
std::expected<ConverterExit, std::optional<std::string>> run_converter_process(
    const ConverterCommand& command, std::chrono::milliseconds time_limit = std::chrono::seconds(180),
    std::stop_token stop = {});

// The thread body: converts and posts exactly one ConversionDone, unless `stop` was requested
// before it finished. The work folder is gone when it returns (unless removing it failed).
void convert_word_job(ConversionJob job, const ConversionSettings& settings = default_conversion_settings(),
                      std::stop_token stop = {});

// Removes the work folders that conversions of earlier runs of this program left in
// `temp_folder` when they were killed: folders (not links) named as work folders, owned by this
// user, whose program is gone. A folder whose process id is still alive, or is this program's
// own, stays.
void remove_stale_work_folders(const std::filesystem::path& temp_folder);

// Starts convert_word_job on a thread of `workers`, which stop it when they end.
void spawn_conversion_job(WorkerThreads& workers, std::string name, Bytes bytes,
                          ConversionSettings settings = default_conversion_settings());

}  // namespace qv
