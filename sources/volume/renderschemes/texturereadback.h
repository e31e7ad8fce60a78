#pragma once
// A 2D texture's first level read back as 8-bit RGBA: the raster has the level's own size
// (whatever the texture object reports) and the pack state is set for the read alone. Needs
// a current GL context; an empty raster when the texture has no level.
#include "voxels/raster.h"

namespace KZ {
class Texture;
}

Raster ReadTextureRGBA8(KZ::Texture& texture);
