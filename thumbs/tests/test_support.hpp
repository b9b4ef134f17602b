// Helpers for the thumbnail tests: small PDFs written here, temporary folders, child
// processes, and an IStream whose reads the test scripts.
#pragma once

#include "quillvane_thumbs.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::thumbs::test {

using Bytes = std::vector<uint8_t>;

// A PDF whose objects are the given bodies, numbered from 1 (object 1 is the catalog), with a
// correct cross-reference table.
Bytes build_pdf(const std::vector<std::string>& objects);
// A stream object's body.
std::string stream_object(const std::string& dictionary_entries, const std::string& data);
// One page of the given size in points with the given content and extra page entries.
Bytes page_pdf(double width, double height, const std::string& content = "",
               const std::string& page_entries = "");
// An A4 page holding one text field whose appearance is a black square with its lower left
// corner at (100, 100) and sides of 200 pt.
Bytes form_pdf();

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

// A fresh folder (mode 0700), removed with everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

struct ProgramResult {
  int exit_status = -1; // -1 when it did not exit normally
  std::string error_output;
};

// Runs a program (looked up on PATH when it has no slash) and waits for it. extra_env holds
// NAME=value settings added to (or replacing those of) this process's environment; the
// program starts in cwd when one is given.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extra_env = {},
                          const std::filesystem::path& cwd = {});

// pdf protected with AES-256 (user password "u"), made by the qpdf command line.
Bytes encrypt_aes256(const Bytes& pdf);

// An IStream over bytes in memory. Read may be scripted: the hook gets the buffer, its size
// and the stream's own answer (bytes it would copy, HRESULT), and may change the answer.
class TestStream {
public:
  struct ReadAnswer {
    HRESULT hr;
    ULONG read;
  };
  using ReadHook = std::function<ReadAnswer(void* buffer, ULONG size)>;

  explicit TestStream(Bytes data = {});
  IStream* iface() { return &iface_; }
  // The references held besides the test's own.
  uint64_t extra_references() const { return count_.load() - 1; }
  void set_read_hook(ReadHook hook) { hook_ = std::move(hook); }
  // What Stat tells as the stream's size; without it Stat fails with E_NOTIMPL.
  void set_told_size(uint64_t size) { told_size_ = size; }
  int reads() const { return reads_; }
  Bytes& data() { return data_; }
  void rewind() { position_ = 0; }

private:
  static TestStream* self(IStream* s);
  static HRESULT query_interface(IStream* s, REFIID riid, void** ppv);
  static ULONG add_ref(IStream* s);
  static ULONG release(IStream* s);
  static HRESULT read(IStream* s, void* buffer, ULONG size, ULONG* read);
  static HRESULT write(IStream* s, const void* buffer, ULONG size, ULONG* written);
  static HRESULT seek(IStream* s, LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position);
  static HRESULT stat(IStream* s, STATSTG* out, DWORD flags);
  static const IStreamVtbl table;

  IStream iface_;
  std::atomic<uint64_t> count_{1};
  Bytes data_;
  size_t position_ = 0;
  ReadHook hook_;
  std::optional<uint64_t> told_size_;
  int reads_ = 0;
};

// A minimal object with its own count, to stand for an error object or an outer unknown.
class CountedObject {
public:
  CountedObject();
  IUnknown* iface() { return &iface_; }
  uint64_t count() const { return count_.load(); }

private:
  static const IUnknownVtbl table;
  IUnknown iface_;
  std::atomic<uint64_t> count_{1};
};

// A thumbnail provider made through the given DllGetClassObject, with its two interfaces.
class Provider {
public:
  explicit Provider(PFN_DllGetClassObject get_class_object);
  ~Provider();
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  IInitializeWithStream* initializer() const { return initializer_; }
  IThumbnailProvider* thumbnails() const { return thumbnails_; }
  // Initialize with a stream over bytes.
  HRESULT initialize(const Bytes& pdf);
  HRESULT thumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha);
  // Releases both interfaces; the count left (0 when the object is gone).
  ULONG release();

private:
  IInitializeWithStream* initializer_ = nullptr;
  IThumbnailProvider* thumbnails_ = nullptr;
};

} // namespace qv::thumbs::test
