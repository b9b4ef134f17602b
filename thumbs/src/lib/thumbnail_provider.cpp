#include "thumbnail_provider.hpp"

#include "dib_section.hpp"
#include "error_info.hpp"
#include "pdfium_binding.hpp"
#include "thumbnail_render.hpp"

#include <cstring>

namespace qv::thumbs {

const IInitializeWithStreamVtbl ThumbnailProvider::initialize_table = {
    forward_query_interface<ThumbnailProvider, IInitializeWithStream>,
    forward_add_ref<ThumbnailProvider, IInitializeWithStream>,
    forward_release<ThumbnailProvider, IInitializeWithStream>,
    initialize_entry,
};

const IThumbnailProviderVtbl ThumbnailProvider::thumbnail_table = {
    forward_query_interface<ThumbnailProvider, IThumbnailProvider>,
    forward_add_ref<ThumbnailProvider, IThumbnailProvider>,
    forward_release<ThumbnailProvider, IThumbnailProvider>,
    get_thumbnail_entry,
};

ThumbnailProvider::ThumbnailProvider() noexcept
    : initialize_face_{{&initialize_table}, this}, thumbnail_face_{{&thumbnail_table}, this} {}

void* ThumbnailProvider::own_interface(const IID& iid) noexcept {
  if (IsEqualGUID(&iid, &IID_IInitializeWithStream)) return &initialize_face_.iface;
  if (IsEqualGUID(&iid, &IID_IThumbnailProvider)) return &thumbnail_face_.iface;
  return nullptr;
}

HRESULT ThumbnailProvider::initialize(IStream* stream) noexcept {
  if (!stream) return keep_error_info(E_POINTER);
  std::lock_guard lock(mutex_);
  HRESULT hr = E_FAIL;
  try {
    hr = read_stream(stream);
  } catch (...) {
    hr = E_FAIL; // out of memory
  }
  if (FAILED(hr)) {
    std::vector<uint8_t>().swap(bytes_); // no half-read file stays behind
    return keep_error_info(hr);
  }
  return hr;
}

// Reads the whole stream in STREAM_READ_CHUNK steps. A failing Read ends the stream like its
// end does; S_FALSE with data still counts as data.
HRESULT ThumbnailProvider::read_stream(IStream* stream) {
  std::vector<uint8_t>().swap(bytes_);
  std::vector<uint8_t> chunk(STREAM_READ_CHUNK);
  for (;;) {
    std::fill(chunk.begin(), chunk.end(), uint8_t{0});
    ULONG read = 0;
    const HRESULT hr = stream->lpVtbl->Read(stream, chunk.data(), STREAM_READ_CHUNK, &read);
    if (FAILED(hr) || read == 0) break;
    // A stream that claims more than it was given room for is broken.
    if (read > STREAM_READ_CHUNK) return E_FAIL;
    if (bytes_.size() + read > MAX_PDF_BYTES) return E_FAIL;
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + read);
  }
  return bytes_.empty() ? E_FAIL : S_OK;
}

HRESULT ThumbnailProvider::get_thumbnail(UINT cx, HBITMAP* bitmap,
                                         WTS_ALPHATYPE* alpha_type) noexcept {
  if (!bitmap || !alpha_type) return keep_error_info(E_POINTER);
  std::lock_guard lock(mutex_);
  HRESULT hr = E_FAIL;
  try {
    hr = make_thumbnail(cx, bitmap, alpha_type);
  } catch (...) {
    hr = E_FAIL;
  }
  return FAILED(hr) ? keep_error_info(hr) : hr;
}

HRESULT ThumbnailProvider::make_thumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha_type) {
  const uint32_t edge = clamp_thumbnail_edge(cx);
  const pdfium::Api* api = pdfium::instance();
  if (!api) return E_FAIL;
  ThumbnailPixels pixels;
  const HRESULT rendered = render_first_page(*api, bytes_, edge, pixels);
  if (FAILED(rendered)) return rendered;

  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = pixels.width;
  header.biHeight = -pixels.height; // top-down
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(header, &bits);
  if (!section || !bits) {
    DeleteDibSection(section);
    return E_FAIL;
  }
  std::memcpy(bits, pixels.bgra.data(), pixels.bgra.size());
  *bitmap = section;
  *alpha_type = WTSAT_RGB;
  return S_OK;
}

HRESULT ThumbnailProvider::initialize_entry(IInitializeWithStream* self, IStream* stream,
                                            DWORD) noexcept {
  return owner_of<ThumbnailProvider>(self)->initialize(stream);
}

HRESULT ThumbnailProvider::get_thumbnail_entry(IThumbnailProvider* self, UINT cx, HBITMAP* bitmap,
                                               WTS_ALPHATYPE* alpha_type) noexcept {
  return owner_of<ThumbnailProvider>(self)->get_thumbnail(cx, bitmap, alpha_type);
}

} // namespace qv::thumbs
