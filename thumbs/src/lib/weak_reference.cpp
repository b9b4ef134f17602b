/*
 * Lets a holder reach an object without keeping it alive. resolve takes a strong reference under
 * the mutex, queries the object for the wanted interface and then drops that reference. detach
 * clears the pointer under the same mutex, so a resolve either gets its reference first or finds
 * null.
 */
#include "weak_reference.hpp"

namespace qv::thumbs {

const IWeakReferenceVtbl WeakReference::table = {
    forward_query_interface<WeakReference, IWeakReference>,
    forward_add_ref<WeakReference, IWeakReference>,
    forward_release<WeakReference, IWeakReference>,
    resolve_entry,
};

WeakReference::WeakReference(ComObject* target) noexcept : face_{{&table}, this}, target_(target) {}

HRESULT WeakReference::query_interface(REFIID riid, void** ppv) noexcept {
  if (ppv) *ppv = nullptr;
  if (!riid || !ppv) return E_POINTER;
  if (!IsEqualGUID(riid, &IID_IUnknown) && !IsEqualGUID(riid, &IID_IWeakReference)) {
    return E_NOINTERFACE;
  }
  add_ref();
  *ppv = iface();
  return S_OK;
}

ULONG WeakReference::add_ref() noexcept { return RefCount::result(count_.add()); }

ULONG WeakReference::release() noexcept {
  // Decide on the returned value only: after the drop another thread may free this block.
  const uint64_t remaining = count_.remove();
  if (remaining == 0) delete this;
  return RefCount::result(remaining);
}

HRESULT WeakReference::resolve(REFIID riid, IInspectable** object) noexcept {
  if (object) *object = nullptr;
  if (!riid || !object) return E_POINTER;
  ComObject* strong = nullptr;
  {
    // The target cannot finish detaching (and so cannot be freed) while the lock is held;
    // a target whose count already reached 0 is not brought back.
    std::lock_guard lock(mutex_);
    if (target_ && target_->try_add_ref()) strong = target_;
  }
  // A target that is gone is no error: S_OK with *object null.
  if (!strong) return S_OK;
  // Outside the lock, since the release below may be the last one and lead to detach, which locks
  // the same non-recursive mutex.
  const HRESULT hr = strong->query_interface(riid, reinterpret_cast<void**>(object));
  strong->release();
  return hr;
}

void WeakReference::detach() noexcept {
  std::lock_guard lock(mutex_);
  target_ = nullptr;
}

HRESULT WeakReference::resolve_entry(IWeakReference* self, REFIID riid,
                                     IInspectable** object) noexcept {
  return owner_of<WeakReference>(self)->resolve(riid, object);
}

} // namespace qv::thumbs
