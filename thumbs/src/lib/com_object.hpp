// The identity shared by both classes of the library: one reference count, one identity
// interface (IInspectable), the weak-reference source and the free-threaded marshaler.
#pragma once

#include "quillvane_thumbs.h"
#include "ref_count.hpp"

#include <atomic>

namespace qv::thumbs {

class WeakReference;

// One interface pointer of an object: the C struct a caller holds, followed by its owner.
// The struct is standard-layout, so a pointer to the interface is a pointer to the face.
template <class Interface, class Owner>
struct Face {
  Interface iface;
  Owner* owner;
};

template <class Owner, class Interface>
Owner* owner_of(Interface* iface) noexcept {
  return reinterpret_cast<Face<Interface, Owner>*>(iface)->owner;
}

class ComObject {
public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // Stores the interface for riid in *ppv with one more reference, or null.
  HRESULT query_interface(REFIID riid, void** ppv) noexcept;
  ULONG add_ref() noexcept;
  // Destroys the object when the last reference goes.
  ULONG release() noexcept;
  // Adds a reference unless the count has already reached 0 (the object is going away).
  bool try_add_ref() noexcept;

  IUnknown* identity() noexcept { return reinterpret_cast<IUnknown*>(&identity_.iface); }

protected:
  ComObject() noexcept;
  virtual ~ComObject();
  // The class's own interfaces beyond the shared ones; null for an id it does not serve.
  virtual void* own_interface(const IID& iid) noexcept = 0;

private:
  HRESULT marshaler_interface(void** ppv) noexcept;
  HRESULT get_weak_reference(IWeakReference** weak) noexcept;

  static HRESULT identity_get_iids(IInspectable*, ULONG* count, IID** iids) noexcept;
  static HRESULT identity_get_runtime_class_name(IInspectable*, HSTRING* name) noexcept;
  static HRESULT identity_get_trust_level(IInspectable*, TrustLevel* level) noexcept;
  static HRESULT weak_source_get(IWeakReferenceSource* self, IWeakReference** weak) noexcept;

  static const IInspectableVtbl identity_table;
  static const IWeakReferenceSourceVtbl weak_source_table;

  RefCount count_;
  Face<IInspectable, ComObject> identity_;
  Face<IWeakReferenceSource, ComObject> weak_source_;
  std::atomic<IUnknown*> marshaler_{nullptr}; // inner unknown of the aggregated marshaler
  std::atomic<WeakReference*> weak_{nullptr};  // made on the first request
};

// The three IUnknown entries of a class's own interface tables, forwarded to its owner.
template <class Owner, class Interface>
HRESULT forward_query_interface(Interface* self, REFIID riid, void** ppv) noexcept {
  return owner_of<Owner>(self)->query_interface(riid, ppv);
}
template <class Owner, class Interface>
ULONG forward_add_ref(Interface* self) noexcept {
  return owner_of<Owner>(self)->add_ref();
}
template <class Owner, class Interface>
ULONG forward_release(Interface* self) noexcept {
  return owner_of<Owner>(self)->release();
}

} // namespace qv::thumbs
