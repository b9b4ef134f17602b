#pragma once
// The interface's textures as OpenGL textures (the GUI's texture handle is the texture name):
// linear filtering, nearest for a texture drawn pixel for pixel (the same pixels, and a driver
// drawing in software fills a page with it in about two thirds of the time), clamped edges, no
// mipmaps. A picture larger than the driver's largest
// texture is scaled down to fit. A freed texture is kept a while as a spare for the next
// picture of its size (see texture_spares.hpp). Interface thread, with the window's context
// current.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "app/services.hpp"
#include "platform/window/texture_spares.hpp"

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
  // Keeps what was freed during the frame as spares; called once the frame has been drawn.
  void end_frame();
  // Deletes the spares kept too long; when the next one is due, so the loop can wake for it.
  void drop_old_spares(TextureSpares::Clock::time_point now);
  std::optional<TextureSpares::Clock::time_point> next_spare_expiry() const { return spares_.next_expiry(); }

  std::uint32_t max_side() const override { return max_side_; }
  void set_pixel_for_pixel(TextureId texture, bool pixel_for_pixel) override;
  // Changes whenever the texture's contents do (a name deleted and made again included); 0 for
  // a texture this service did not make.
  std::uint64_t content_version(std::uint32_t texture) const;

 private:
  // Fills the texture with the picture; `fresh` when it has no storage yet.
  void upload(std::uint32_t texture, const RgbaImage& image, bool fresh);
  void delete_textures(const std::vector<std::uint32_t>& textures);
  std::uint32_t max_side_ = 2048;
  std::vector<std::uint32_t> released_;
  struct Size {
    std::uint32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
  };
  struct Filled {
    Size size;
    std::uint64_t version = 0;
    bool nearest = false;  // sampled nearest rather than linearly
  };
  std::map<std::uint32_t, Filled> filled_;  // every live texture and spare, as it was last filled
  std::uint64_t fills_ = 0;
  TextureSpares spares_;
};

}  // namespace qv
