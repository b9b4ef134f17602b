/*
 * Builds small PDFs as text, runs child programs, and supplies the hand-made COM objects through
 * which the tests drive a thumbnail provider. The PDF helpers pass object bodies to build_pdf,
 * which numbers them by position and works out the offsets; encryption goes through a temporary
 * folder and an outside program. TestStream and CountedObject are C-style interfaces whose
 * callbacks cast the interface pointer back to the object; their counts are only recorded, and
 * reaching zero frees nothing. Provider holds two references to one object and gives both back in
 * release. A set-up step that fails throws instead of recording a test failure.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace qv::thumbs::test {
namespace {

// to_chars writes the shortest text that reads back as the same double and ignores the locale, so
// 0.5 is always "0.5" with a point, as PDF syntax needs. 595.0 becomes "595". The 64 characters
// are more than any double takes in this form.
std::string number(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// A cross-reference entry must be exactly 20 bytes, because readers find entry n by multiplying.
// Ten digits, a space, five digits, a space, "n", a space and the newline add up to that; the
// space before the newline is part of the count.
std::string offset_entry(size_t offset) {
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
  return line;
}

} // namespace

Bytes build_pdf(const std::vector<std::string>& objects) {
  // The second line is a comment of bytes above 127, which marks the file as binary. The two lines
  // take 9 + 6 bytes, so object 1 starts at offset 15.
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the first digit of "1 0
    // obj".
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // The table has one entry more than there are objects, since entry 0 is the head of the free
  // list. Four objects give "0 5" here and /Size 5 in the trailer.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) out += offset_entry(offset);
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return Bytes(out.begin(), out.end());
}

// /Length counts the data alone. The newline before endstream is a separator and stays out of the
// count.
std::string stream_object(const std::string& dictionary_entries, const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " " + dictionary_entries + " >>\nstream\n" +
         data + "\nendstream";
}

// The references inside the bodies are fixed numbers that rely on the order of this list: 2 is the
// page tree, 3 the page, 4 its content. Adding or moving a body means renumbering them.
Bytes page_pdf(double width, double height, const std::string& content,
               const std::string& page_entries) {
  return build_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width) + " " + number(height) +
          "] /Contents 4 0 R " + page_entries + " >>",
      stream_object("", content),
  });
}

// Object 5 is field and annotation in one, so it is listed under both /Fields and /Annots. The
// page's own content is empty, so black pixels can only come from the field. The appearance's 200
// x 200 box has the size of the 100..300 rectangle and is therefore drawn unscaled.
Bytes form_pdf() {
  return build_pdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Annots [5 0 R] >>",
      stream_object("", ""),
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /F 4 /P 3 0 R "
      "/Rect [100 100 300 300] /AP << /N 6 0 R >> >>",
      stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "0 0 0 rg 0 0 200 200 re f"),
  });
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // The stream-buffer iterators take the raw bytes; formatted reading would skip whitespace.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A failed open needs no test of its own: writing to a stream in a failed state does nothing,
  // and the check below catches both cases.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and the path is
  // stored only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-thumbs-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The child's environment is extra_env followed by the inherited entries it doesn't override. Its
// error output goes to a file in a temporary folder and is read after the child has ended, before
// the folder is removed on return.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extra_env,
                          const std::filesystem::path& cwd) {
  TempDir dir;
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The name keeps its "=", so a setting PATH=/x replaces PATH=/bin but leaves PATHEXT=1 alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    const bool replaced = std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& x) {
      return x.compare(0, name.size(), name) == 0;
    });
    if (!replaced) env_text.push_back(entry);
  }
  // The pointers are gathered only once env_text is complete, because growing the vector moves its
  // strings and would leave earlier pointers dangling. The list must end in a null pointer, as
  // must args.
  std::vector<char*> env;
  for (std::string& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  const std::string error_file = (dir.path() / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // With a file instead of a pipe the child can't block on a full buffer while this process waits
  // for it to end.
  posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, with 0 for success.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  // A signal arriving in this process can interrupt the wait; only that case is tried again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ProgramResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes error = read_file(error_file);
  result.error_output.assign(error.begin(), error.end());
  return result;
}

Bytes encrypt_aes256(const Bytes& pdf) {
  TempDir dir;
  write_file(dir.path() / "in.pdf", pdf);
  const ProgramResult result =
      run_program({"qpdf", "--encrypt", "u", "o", "256", "--", (dir.path() / "in.pdf").string(),
                   (dir.path() / "out.pdf").string()});
  // Every status other than 0 is an error here, so a caller never gets a file from a run that
  // reported trouble.
  if (result.exit_status != 0) throw std::runtime_error("qpdf failed: " + result.error_output);
  return read_file(dir.path() / "out.pdf");
}

// ---- TestStream ----

const IStreamVtbl TestStream::table = {
    query_interface, add_ref, release, read, write, seek,
    [](IStream*, ULARGE_INTEGER) -> HRESULT { return E_NOTIMPL; },
    [](IStream*, IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) -> HRESULT {
      return E_NOTIMPL;
    },
    [](IStream*, DWORD) -> HRESULT { return E_NOTIMPL; },
    [](IStream*) -> HRESULT { return E_NOTIMPL; },
    [](IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD) -> HRESULT { return E_NOTIMPL; },
    [](IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD) -> HRESULT { return E_NOTIMPL; },
    stat,
    [](IStream*, IStream**) -> HRESULT { return E_NOTIMPL; },
};

TestStream::TestStream(Bytes data) : iface_{&table}, data_(std::move(data)) {}

TestStream* TestStream::self(IStream* s) {
  return reinterpret_cast<TestStream*>(s); // the interface is the first member
}

HRESULT TestStream::query_interface(IStream* s, REFIID riid, void** ppv) {
  // The out pointer is cleared before the interface is checked, so a refused request leaves null
  // in it. A granted one adds a reference that the caller has to release.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGUID(riid, &IID_IUnknown) && !IsEqualGUID(riid, &IID_IStream) &&
      !IsEqualGUID(riid, &IID_ISequentialStream)) {
    return E_NOINTERFACE;
  }
  add_ref(s);
  *ppv = s;
  return S_OK;
}

ULONG TestStream::add_ref(IStream* s) { return static_cast<ULONG>(++self(s)->count_); }
// Owned by the test: the count only shows whether references were given back.
ULONG TestStream::release(IStream* s) { return static_cast<ULONG>(--self(s)->count_); }

// The stream first serves the read itself: it copies the bytes, moves the position and forms its
// answer. A hook then runs on the filled buffer and replaces only the answer. A hook that reports
// fewer bytes doesn't move the position back.
HRESULT TestStream::read(IStream* s, void* buffer, ULONG size, ULONG* read_out) {
  TestStream* t = self(s);
  ++t->reads_;
  const size_t left = t->data_.size() - t->position_;
  const ULONG n = static_cast<ULONG>(std::min<size_t>(left, size));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n > 0) std::memcpy(buffer, t->data_.data() + t->position_, n);
  t->position_ += n;
  // S_FALSE means fewer bytes than asked. Reading exactly the last 10 bytes gives S_OK; the next
  // read gives S_FALSE with 0.
  ReadAnswer answer{n == size ? S_OK : S_FALSE, n};
  if (t->hook_) answer = t->hook_(buffer, size);
  if (read_out) *read_out = answer.read;
  return answer.hr;
}

HRESULT TestStream::stat(IStream* s, STATSTG* out, DWORD) {
  const TestStream* t = self(s);
  // The size told is independent of the real data, so a test can make the stream tell too much or
  // too little.
  if (!t->told_size_) return E_NOTIMPL;
  *out = STATSTG{};
  out->cbSize.QuadPart = *t->told_size_;
  return S_OK;
}

HRESULT TestStream::write(IStream* s, const void* buffer, ULONG size, ULONG* written) {
  TestStream* t = self(s);
  // Writing overwrites from the position on and grows the data only past its end: 5 bytes at
  // position 8 of 10 make it 13.
  if (t->position_ + size > t->data_.size()) t->data_.resize(t->position_ + size);
  std::memcpy(t->data_.data() + t->position_, buffer, size);
  t->position_ += size;
  if (written) *written = size;
  return S_OK;
}

HRESULT TestStream::seek(IStream* s, LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  TestStream* t = self(s);
  // Any origin other than the first two counts from the end: with 100 bytes, a move of -10 from
  // there gives 90. A result below zero is refused and the position stays as it was.
  const int64_t base = origin == STREAM_SEEK_SET ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(t->position_)
                                                   : static_cast<int64_t>(t->data_.size());
  const int64_t at = base + move.QuadPart;
  if (at < 0) return STG_E_INVALIDFUNCTION;
  t->position_ = static_cast<size_t>(at);
  if (position) position->QuadPart = static_cast<uint64_t>(at);
  return S_OK;
}

// ---- CountedObject ----

const IUnknownVtbl CountedObject::table = {
    [](IUnknown* self, REFIID riid, void** ppv) -> HRESULT {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      if (!IsEqualGUID(riid, &IID_IUnknown)) return E_NOINTERFACE;
      self->lpVtbl->AddRef(self);
      *ppv = self;
      return S_OK;
    },
    [](IUnknown* self) -> ULONG {
      // The cast holds because iface_ is the first member, so both have the same address.
      return static_cast<ULONG>(++reinterpret_cast<CountedObject*>(self)->count_);
    },
    [](IUnknown* self) -> ULONG {
      return static_cast<ULONG>(--reinterpret_cast<CountedObject*>(self)->count_);
    },
};

CountedObject::CountedObject() : iface_{&table} {}

// ---- Provider ----

Provider::Provider(PFN_DllGetClassObject get_class_object) {
  IClassFactory* factory = nullptr;
  if (FAILED(get_class_object(&THUMBNAIL_PROVIDER_CLSID, &IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)))) {
    throw std::runtime_error("no class factory");
  }
  const HRESULT made = factory->lpVtbl->CreateInstance(factory, nullptr, &IID_IInitializeWithStream,
                                                       reinterpret_cast<void**>(&initializer_));
  // The factory is released before the result is checked, so it is given back whether or not a
  // provider was made.
  factory->lpVtbl->Release(factory);
  if (FAILED(made)) throw std::runtime_error("no provider");
  // This second interface belongs to the same object and adds a second reference, so the object
  // lives until both are released.
  if (FAILED(initializer_->lpVtbl->QueryInterface(initializer_, &IID_IThumbnailProvider,
                                                  reinterpret_cast<void**>(&thumbnails_)))) {
    throw std::runtime_error("no IThumbnailProvider");
  }
}

Provider::~Provider() { release(); }

HRESULT Provider::initialize(const Bytes& pdf) {
  // The stream exists only for this call, so the provider must have read what it needs, and
  // dropped the stream, by the time Initialize returns.
  TestStream stream(pdf);
  return initializer_->lpVtbl->Initialize(initializer_, stream.iface(), 0);
}

HRESULT Provider::thumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) {
  return thumbnails_->lpVtbl->GetThumbnail(thumbnails_, cx, bitmap, alpha);
}

// The count reported is the one from the last Release: 1 after the first interface, then 0 if
// nobody else holds the object. The pointers are cleared so that the destructor's call does
// nothing after an explicit one. The other methods must not be called after this.
ULONG Provider::release() {
  ULONG left = 0;
  if (thumbnails_) left = thumbnails_->lpVtbl->Release(thumbnails_);
  if (initializer_) left = initializer_->lpVtbl->Release(initializer_);
  thumbnails_ = nullptr;
  initializer_ = nullptr;
  return left;
}

} // namespace qv::thumbs::test
