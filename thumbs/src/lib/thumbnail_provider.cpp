#include "thumbnail_provider.hpp"

#include "dib_section.hpp"
#include "error_info.hpp"
#include "pdfium_binding.hpp"
#include "thumbnail_render.hpp"

#include <algorithm>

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

// Reads the whole stream in steps of at most STREAM_READ_CHUNK, each straight into the end of the
// bytes (zero-filled first). A failing Read ends the stream like its end does; S_FALSE with data
// still counts as data. When the stream tells its size, room for all of it and a short read
// that finds the end is made at once, so a large file is never moved while it grows, and the
// steps stop at that size: the read that finds the end fills no more than a page.
HRESULT ThumbnailProvider::read_stream(IStream* stream) {
  constexpr size_t END_PROBE = 4096;
  std::vector<uint8_t>().swap(bytes_);
  size_t told = 0;
  STATSTG stat{};
  if (SUCCEEDED(stream->lpVtbl->Stat(stream, &stat, STATFLAG_NONAME))) {
    told = static_cast<size_t>(std::min<uint64_t>(stat.cbSize.QuadPart, MAX_PDF_BYTES));
    bytes_.reserve(told + END_PROBE);
  }
  for (;;) {
    const size_t before = bytes_.size();
    const size_t step = before < told ? std::min<size_t>(STREAM_READ_CHUNK, told - before)
                        : before == told && told > 0 ? END_PROBE
                                                     : STREAM_READ_CHUNK;
    bytes_.resize(before + step);
    ULONG read = 0;
    const HRESULT hr = stream->lpVtbl->Read(stream, bytes_.data() + before, static_cast<ULONG>(step), &read);
    if (FAILED(hr) || read == 0) {
      bytes_.resize(before);
      break;
    }
    // A stream that claims more than it was given room for is broken.
    if (read > step) return E_FAIL;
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
  HBITMAP section = nullptr;
  const HRESULT rendered = render_first_page(*api, bytes_, edge, section);
  if (FAILED(rendered)) return rendered;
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
