/*
 * Runs HarfBuzz's subsetter over a font held in memory: the bytes become a blob, the blob a face,
 * the wanted characters go into the subset input, and the cut face is written back out as bytes.
 * Objects that need releasing sit in owning pointers, so an early return frees whatever was made
 * before it.
 */
#include "pdf/font_subset.hpp"

#include <hb-subset.h>
#include <hb.h>

#include <limits>
#include <memory>

namespace qv {

namespace {

template <class T, void (*Destroy)(T*)>
struct HbDeleter {
  void operator()(T* object) const { Destroy(object); }
};
using Blob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using SubsetInput = std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;

}  // namespace

std::optional<Bytes> subset_font(std::span<const std::uint8_t> font, std::u32string_view characters) {
  // HarfBuzz takes blob lengths as unsigned int, so a larger size would be truncated by the cast
  // below.
  if (font.empty() || font.size() > std::numeric_limits<unsigned int>::max()) return std::nullopt;
  // Read-only: HarfBuzz reads the caller's bytes in place and copies what it keeps.
  Blob blob(hb_blob_create_or_fail(reinterpret_cast<const char*>(font.data()), static_cast<unsigned int>(font.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  if (!blob) return std::nullopt;
  Face face(hb_face_create(blob.get(), 0));
  SubsetInput input(hb_subset_input_create_or_fail());
  if (!face || !input) return std::nullopt;
  // The set belongs to `input`, so it is filled in place and not released separately.
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (char32_t c : characters) hb_set_add(unicodes, static_cast<hb_codepoint_t>(c));
  Face cut(hb_subset_or_fail(face.get(), input.get()));
  if (!cut) return std::nullopt;
  Blob out(hb_face_reference_blob(cut.get()));
  unsigned int length = 0;
  const char* data = hb_blob_get_data(out.get(), &length);
  if (!data || length == 0) return std::nullopt;
  const auto* begin = reinterpret_cast<const std::uint8_t*>(data);
  // `data` points into `out`, which is released on return, hence the copy.
  return Bytes(begin, begin + length);
}

}  // namespace qv
