#include "class_factory.hpp"

#include "error_info.hpp"
#include "thumbnail_provider.hpp"

#include <new>

namespace qv::thumbs {

const IClassFactoryVtbl ThumbnailProviderFactory::factory_table = {
    forward_query_interface<ThumbnailProviderFactory, IClassFactory>,
    forward_add_ref<ThumbnailProviderFactory, IClassFactory>,
    forward_release<ThumbnailProviderFactory, IClassFactory>,
    create_instance,
    lock_server,
};

ThumbnailProviderFactory::ThumbnailProviderFactory() noexcept : factory_face_{{&factory_table}, this} {}

void* ThumbnailProviderFactory::own_interface(const IID& iid) noexcept {
  return IsEqualGUID(&iid, &IID_IClassFactory) ? &factory_face_.iface : nullptr;
}

HRESULT ThumbnailProviderFactory::create_instance(IClassFactory*, IUnknown* outer, REFIID riid,
                                                  void** ppv) noexcept {
  if (ppv) *ppv = nullptr;
  if (!riid || !ppv) return keep_error_info(E_POINTER);
  if (outer) return keep_error_info(CLASS_E_NOAGGREGATION);
  auto* provider = new (std::nothrow) ThumbnailProvider();
  if (!provider) return keep_error_info(E_FAIL);
  // The creation reference goes either way: on failure the new object goes with it.
  const HRESULT hr = provider->query_interface(riid, ppv);
  provider->release();
  return FAILED(hr) ? keep_error_info(hr) : hr;
}

// Counts nothing: the library stays loaded for the life of the process anyway.
HRESULT ThumbnailProviderFactory::lock_server(IClassFactory*, BOOL) noexcept { return S_OK; }

} // namespace qv::thumbs
