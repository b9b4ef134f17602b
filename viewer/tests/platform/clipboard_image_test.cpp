/*
 * Runs clipboard_image() against a scripted xclip that numbers its calls from 1, so answers are
 * set per call before the function runs. One call lists the offered types, and a second fetches
 * the PNG only if it is listed. The last test checks the rounding of premultiplied alpha.
 */
#include "platform/clipboard_image.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>

#include "fake_program.hpp"

namespace qv {
namespace {

using test::FakeProgram;
using test::TempFolder;
using ::testing::ElementsAre;

class ClipboardImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 2 × 1 PNG: opaque red, then a half-transparent orange.
    const std::uint8_t pixels[] = {255, 0, 0, 255, 200, 100, 50, 128};
    ASSERT_TRUE(stbi_write_png((files_ / "image.png").c_str(), 2, 1, 4, pixels, 8));
  }
  FakeProgram xclip_{"xclip"};
  TempFolder files_;
};

TEST_F(ClipboardImageTest, AsksForTheTypesFirstAndPremultipliesThePixels) {
  xclip_.answer(1, "TARGETS\ntext/plain\nimage/jpeg\nimage/png\n");
  xclip_.answer(2, "");
  xclip_.answer_file(2, files_ / "image.png");
  auto image = clipboard_image(xclip_.path());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  // With alpha 128, 200 * 128 / 255 = 100.4 becomes 100, and 100 and 50 become 50 and 25; the
  // opaque pixel stays as it is.
  EXPECT_EQ(image->rgba, (Bytes{255, 0, 0, 255, 100, 50, 25, 128}));
  EXPECT_THAT(xclip_.args(1), ElementsAre("-selection", "clipboard", "-t", "TARGETS", "-o"));
  EXPECT_THAT(xclip_.args(2), ElementsAre("-selection", "clipboard", "-t", "image/png", "-o"));
}

TEST_F(ClipboardImageTest, NoImageTypeNoFailureNoImage) {
  xclip_.answer(1, "TARGETS\nUTF8_STRING\ntext/plain\n");
  EXPECT_FALSE(clipboard_image(xclip_.path()));
  EXPECT_EQ(xclip_.calls(), 1) << "a missing type is never asked for";

  xclip_.answer(2, "", 1, "Error: Can't open display");
  EXPECT_FALSE(clipboard_image(xclip_.path()));

  xclip_.answer(3, "image/png\n");
  // The type is offered but the data can't be decoded, which also gives no image.
  xclip_.answer(4, "not a png");
  EXPECT_FALSE(clipboard_image(xclip_.path()));
  EXPECT_EQ(xclip_.calls(), 4);
}

TEST(Premultiply, RoundsToTheNearestValue) {
  // With alpha 1, 128 / 255 = 0.502 rounds up to 1; with alpha 127, 3 * 127 / 255 = 1.49 rounds
  // down to 1.
  Bytes px = {255, 255, 255, 0, 255, 128, 1, 1, 10, 20, 30, 255, 255, 254, 3, 127};
  premultiply_alpha(px);
  EXPECT_EQ(px, (Bytes{0, 0, 0, 0, 1, 1, 0, 1, 10, 20, 30, 255, 127, 127, 1, 127}));
}

}  // namespace
}  // namespace qv
