// The library's entry points for its host.
#include "class_factory.hpp"

#include <new>

extern "C" QV_THUMBS_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!rclsid || !riid || !ppv) {
    if (ppv) *ppv = nullptr;
    return E_POINTER;
  }
  *ppv = nullptr;
  if (!IsEqualGUID(rclsid, &THUMBNAIL_PROVIDER_CLSID)) return CLASS_E_CLASSNOTAVAILABLE;
  // A new factory for every call; nothing is cached.
  auto* factory = new (std::nothrow) qv::thumbs::ThumbnailProviderFactory();
  if (!factory) return E_FAIL;
  const HRESULT hr = factory->query_interface(riid, ppv);
  factory->release();
  return hr;
}

// The library is never unloaded: PDFium, once loaded by it, stays loaded too.
extern "C" QV_THUMBS_API HRESULT DllCanUnloadNow(void) { return S_FALSE; }
