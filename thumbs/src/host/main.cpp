// quillvane-thumbnailer -s SIZE INPUT OUTPUT.png
//
// Loads libquillvane_thumbs.so from its own folder and asks it for the thumbnail of INPUT the
// way a desktop shell does: DllGetClassObject, CreateInstance, Initialize with a stream over
// the file, GetThumbnail. Writes the bitmap as a PNG. Exits with 1 and one line on stderr
// when anything fails. A page can keep PDFium busy for good or make it ask for gigabytes, so
// the host limits itself: after THUMBNAIL_CPU_SECONDS of processor time, or when memory beyond
// THUMBNAIL_MEMORY_HEADROOM is asked for, it fails the same way and leaves no output file.
#include "file_stream.hpp"
#include "host_language.hpp"
#include "png_output.hpp"
#include "quillvane_thumbs.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

using qv::thumbnailer::tr;

namespace {

constexpr const char* kLibraryName = "libquillvane_thumbs.so";

constexpr rlim_t THUMBNAIL_CPU_SECONDS = 10;
constexpr std::uint64_t THUMBNAIL_MEMORY_HEADROOM = std::uint64_t{1} << 30;

// The output file and the message for running out of time, ready before the limit is set: the
// signal handler may only make async-signal-safe calls.
const char* g_output = nullptr;
std::string g_time_message;

extern "C" void on_cpu_limit(int) {
  if (g_output) unlink(g_output);
  [[maybe_unused]] const ssize_t n = write(2, g_time_message.data(), g_time_message.size());
  _exit(1);
}

// The processor-time limit (SIGXCPU at the soft limit ends the host through on_cpu_limit; the
// hard one, two seconds later, kills it) and the address-space limit: what the host uses now
// plus the headroom, so an allocation beyond fails inside the library, which then fails the
// thumbnail. False when a limit cannot be set.
bool limit_resources() {
  struct sigaction action {};
  action.sa_handler = on_cpu_limit;
  sigemptyset(&action.sa_mask);
  const rlimit cpu{THUMBNAIL_CPU_SECONDS, THUMBNAIL_CPU_SECONDS + 2};
  if (sigaction(SIGXCPU, &action, nullptr) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0) return false;
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (!statm) return false;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  const rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + THUMBNAIL_MEMORY_HEADROOM;
  const rlimit memory{size, size};
  return read && setrlimit(RLIMIT_AS, &memory) == 0;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "quillvane-thumbnailer: %s\n", message.c_str());
  return 1;
}

// One interface reference, released when it goes.
template <class Interface>
class Ref {
public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  // The pointer is still null when creation stopped before this reference was filled.
  ~Ref() {
    if (p_) p_->lpVtbl->Release(p_);
  }
  Interface* get() const { return p_; }
  // Gives a callee the place to store its pointer. A pointer already held would be overwritten
  // without a Release, so use it once per Ref.
  void** out() { return reinterpret_cast<void**>(&p_); }
  Interface* operator->() const { return p_; }

private:
  Interface* p_ = nullptr;
};

std::optional<uint32_t> parse_size(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the parse to end at the end of the text rejects trailing characters: "256" gives
  // 256, while "256px" stops at the p and gives nothing. "-5" and "4294967296" fail in from_chars
  // itself, as the type is unsigned and 32 bits wide.
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// The folder of this program's file, links resolved.
std::optional<std::string> own_folder() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error and adds no terminator, so a completely filled
  // buffer is treated as a cut path and refused.
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::nullopt;
  // "/opt/app/tool" gives "/opt/app". A program directly in the root gives an empty string, which
  // still works once main adds "/" and the library name.
  return path.substr(0, slash);
}

} // namespace

