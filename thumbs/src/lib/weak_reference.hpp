// The weak reference of an object: its own heap block with its own count, so it outlives the
// object it names. Resolve hands the object out only while a strong reference exists.
#pragma once

#include "com_object.hpp"

#include <mutex>

namespace qv::thumbs {

class WeakReference {
public:
  explicit WeakReference(ComObject* target) noexcept;
  WeakReference(const WeakReference&) = delete;
  WeakReference& operator=(const WeakReference&) = delete;

  IWeakReference* iface() noexcept { return &face_.iface; }
  HRESULT query_interface(REFIID riid, void** ppv) noexcept;
  ULONG add_ref() noexcept;
  ULONG release() noexcept;
  HRESULT resolve(REFIID riid, IInspectable** object) noexcept;
  // Called by the target when its last strong reference went, before it is destroyed.
  void detach() noexcept;

private:
  ~WeakReference() = default;
  static HRESULT resolve_entry(IWeakReference* self, REFIID riid, IInspectable** object) noexcept;
  static const IWeakReferenceVtbl table;

  Face<IWeakReference, WeakReference> face_;
  RefCount count_;
  std::mutex mutex_; // guards target_
  ComObject* target_;
};

} // namespace qv::thumbs
