/*
 * Wraps a file descriptor in a reference-counted IStream whose function table is filled with
 * static functions. open_file_stream vets the path and hands the open descriptor to a new object,
 * and from then on the last release closes it. Reads and seeks share the descriptor's single file
 * offset, so a read continues where the previous call left off. Writing and resizing are refused.
 */
#include "file_stream.hpp"

#include "host_language.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace qv::thumbnailer {
namespace {

class FileStream {
public:
  explicit FileStream(int fd) noexcept : iface_{&table}, fd_(fd) {}
  IStream* iface() noexcept { return &iface_; }

private:
  // Private, so the object can end only through release and has to be created with new.
  ~FileStream() { ::close(fd_); }

  // The class is standard-layout with the interface first: the pointers convert.
  static FileStream* self(IStream* stream) noexcept { return reinterpret_cast<FileStream*>(stream); }

  static HRESULT query_interface(IStream* stream, REFIID riid, void** ppv) noexcept {
    // Cleared before the checks, so a caller that ignores the failure code finds null and not a
    // stale pointer.
    if (ppv) *ppv = nullptr;
    if (!riid || !ppv) return E_POINTER;
    // One pointer serves all three interfaces, because IStream's table begins with
    // ISequentialStream's slots, and those begin with IUnknown's.
    if (!IsEqualGUID(riid, &IID_IUnknown) && !IsEqualGUID(riid, &IID_ISequentialStream) &&
        !IsEqualGUID(riid, &IID_IStream)) {
      return E_NOINTERFACE;
    }
    add_ref(stream);
    *ppv = stream;
    return S_OK;
  }
  static ULONG add_ref(IStream* stream) noexcept {
    return static_cast<ULONG>(self(stream)->count_.fetch_add(1) + 1);
  }
  static ULONG release(IStream* stream) noexcept {
    FileStream* s = self(stream);
    // Decides by the value fetch_sub returned, not by a second load: of two threads releasing at
    // once, exactly one sees 0 and deletes.
    const ULONG remaining = static_cast<ULONG>(s->count_.fetch_sub(1) - 1);
    if (remaining == 0) delete s;
    return remaining;
  }

  // S_OK when the buffer was filled, S_FALSE at the end of the file.
  static HRESULT read(IStream* stream, void* buffer, ULONG size, ULONG* read_out) noexcept {
    if (read_out) *read_out = 0;
    if (!buffer && size > 0) return E_POINTER;
    ULONG got = 0;
    // ::read may deliver less than asked before the end, so it is repeated. With 60 bytes left and
    // size 100, the first pass gets 60, the next gets 0 and ends the loop, and the result is
    // S_FALSE with 60 reported.
    while (got < size) {
      const ssize_t n = ::read(self(stream)->fd_, static_cast<char*>(buffer) + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Bytes read before the failure are still reported, since the offset has already moved
        // past them.
        if (read_out) *read_out = got;
        return STG_E_READFAULT;
      }
      if (n == 0) break;
      got += static_cast<ULONG>(n);
    }
    if (read_out) *read_out = got;
    // A size of 0 skips the loop and gives S_OK, even at the end of the file.
    return got == size ? S_OK : S_FALSE;
  }
  static HRESULT write(IStream*, const void*, ULONG, ULONG* written) noexcept {
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;
  }
  static HRESULT seek(IStream* stream, LARGE_INTEGER move, DWORD origin,
                      ULARGE_INTEGER* position) noexcept {
    int whence = SEEK_SET;
    if (origin == STREAM_SEEK_CUR) {
      whence = SEEK_CUR;
    } else if (origin == STREAM_SEEK_END) {
      whence = SEEK_END;
    } else if (origin != STREAM_SEEK_SET) {
      return STG_E_INVALIDFUNCTION;
    }
    // The move is signed: -10 from the end of a 100-byte file gives 90. A target before the start
    // fails; one past the end is accepted, and the next read gets 0 bytes.
    const off_t at = ::lseek(self(stream)->fd_, static_cast<off_t>(move.QuadPart), whence);
    if (at < 0) return STG_E_INVALIDPARAMETER;
    if (position) position->QuadPart = static_cast<uint64_t>(at);
    return S_OK;
  }
  static HRESULT set_size(IStream*, ULARGE_INTEGER) noexcept { return STG_E_ACCESSDENIED; }
  static HRESULT copy_to(IStream*, IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                         ULARGE_INTEGER*) noexcept {
    return E_NOTIMPL;
  }
  static HRESULT commit(IStream*, DWORD) noexcept { return S_OK; } // nothing is ever written
  static HRESULT revert(IStream*) noexcept { return S_OK; }
  static HRESULT lock_region(IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept {
    return STG_E_INVALIDFUNCTION;
  }
  static HRESULT stat(IStream* stream, STATSTG* out, DWORD) noexcept {
    if (!out) return E_POINTER;
    struct stat st {};
    if (::fstat(self(stream)->fd_, &st) != 0) return STG_E_ACCESSDENIED;
    // Leaves the name null and the times, mode and class id at zero.
    std::memset(out, 0, sizeof *out);
    out->type = STGTY_STREAM; // no name is given, whatever the flags
    out->cbSize.QuadPart = static_cast<uint64_t>(st.st_size);
    return S_OK;
  }
  static HRESULT clone(IStream*, IStream** copy) noexcept {
    if (copy) *copy = nullptr;
    return E_NOTIMPL;
  }

  static const IStreamVtbl table;

  IStream iface_;
  int fd_;
  // Starts at 1, the reference that open_file_stream passes to its caller.
  std::atomic<ULONG> count_{1};
};

// lock_region stands in both the LockRegion and the UnlockRegion slot; the signatures are the
// same.
const IStreamVtbl FileStream::table = {
    query_interface, add_ref,     release,     read,        write, seek, set_size,
    copy_to,         commit,      revert,      lock_region, lock_region, stat, clone,
};

} // namespace

std::expected<IStream*, std::string> open_file_stream(const std::string& path) {
  // Opened without blocking, so a FIFO or a device cannot hold the open up before it is refused;
  // a regular file reads the same either way, and the flag is cleared again for it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat st {};
  // Checks the descriptor, not the path, so the file examined is the one that will be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(tr("not a regular file", "keine reguläre Datei"));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(error)));
  }
  auto* stream = new (std::nothrow) FileStream(fd);
  // No object took the descriptor over, so it has to be closed here.
  if (!stream) {
    ::close(fd);
    return std::unexpected(std::string(std::strerror(ENOMEM)));
  }
  return stream->iface();
}

} // namespace qv::thumbnailer
