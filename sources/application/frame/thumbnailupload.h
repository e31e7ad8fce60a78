#pragma once
// A decoded library thumbnail as an element's own sRGB texture (the GPU upload the project
// list and the volume menu share). Frame thread, with the window's context current.
#include "menustates/thumbnaildecoder.h"

namespace KZ {
class GUIElement;
}

// The picture replaces the first texture of the element's material; nothing without a
// material or a picture.
void UploadThumbnail(KZ::GUIElement& element, const Thumbnail::Image& image);
