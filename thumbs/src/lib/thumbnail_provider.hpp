// ThumbnailProvider: takes a PDF file through IInitializeWithStream and draws its first page
// through IThumbnailProvider.
#pragma once

#include "com_object.hpp"

#include <cstdint>
#include <mutex>
#include <vector>

namespace qv::thumbs {

// 256 KiB, so a file at the MAX_PDF_BYTES limit (256 MiB) amounts to 1024 chunks.
inline constexpr uint32_t STREAM_READ_CHUNK = 262'144;
inline constexpr uint64_t MAX_PDF_BYTES = 268'435'456;

// The two interfaces are separate faces inside one heap object: a client sees a different pointer
// for each, while both work on the same mutex_ and bytes_.
class ThumbnailProvider final : public ComObject {
public:
  ThumbnailProvider() noexcept;

  HRESULT initialize(IStream* stream) noexcept;
  HRESULT get_thumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha_type) noexcept;

private:
  // Private, so code outside cannot delete a provider directly or put one on the stack.
  ~ThumbnailProvider() override = default;
  void* own_interface(const IID& iid) noexcept override;
  HRESULT read_stream(IStream* stream);
  HRESULT make_thumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha_type);

  // Static because the C-style tables hold plain function pointers that take the interface pointer
  // as their first argument.
  static HRESULT initialize_entry(IInitializeWithStream* self, IStream* stream, DWORD) noexcept;
  static HRESULT get_thumbnail_entry(IThumbnailProvider* self, UINT cx, HBITMAP* bitmap,
                                     WTS_ALPHATYPE* alpha_type) noexcept;
  static const IInitializeWithStreamVtbl initialize_table;
  static const IThumbnailProviderVtbl thumbnail_table;

  Face<IInitializeWithStream, ThumbnailProvider> initialize_face_;
  Face<IThumbnailProvider, ThumbnailProvider> thumbnail_face_;
  std::mutex mutex_; // guards bytes_; held for a whole Initialize or GetThumbnail
  std::vector<uint8_t> bytes_;
};

} // namespace qv::thumbs
