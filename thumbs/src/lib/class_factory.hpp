// ThumbnailProviderFactory: the class factory that makes ThumbnailProvider objects.
#pragma once

#include "com_object.hpp"

namespace qv::thumbs {

// Makes a new ThumbnailProvider for each successful create_instance call and hands out the
// interface asked for. The shared query_interface reaches factory_face_ through own_interface, and
// IUnknown calls on that face get back to this object through its owner pointer.
class ThumbnailProviderFactory final : public ComObject {
public:
  ThumbnailProviderFactory() noexcept;

private:
  ~ThumbnailProviderFactory() override = default;
  void* own_interface(const IID& iid) noexcept override;

  static HRESULT create_instance(IClassFactory* self, IUnknown* outer, REFIID riid,
                                 void** ppv) noexcept;
  static HRESULT lock_server(IClassFactory* self, BOOL lock) noexcept;
  static const IClassFactoryVtbl factory_table;

  Face<IClassFactory, ThumbnailProviderFactory> factory_face_;
};

} // namespace qv::thumbs
