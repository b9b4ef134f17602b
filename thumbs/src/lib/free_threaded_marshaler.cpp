/*
 * Passes an interface pointer between threads of one process by writing it, with a reference where
 * the flags call for one, into a stream as a fixed-size packet. marshal_interface writes the
 * packet; unmarshal_interface or release_marshal_data later reads it back through read_packet,
 * which checks it before the pointer is used. The marshaler has two faces with different
 * lifetimes: the inner unknown counts the marshaler itself, while the IMarshal face counts on the
 * outer object. The process secret is the only state shared between marshalers.
 */
#include "free_threaded_marshaler.hpp"

#include "com_object.hpp"

#include <sys/random.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace qv::thumbs {
namespace {

// What MarshalInterface writes: a secret of this process, so that data from anywhere else is
// refused, the marshal flags and the interface pointer.
struct MarshalPacket {
  // The fields take 16 + 4 + 4 + 8 = 32 bytes. The unused word fills the gap that would otherwise
  // be padding before the 8-byte pointer at offset 24, so the bytes written to the stream are all
  // initialized.
  uint8_t secret[16];
  uint32_t flags;
  uint32_t unused;
  uint64_t pointer;
};

// A random value made once per process.
bool process_secret(uint8_t out[16]) noexcept {
  static uint8_t secret[16];
  static bool made = false;
  static std::once_flag once;
  // Threads arriving during the first run wait for it. A failure also counts as the one run: made
  // then stays false, and marshalling and unmarshalling are refused from there on.
  std::call_once(once, [] {
    size_t got = 0;
    while (got < sizeof secret) {
      // getrandom may give fewer bytes than asked, so the loop goes on from where it stopped.
      const ssize_t n = getrandom(secret + got, sizeof secret - got, 0);
      if (n <= 0) return;
      got += static_cast<size_t>(n);
    }
    made = true;
  });
  if (made) std::memcpy(out, secret, sizeof secret);
  return made;
}

bool in_process(DWORD dest_context) noexcept {
  return dest_context == MSHCTX_INPROC || dest_context == MSHCTX_CROSSCTX;
}

HRESULT read_packet(IStream* stream, MarshalPacket& packet) noexcept {
  if (!stream) return E_POINTER;
  auto* bytes = reinterpret_cast<uint8_t*>(&packet);
  ULONG got = 0;
  // A stream may deliver the packet in pieces, such as 20 bytes and then 12. A read of 0 bytes
  // means the data ended early, and a count above the space left would push got past the packet.
  while (got < sizeof packet) {
    ULONG n = 0;
    const HRESULT hr = stream->lpVtbl->Read(stream, bytes + got, sizeof packet - got, &n);
    if (FAILED(hr)) return hr;
    if (n == 0 || n > sizeof packet - got) return E_FAIL;
    got += n;
  }
  uint8_t secret[16];
  // The secret is compared before the pointer is followed, since the pointer means something only
  // in the process that wrote it.
  if (!process_secret(secret) || std::memcmp(secret, packet.secret, sizeof secret) != 0 ||
      packet.flags > MSHLFLAGS_TABLEWEAK || packet.pointer == 0) {
    return E_FAIL;
  }
  return S_OK;
}

IUnknown* packet_object(const MarshalPacket& packet) noexcept {
  return reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(packet.pointer));
}

class FreeThreadedMarshaler {
public:
  explicit FreeThreadedMarshaler(IUnknown* outer) noexcept
      : inner_{{&inner_table}, this}, marshal_{{&marshal_table}, this}, outer_(outer) {}

