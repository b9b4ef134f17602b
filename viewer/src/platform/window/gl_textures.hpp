#pragma once
// The interface's textures as OpenGL textures (the GUI's texture handle is the texture name):
// linear filtering, clamped edges, no mipmaps. A picture larger than the driver's largest
// texture is scaled down to fit. Interface thread, with the window's context current.

#include <cstdint>
#include <vector>

#include "app/services.hpp"

namespace qv {

class GlTextureService final : public TextureService {
 public:
  GlTextureService();
  ~GlTextureService() override;
  GlTextureService(const GlTextureService&) = delete;
  GlTextureService& operator=(const GlTextureService&) = delete;

  TextureId create(std::string_view name, const RgbaImage& image) override;
  void update(TextureId texture, const RgbaImage& image) override;
  // The texture goes at the end of the frame: this frame's drawing may still show it.
  void free(TextureId texture) override;
  // Deletes what was freed during the frame; called once the frame has been drawn.
  void end_frame();

  std::uint32_t max_side() const override { return max_side_; }

 private:
  void upload(TextureId texture, const RgbaImage& image);
  std::uint32_t max_side_ = 2048;
  std::vector<std::uint32_t> released_;
};

}  // namespace qv
