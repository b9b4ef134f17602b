/*
 * Answers interface requests for an object and ends its life when the count reaches 0. The two
 * faces inside the object pair a function table with an owner pointer, so AddRef and Release
 * through either land on the same count. The marshaler and the weak reference are made on demand,
 * published through atomic pointers without a lock, and released by the destructor.
 */
#include "com_object.hpp"

#include "free_threaded_marshaler.hpp"
#include "weak_reference.hpp"

#include <new>

namespace qv::thumbs {

const IInspectableVtbl ComObject::identity_table = {
    forward_query_interface<ComObject, IInspectable>,
    forward_add_ref<ComObject, IInspectable>,
    forward_release<ComObject, IInspectable>,
    identity_get_iids,
    identity_get_runtime_class_name,
    identity_get_trust_level,
};

const IWeakReferenceSourceVtbl ComObject::weak_source_table = {
    forward_query_interface<ComObject, IWeakReferenceSource>,
    forward_add_ref<ComObject, IWeakReferenceSource>,
    forward_release<ComObject, IWeakReferenceSource>,
    weak_source_get,
};

ComObject::ComObject() noexcept
    : identity_{{&identity_table}, this}, weak_source_{{&weak_source_table}, this} {}

ComObject::~ComObject() {
  // Drops the one reference the object holds on each helper. The marshaler does not count its
  // outer object, so no cycle keeps this destructor from running.
  if (IUnknown* marshaler = marshaler_.load()) marshaler->lpVtbl->Release(marshaler);
  if (WeakReference* weak = weak_.load()) weak->release();
}

HRESULT ComObject::query_interface(REFIID riid, void** ppv) noexcept {
  if (ppv) *ppv = nullptr;
  if (!riid || !ppv) return E_POINTER;
  const IID& iid = *riid;
  void* found = nullptr;
  // These ids must all give the same pointer: COM callers compare IUnknown pointers to tell
  // whether two interfaces belong to one object.
  if (IsEqualGUID(&iid, &IID_IUnknown) || IsEqualGUID(&iid, &IID_IInspectable) ||
      IsEqualGUID(&iid, &IID_IAgileObject)) {
    found = &identity_.iface;
  } else if (IsEqualGUID(&iid, &IID_IWeakReferenceSource)) {
    found = &weak_source_.iface;
  } else if (IsEqualGUID(&iid, &IID_IMarshal)) {
    // Returns without reaching add_ref below, because the marshaler's QueryInterface already adds
    // the reference to this object.
    return marshaler_interface(ppv);
  } else {
    found = own_interface(iid);
  }
  if (!found) return E_NOINTERFACE;
  add_ref();
  *ppv = found;
  return S_OK;
}

ULONG ComObject::add_ref() noexcept { return RefCount::result(count_.add()); }

ULONG ComObject::release() noexcept {
  const uint64_t remaining = count_.remove();
  if (remaining == 0) {
    // A weak reference must stop resolving before the object's parts go.
    if (WeakReference* weak = weak_.load(std::memory_order_acquire)) weak->detach();
    delete this;
  }
  // Works from the local value: after the decrement this object may be gone.
  return RefCount::result(remaining);
}

bool ComObject::try_add_ref() noexcept { return count_.add_unless_zero(); }

// The free-threaded marshaler is made on the first request, aggregated with this object as
// its outer unknown, and kept for the object's life.
HRESULT ComObject::marshaler_interface(void** ppv) noexcept {
  IUnknown* marshaler = marshaler_.load(std::memory_order_acquire);
  if (!marshaler) {
    IUnknown* made = nullptr;
    if (FAILED(CoCreateFreeThreadedMarshaler(identity(), &made)) || !made) return E_FAIL;
    // On failure the exchange stores the winner's pointer in marshaler, so the losing thread goes
    // on with the same one.
    if (marshaler_.compare_exchange_strong(marshaler, made, std::memory_order_acq_rel)) {
      marshaler = made;
    } else {
      made->lpVtbl->Release(made); // another thread was first
    }
  }
  return marshaler->lpVtbl->QueryInterface(marshaler, &IID_IMarshal, ppv);
}

HRESULT ComObject::get_weak_reference(IWeakReference** weak_out) noexcept {
  if (!weak_out) return E_POINTER;
  *weak_out = nullptr;
  WeakReference* weak = weak_.load(std::memory_order_acquire);
  if (!weak) {
    WeakReference* made = new (std::nothrow) WeakReference(this);
    if (!made) return E_FAIL;
    if (weak_.compare_exchange_strong(weak, made, std::memory_order_acq_rel)) {
      weak = made;
    } else {
      made->release(); // another thread was first
    }
  }
  // The caller's own reference, separate from the one weak_ keeps until the destructor.
  weak->add_ref();
  *weak_out = weak->iface();
  return S_OK;
}

HRESULT ComObject::identity_get_iids(IInspectable*, ULONG* count, IID** iids) noexcept {
  if (!count || !iids) return E_POINTER;
  *count = 0;
  *iids = nullptr;
  // Succeeds with an empty list, so the caller gets a count of 0 and nothing to free.
  return S_OK;
}

HRESULT ComObject::identity_get_runtime_class_name(IInspectable*, HSTRING* name) noexcept {
  if (!name) return E_POINTER;
  *name = nullptr;
  return S_OK;
}

HRESULT ComObject::identity_get_trust_level(IInspectable*, TrustLevel* level) noexcept {
  if (!level) return E_POINTER;
  *level = BaseTrust;
  return S_OK;
}

HRESULT ComObject::weak_source_get(IWeakReferenceSource* self, IWeakReference** weak) noexcept {
  return owner_of<ComObject>(self)->get_weak_reference(weak);
}

} // namespace qv::thumbs