  IUnknown* inner() noexcept { return &inner_.iface; }

private:
  // The inner unknown: the marshaler's own identity and count.
  static HRESULT inner_query_interface(IUnknown* self, REFIID riid, void** ppv) noexcept {
    if (ppv) *ppv = nullptr;
    if (!riid || !ppv) return E_POINTER;
    FreeThreadedMarshaler* m = owner_of<FreeThreadedMarshaler>(self);
    if (IsEqualGUID(riid, &IID_IUnknown)) {
      *ppv = &m->inner_.iface;
      // This reference counts on the marshaler, so the holder of the inner unknown controls how
      // long the marshaler lives.
      inner_add_ref(self);
      return S_OK;
    }
    if (IsEqualGUID(riid, &IID_IMarshal)) {
      *ppv = &m->marshal_.iface;
      // The reference goes to the outer object because Release through the IMarshal face is
      // forwarded there. Counting it on the marshaler would leave the two counts out of balance.
      m->outer_->lpVtbl->AddRef(m->outer_);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  static ULONG inner_add_ref(IUnknown* self) noexcept {
    FreeThreadedMarshaler* m = owner_of<FreeThreadedMarshaler>(self);
    return RefCount::result(m->count_.add());
  }
  static ULONG inner_release(IUnknown* self) noexcept {
    FreeThreadedMarshaler* m = owner_of<FreeThreadedMarshaler>(self);
    const uint64_t remaining = m->count_.remove();
    if (remaining == 0) delete m;
    return RefCount::result(remaining);
  }

  // IMarshal: its IUnknown entries belong to the outer object.
  static IUnknown* outer_of(IMarshal* self) noexcept {
    return owner_of<FreeThreadedMarshaler>(self)->outer_;
  }
  static HRESULT query_interface(IMarshal* self, REFIID riid, void** ppv) noexcept {
    // Asking the IMarshal face for IID_IUnknown must give the outer object's identity, not the
    // inner unknown, so the whole request goes to the outer object.
    IUnknown* outer = outer_of(self);
    return outer->lpVtbl->QueryInterface(outer, riid, ppv);
  }
  static ULONG add_ref(IMarshal* self) noexcept {
    IUnknown* outer = outer_of(self);
    return outer->lpVtbl->AddRef(outer);
  }
  static ULONG release(IMarshal* self) noexcept {
    IUnknown* outer = outer_of(self);
    return outer->lpVtbl->Release(outer);
  }

  static HRESULT get_unmarshal_class(IMarshal*, REFIID, void*, DWORD dest_context, void*, DWORD,
                                     CLSID* unmarshal_class) noexcept {
    if (!unmarshal_class) return E_POINTER;
    if (!in_process(dest_context)) return E_FAIL; // no cross-process marshalling here
    *unmarshal_class = CLSID_InProcFreeMarshaler;
    return S_OK;
  }
  static HRESULT get_marshal_size_max(IMarshal*, REFIID, void*, DWORD dest_context, void*,
                                      DWORD, DWORD* size) noexcept {
    if (!size) return E_POINTER;
    if (!in_process(dest_context)) return E_FAIL;
    *size = sizeof(MarshalPacket);
    return S_OK;
  }
  static HRESULT marshal_interface(IMarshal*, IStream* stream, REFIID riid, void* object,
                                   DWORD dest_context, void*, DWORD flags) noexcept {
    if (!stream || !riid || !object) return E_POINTER;
    if (!in_process(dest_context)) return E_FAIL;
    if (flags > MSHLFLAGS_TABLEWEAK) return E_INVALIDARG;
    MarshalPacket packet{};
    if (!process_secret(packet.secret)) return E_FAIL;
    auto* unknown = static_cast<IUnknown*>(object);
    IUnknown* held = nullptr;
    // Stores the pointer for riid rather than the one passed in. The reference gained here becomes
    // the packet's own.
    const HRESULT hr = unknown->lpVtbl->QueryInterface(unknown, riid, reinterpret_cast<void**>(&held));
    if (FAILED(hr)) return hr;
    packet.flags = flags;
    packet.pointer = reinterpret_cast<uintptr_t>(held);
    // The data holds a reference until it is unmarshalled or released, unless it is weak.
    if (flags == MSHLFLAGS_TABLEWEAK) held->lpVtbl->Release(held);
    ULONG written = 0;
    const HRESULT wrote = stream->lpVtbl->Write(stream, &packet, sizeof packet, &written);
    if (FAILED(wrote) || written != sizeof packet) {
      // No complete packet exists to hand the reference on, so it is dropped here. In the weak
      // case it went before the write.
      if (flags != MSHLFLAGS_TABLEWEAK) held->lpVtbl->Release(held);
      return FAILED(wrote) ? wrote : E_FAIL;
    }
    return S_OK;
  }
  static HRESULT unmarshal_interface(IMarshal*, IStream* stream, REFIID riid, void** ppv) noexcept {
    if (ppv) *ppv = nullptr;
    if (!stream || !riid || !ppv) return E_POINTER;
    MarshalPacket packet{};
    const HRESULT read = read_packet(stream, packet);
    if (FAILED(read)) return read;
    IUnknown* object = packet_object(packet);
    const HRESULT hr = object->lpVtbl->QueryInterface(object, riid, ppv);
    // A normal packet is good for one unmarshal, so its reference ends here, and only after
    // QueryInterface has taken the caller's: if the packet held the last one, the count goes 1, 2,
    // 1 and never touches 0. It ends even when QueryInterface fails. Table packets can be
    // unmarshalled again and keep what they hold.
    if (packet.flags == MSHLFLAGS_NORMAL) object->lpVtbl->Release(object);
    return hr;
  }
  static HRESULT release_marshal_data(IMarshal*, IStream* stream) noexcept {
    MarshalPacket packet{};
    const HRESULT read = read_packet(stream, packet);
    if (FAILED(read)) return read;
    // Gives up a packet that will not be unmarshalled again. For a strong table packet this is
    // where its reference ends; a weak one has none to return.
    if (packet.flags != MSHLFLAGS_TABLEWEAK) {
      IUnknown* object = packet_object(packet);
      object->lpVtbl->Release(object);
    }
    return S_OK;
  }
  // The marshaler keeps no record of the packets it wrote, so there is nothing to cut off.
  static HRESULT disconnect_object(IMarshal*, DWORD) noexcept { return S_OK; }

  static const IUnknownVtbl inner_table;
  static const IMarshalVtbl marshal_table;

  Face<IUnknown, FreeThreadedMarshaler> inner_;
  Face<IMarshal, FreeThreadedMarshaler> marshal_;
  IUnknown* outer_; // not counted: the outer object owns this marshaler
  RefCount count_;
};

const IUnknownVtbl FreeThreadedMarshaler::inner_table = {
    inner_query_interface,
    inner_add_ref,
    inner_release,
};

const IMarshalVtbl FreeThreadedMarshaler::marshal_table = {
    query_interface,  add_ref,          release,           get_unmarshal_class, get_marshal_size_max,
    marshal_interface, unmarshal_interface, release_marshal_data, disconnect_object,
};

} // namespace

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) noexcept {
  if (!marshaler) return E_POINTER;
  *marshaler = nullptr;
  if (!outer) return E_POINTER; // this marshaler only serves as part of another object
  auto* made = new (std::nothrow) FreeThreadedMarshaler(outer);
  if (!made) return E_FAIL;
  *marshaler = made->inner();
  return S_OK;
}

} // namespace qv::thumbs
