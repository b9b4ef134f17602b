#include "platform/window/frame_pacing.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv {
namespace {

FramePicture picture(std::string_view bytes) {
  FramePicture p;
  for (char c : bytes) p.push_back(static_cast<std::byte>(c));
  return p;
}

// Feeds frames one after the other; which of them were drawn.
std::vector<bool> drawn(FramePacing& pacing, const std::vector<FramePacing::Frame>& frames) {
  std::vector<bool> out;
  for (const FramePacing::Frame& f : frames) out.push_back(pacing.draw(f));
  return out;
}

TEST(FramePacing, AFrameSupersededAtOnceIsNotDrawnButTheOneAfterIs) {
  FramePacing pacing;
  EXPECT_EQ(drawn(pacing, {{false, picture("a"), true},    // the first picture
                           {true, picture("a"), false},    // a page key: the scroll shows next frame
                           {false, picture("b"), false}}),  // the new page
            (std::vector<bool>{true, false, true}));
}

TEST(FramePacing, AFrameThatSupersedesItselfForeverIsStillDrawn) {
  FramePacing pacing;
  std::vector<FramePacing::Frame> frames;
  for (char c = 'a'; c <= 'i'; ++c) frames.push_back({true, picture(std::string(1, c)), false});
  const std::vector<bool> result = drawn(pacing, frames);
  // Never more than MAX_SUPERSEDED_IN_A_ROW undrawn in a row.
  int undrawn = 0;
  for (bool d : result) {
    undrawn = d ? 0 : undrawn + 1;
    EXPECT_LE(undrawn, FramePacing::MAX_SUPERSEDED_IN_A_ROW);
  }
  EXPECT_EQ(std::ranges::count(result, true), 3);
}

TEST(FramePacing, APictureAlreadyOnScreenIsDrawnOnlyWhenItMustBe) {
  FramePacing pacing;
  const std::vector<bool> result = drawn(pacing, {
                                                     {false, picture("a"), false},
                                                     {false, picture("a"), false},  // the settling frames of an event
                                                     {false, picture("a"), false},
                                                     {false, picture("a"), true},   // exposed: the picture was lost
                                                     {false, std::nullopt, false},  // a picture it cannot tell
                                                     {false, std::nullopt, false},
                                                     {false, picture("a"), false},  // not known to be on screen
                                                     {true, picture("b"), false},   // superseded, then back
                                                     {false, picture("a"), false},
                                                 });
  EXPECT_EQ(result, (std::vector<bool>{true, false, false, true, true, true, true, false, false}));
}

// The picture of frames laid out by the GUI with no backend.
class FramePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {800, 600};
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
  }
  void TearDown() override { ImGui::DestroyContext(context_); }

  // One frame showing `label` and an image of texture 7 in a window at `at`.
  std::optional<FramePicture> frame(const char* label, ImVec2 at = {20, 20},
                                    std::function<void()> extra = {}) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(at);
    ImGui::SetNextWindowSize({300, 200});
    ImGui::Begin("window");
    ImGui::TextUnformatted(label);
    ImGui::Image(reinterpret_cast<ImTextureID>(std::uintptr_t{7}), {64, 64});
    if (extra) extra();
    ImGui::End();
    ImGui::Render();
    return frame_picture(*ImGui::GetDrawData(), [&](std::uintptr_t texture) { return versions[texture]; });
  }

  std::map<std::uintptr_t, std::uint64_t> versions;

 private:
  ImGuiContext* context_ = nullptr;
};

TEST_F(FramePictureTest, EqualOnlyWhileNothingDrawnChanges) {
  frame("page 1");  // the window's first frame is laid out hidden
  const std::optional<FramePicture> first = frame("page 1");
  ASSERT_TRUE(first);
  EXPECT_EQ(frame("page 1"), first) << "the same frame again";
  EXPECT_NE(frame("page 2"), first) << "other text";
  EXPECT_NE(frame("page 1", {25, 20}), first) << "moved";
  versions[7] = 3;
  EXPECT_NE(frame("page 1"), first) << "the texture was filled anew";
  const std::optional<FramePicture> refilled = frame("page 1");
  versions[99] = 5;
  EXPECT_EQ(frame("page 1"), refilled) << "a texture the frame does not draw";
  ImGui::GetIO().DisplaySize = {801, 600};
  EXPECT_NE(frame("page 1"), refilled) << "a window of another size";
}

TEST_F(FramePictureTest, ACallbackOfItsOwnMakesThePictureUnknown) {
  frame("page 1");
  const auto callback = [] {
    ImGui::GetWindowDrawList()->AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
  };
  EXPECT_EQ(frame("page 1", {20, 20}, callback), std::nullopt);
}

}  // namespace
}  // namespace qv
