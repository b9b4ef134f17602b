#include "platform/window/gl_textures.hpp"

#include <GL/gl.h>

#include <optional>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace qv {

GlTextureService::GlTextureService() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  if (side > 0) max_side_ = static_cast<std::uint32_t>(side);
}

GlTextureService::~GlTextureService() { end_frame(); }

void GlTextureService::upload(TextureId texture, const RgbaImage& image) {
  // Only a picture larger than the driver allows is scaled (into a copy); one that fits goes up as it is.
  std::optional<RgbaImage> scaled;
  if (image.width > max_side_ || image.height > max_side_) scaled = scaled_to_fit(image, max_side_);
  const RgbaImage& fitted = scaled ? *scaled : image;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const bool empty = fitted.width == 0 || fitted.height == 0 || fitted.pixels.empty();
  const std::uint8_t blank[4] = {0, 0, 0, 0};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, empty ? 1 : static_cast<GLsizei>(fitted.width),
               empty ? 1 : static_cast<GLsizei>(fitted.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               empty ? blank : fitted.pixels.data());
}

TextureId GlTextureService::create(std::string_view, const RgbaImage& image) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  upload(texture, image);
  return texture;
}

void GlTextureService::update(TextureId texture, const RgbaImage& image) { upload(texture, image); }

void GlTextureService::free(TextureId texture) { released_.push_back(static_cast<GLuint>(texture)); }

void GlTextureService::end_frame() {
  if (released_.empty()) return;
  glDeleteTextures(static_cast<GLsizei>(released_.size()), released_.data());
  released_.clear();
}

}  // namespace qv
