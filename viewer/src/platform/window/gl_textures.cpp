#include "platform/window/gl_textures.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <optional>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace qv {

RgbaImage fit_texture_size(const RgbaImage& image, std::uint32_t max_side) {
  if (image.width <= max_side && image.height <= max_side) return image;
  const double scale = static_cast<double>(max_side) / std::max(image.width, image.height);
  RgbaImage out;
  out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(image.width * scale)));
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(image.height * scale)));
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  // Each target pixel averages the source pixels its area covers.
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * image.height / out.height);
    const std::uint32_t y1 = std::max(y0 + 1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(y + 1) * image.height / out.height));
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * image.width / out.width);
      const std::uint32_t x1 = std::max(x0 + 1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(x + 1) * image.width / out.width));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy)
        for (std::uint32_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += image.pixels[(static_cast<std::size_t>(sy) * image.width + sx) * 4 + c];
      const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      for (int c = 0; c < 4; ++c)
        out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4 + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

GlTextureService::GlTextureService() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  if (side > 0) max_side_ = static_cast<std::uint32_t>(side);
}

GlTextureService::~GlTextureService() { end_frame(); }

void GlTextureService::upload(TextureId texture, const RgbaImage& image) {
  // Only a picture larger than the driver allows is scaled (into a copy); one that fits goes up as it is.
  std::optional<RgbaImage> scaled;
  if (image.width > max_side_ || image.height > max_side_) scaled = fit_texture_size(image, max_side_);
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
