#pragma once
// Putting a picture on the system clipboard: xclip takes it as PNG and keeps serving it in the
// background, as the clipboard's owner, until something else is copied.

#include "pdf/image.hpp"

namespace qv {

// False when there is no xclip, it could not take the picture, or encoding failed.
bool put_clipboard_image(const RgbaImage& image);

}  // namespace qv
