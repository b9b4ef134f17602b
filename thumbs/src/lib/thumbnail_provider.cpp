#include "thumbnail_provider.hpp"

#include "dib_section.hpp"
#include "error_info.hpp"
#include "pdfium_binding.hpp"
#include "thumbnail_render.hpp"

#include <algorithm>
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

// Reads the whole stream in STREAM_READ_CHUNK steps, each straight into the end of the bytes
// (zero-filled first). A failing Read ends the stream like its end does; S_FALSE with data still
// counts as data. When the stream tells its size, room for all of it (and the step that finds
// the end) is made at once, so a large file is never moved while it grows.
HRESULT ThumbnailProvider::read_stream(IStream* stream) {
  std::vector<uint8_t>().swap(bytes_);
  STATSTG stat{};
  if (SUCCEEDED(stream->lpVtbl->Stat(stream, &stat, STATFLAG_NONAME)))
    bytes_.reserve(static_cast<size_t>(std::min<uint64_t>(stat.cbSize.QuadPart, MAX_PDF_BYTES)) + STREAM_READ_CHUNK);
  for (;;) {
    const size_t before = bytes_.size();
    bytes_.resize(before + STREAM_READ_CHUNK);
    ULONG read = 0;
    const HRESULT hr = stream->lpVtbl->Read(stream, bytes_.data() + before, STREAM_READ_CHUNK, &read);
    if (FAILED(hr) || read == 0) {
      bytes_.resize(before);
      break;
    }
    // A stream that claims more than it was given room for is broken.
    if (read > STREAM_READ_CHUNK) return E_FAIL;
    bytes_.resize(before + read);
    if (bytes_.size() > MAX_PDF_BYTES) return E_FAIL;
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
