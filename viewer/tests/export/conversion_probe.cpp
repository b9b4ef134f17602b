// Test program: one Word conversion, as the viewer runs it, for a test to kill part-way.
//   conversion_probe <temporary folder> <search path for soffice> [<Word file>]
// The conversion's outcome is ignored; the program ends when the conversion has.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/word_conversion.hpp"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  qv::ConversionSettings settings = qv::default_conversion_settings();
  settings.temp_folder = argv[1];
  settings.search_path = argv[2];
  settings.soffice_fallback.clear();
  qv::ConversionJob job{"Bericht.docx", {'P', 'K', 3, 4}};
  if (argc == 4) {
    std::ifstream in(argv[3], std::ios::binary);
    job.bytes.assign(std::istreambuf_iterator<char>(in), {});
    job.name = std::filesystem::path(argv[3]).filename().string();
  }
  qv::convert_word_job(std::move(job), settings);
  return 0;
}
