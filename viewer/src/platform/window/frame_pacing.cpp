/*
 * Turns a laid-out frame's draw data into bytes and compares them with the bytes of the last frame
 * let through, to decide whether drawing would change the screen. The decision assumes that a
 * frame answered with true really is shown, because its picture is remembered at that moment.
 */
#include "platform/window/frame_pacing.hpp"

#include <imgui.h>

#include <utility>

namespace qv {

namespace {

template <typename T>
void append(FramePicture& picture, const T& value) {
  // Copies the value's raw bytes, padding included, so T must be trivially copyable and free of
  // padding for equal values to compare equal.
  const auto* bytes = reinterpret_cast<const std::byte*>(&value);
  picture.insert(picture.end(), bytes, bytes + sizeof value);
}

void append_bytes(FramePicture& picture, const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* bytes = static_cast<const std::byte*>(data);
  picture.insert(picture.end(), bytes, bytes + size);
}

}  // namespace

std::optional<FramePicture> frame_picture(const ImDrawData& draw_data,
                                          const std::function<std::uint64_t(std::uintptr_t texture)>& content_version) {
  FramePicture picture;
  append(picture, draw_data.DisplayPos);
  append(picture, draw_data.DisplaySize);
  append(picture, draw_data.FramebufferScale);
  append(picture, draw_data.CmdListsCount);
  for (int i = 0; i < draw_data.CmdListsCount; ++i) {
    const ImDrawList& list = *draw_data.CmdLists[i];
    append(picture, list.VtxBuffer.Size);
    append_bytes(picture, list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.size_in_bytes()));
    append(picture, list.IdxBuffer.Size);
    append_bytes(picture, list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.size_in_bytes()));
    append(picture, list.CmdBuffer.Size);
    for (const ImDrawCmd& command : list.CmdBuffer) {
      // The backend's own reset is part of every frame alike; any other callback draws what
      // only it knows.
      if (command.UserCallback && command.UserCallback != ImDrawCallback_ResetRenderState) return std::nullopt;
      const auto texture = reinterpret_cast<std::uintptr_t>(command.TextureId);
      append(picture, command.UserCallback != nullptr);
      append(picture, command.ClipRect);
      append(picture, texture);
      // Draw commands hold only the texture's name, so new pixels under an old name would go
      // unnoticed without the version.
      append(picture, content_version(texture));
      append(picture, command.VtxOffset);
      append(picture, command.IdxOffset);
      append(picture, command.ElemCount);
    }
  }
  return picture;
}

bool FramePacing::draw(Frame frame) {
  // With a limit of 2, two superseded frames in a row are skipped; the third resets the count and
  // goes on to the picture test.
  if (!frame.must_draw && frame.superseded && superseded_in_a_row_ < MAX_SUPERSEDED_IN_A_ROW) {
    ++superseded_in_a_row_;
    return false;
  }
  superseded_in_a_row_ = 0;
  // The check for a known picture matters: two empty optionals compare equal, and an unknown
  // picture would otherwise pass for the one on screen.
  if (!frame.must_draw && frame.picture && shown_ == frame.picture) return false;
  shown_ = std::move(frame.picture);
  return true;
}

}  // namespace qv
