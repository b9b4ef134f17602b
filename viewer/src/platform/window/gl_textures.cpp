/*
 * Creates, refills and recycles OpenGL textures, keeping for each one its size, filter and a
 * version that frame comparison relies on. A freed texture waits in a list until end_frame offers
 * it to the spares, from which create can take one of matching size instead of allocating. Every
 * call that reaches OpenGL needs the context current, the destructor included.
 */
#include "platform/window/gl_textures.hpp"

#include <GL/gl.h>

#include <optional>
#include <utility>

#ifndef GL_CLAMP_TO_EDGE
// Some gl.h headers stop at OpenGL 1.1, which lacks this constant.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace qv {

GlTextureService::GlTextureService() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  // When the query yields nothing positive, the member's initial limit stays.
  if (side > 0) max_side_ = static_cast<std::uint32_t>(side);
}

GlTextureService::~GlTextureService() {
  // Goes first, so that textures freed since the last frame join the spares or are deleted before
  // the spares are emptied.
  end_frame();
  delete_textures(spares_.take_all());
}

void GlTextureService::upload(std::uint32_t texture, const RgbaImage& image, bool fresh) {
  // Only a picture larger than the driver allows is scaled (into a copy); one that fits goes up as it is.
  std::optional<RgbaImage> scaled;
  if (image.width > max_side_ || image.height > max_side_) scaled = scaled_to_fit(image, max_side_);
  const RgbaImage& fitted = scaled ? *scaled : image;
  const bool empty = fitted.width == 0 || fitted.height == 0 || fitted.pixels.empty();
  const std::uint8_t blank[4] = {0, 0, 0, 0};
  // An empty picture becomes one transparent pixel, so the texture is still complete and can be
  // drawn.
  const Size size{empty ? 1 : fitted.width, empty ? 1 : fitted.height};
  const void* pixels = empty ? static_cast<const void*>(blank) : fitted.pixels.data();

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  // Rows are tightly packed; other code sharing the context may have left different unpack
  // settings.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  Filled& filled = filled_[texture];
  // The counter runs across all textures, so a name that is deleted and later handed out again
  // does not repeat an old version.
  filled.version = ++fills_;
  if (filled.nearest) {  // a spare or a texture filled again is drawn as scaled until told otherwise
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    filled.nearest = false;
  }
  // A fresh name has no storage yet, and glTexSubImage2D needs storage, so it must take the full
  // path below.
  if (!fresh && filled.size == size) {
    // The storage is there at this size: only the pixels change.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels);
    return;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  filled.size = size;
}

TextureId GlTextureService::create(std::string_view, const RgbaImage& image) {
  // An oversized picture is scaled during upload, so its own dimensions would not match the size a
  // spare is stored under.
  const bool too_large = image.width > max_side_ || image.height > max_side_;
  if (!too_large && image.width > 0 && image.height > 0 && !image.pixels.empty()) {
    if (std::optional<std::uint32_t> spare = spares_.take(image.width, image.height)) {
      upload(*spare, image, false);
      return *spare;
    }
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  upload(texture, image, true);
  return texture;
}

void GlTextureService::update(TextureId texture, const RgbaImage& image) {
  upload(static_cast<std::uint32_t>(texture), image, false);
}

// Only queued: draw commands already recorded this frame may still name the texture.
void GlTextureService::free(TextureId texture) { released_.push_back(static_cast<std::uint32_t>(texture)); }

void GlTextureService::end_frame() {
  const auto now = TextureSpares::Clock::now();
  for (std::uint32_t texture : std::exchange(released_, {})) {
    const auto filled = filled_.find(texture);
    // Without an entry the size is unknown, so the texture cannot serve as a spare.
    if (filled == filled_.end()) {
      delete_textures({texture});
      continue;
    }
    delete_textures(spares_.give(texture, filled->second.size.width, filled->second.size.height, now));
  }
}

void GlTextureService::set_pixel_for_pixel(TextureId texture, bool pixel_for_pixel) {
  const auto filled = filled_.find(static_cast<std::uint32_t>(texture));
  // Returning when the mode is unchanged also keeps the version, so repeated calls do not force a
  // redraw.
  if (filled == filled_.end() || filled->second.nearest == pixel_for_pixel) return;
  const GLint filter = pixel_for_pixel ? GL_NEAREST : GL_LINEAR;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  filled->second.nearest = pixel_for_pixel;
  // The pixels come out the same, but what is drawn is no longer what a frame saw before.
  filled->second.version = ++fills_;
}

std::uint64_t GlTextureService::content_version(std::uint32_t texture) const {
  const auto filled = filled_.find(texture);
  return filled == filled_.end() ? 0 : filled->second.version;
}

void GlTextureService::drop_old_spares(TextureSpares::Clock::time_point now) { delete_textures(spares_.expired(now)); }

void GlTextureService::delete_textures(const std::vector<std::uint32_t>& textures) {
  if (textures.empty()) return;
  // OpenGL may reuse a deleted name; a leftover entry would lend the new texture the old one's
  // state.
  for (std::uint32_t texture : textures) filled_.erase(texture);
  glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
}

}  // namespace qv