int main(int argc, char** argv) {
  const std::optional<uint32_t> size =
      argc == 5 && std::string_view(argv[1]) == "-s" ? parse_size(argv[2]) : std::nullopt;
  if (!size) {
    return fail(tr("usage: quillvane-thumbnailer -s SIZE INPUT OUTPUT.png (SIZE a whole number above 0)",
                   "Aufruf: quillvane-thumbnailer -s GRÖSSE EINGABE AUSGABE.png (GRÖSSE eine ganze Zahl über 0)"));
  }
  const std::string input = argv[3];
  const std::string output = argv[4];
  g_output = argv[4];
  g_time_message = "quillvane-thumbnailer: " + input + ": " +
                   tr("no thumbnail could be made in time", "keine Vorschau in der erlaubten Zeit möglich") + "\n";

  const std::optional<std::string> folder = own_folder();
  if (!folder) {
    return fail(tr("the program's own folder cannot be found", "der Ordner des Programms ist nicht zu finden"));
  }
  const std::string library_path = *folder + "/" + kLibraryName;
  if (!limit_resources()) {
    return fail(tr("the limits for making a thumbnail could not be set: ",
                   "die Grenzen für das Erstellen einer Vorschau ließen sich nicht setzen: ") + std::strerror(errno));
  }
  // Kept loaded until the process ends, as a shell keeps it.
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    return fail(tr("the thumbnail library could not be loaded: ",
                   "die Vorschaubibliothek konnte nicht geladen werden: ") + dlerror());
  }
  auto get_class_object = reinterpret_cast<PFN_DllGetClassObject>(dlsym(library, "DllGetClassObject"));
  auto delete_bitmap = reinterpret_cast<PFN_DeleteDibSection>(dlsym(library, "DeleteDibSection"));
  if (!get_class_object || !delete_bitmap) {
    return fail(tr("the thumbnail library lacks its entry points: ",
                   "der Vorschaubibliothek fehlen ihre Einsprungpunkte: ") + library_path);
  }

  Ref<IClassFactory> factory;
  Ref<IUnknown> provider;
  Ref<IInitializeWithStream> initializer;
  Ref<IThumbnailProvider> thumbnails;
  if (FAILED(get_class_object(&THUMBNAIL_PROVIDER_CLSID, &IID_IClassFactory, factory.out())) ||
      FAILED(factory->lpVtbl->CreateInstance(factory.get(), nullptr, &IID_IUnknown, provider.out())) ||
      FAILED(provider->lpVtbl->QueryInterface(provider.get(), &IID_IInitializeWithStream, initializer.out())) ||
      FAILED(provider->lpVtbl->QueryInterface(provider.get(), &IID_IThumbnailProvider, thumbnails.out()))) {
    return fail(tr("the thumbnail provider could not be created", "der Vorschaudienst konnte nicht erstellt werden"));
  }

  {
    auto stream = qv::thumbnailer::open_file_stream(input);
    if (!stream) return fail(tr("cannot read ", "nicht lesbar: ") + input + ": " + stream.error());
    const HRESULT hr = initializer->lpVtbl->Initialize(initializer.get(), *stream, 0);
    (*stream)->lpVtbl->Release(*stream);
    if (FAILED(hr)) {
      return fail(input + ": " + tr("the file is empty, unreadable or larger than 256 MiB",
                                    "die Datei ist leer, nicht lesbar oder größer als 256 MiB"));
    }
  }

  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  if (FAILED(thumbnails->lpVtbl->GetThumbnail(thumbnails.get(), *size, &bitmap, &alpha)) || !bitmap) {
    return fail(input + ": " + tr("no thumbnail could be made (a damaged or password-protected PDF, "
                                  "or no libpdfium.so beside the thumbnail library)",
                                  "keine Vorschau möglich (beschädigte oder kennwortgeschützte PDF-Datei, "
                                  "oder keine libpdfium.so neben der Vorschaubibliothek)"));
  }
  const auto written = qv::thumbnailer::write_png(*bitmap, output);
  delete_bitmap(bitmap);
  if (!written) return fail(tr("cannot write ", "nicht schreibbar: ") + output + ": " + written.error());
  return 0;
}
