#pragma once
// Image operations of the capture code: resampling a picture and encoding it as PNG.
#include <string>

class Raster;

// A 2-D raster (depth 1) resampled to width x height; invalid for an invalid input or size.
Raster Resize(const Raster& image, int width, int height);
// The PNG encoding of a 2-D 8-bit raster (R8, RGB8 or RGBA8, depth 1); empty (logged) for
// anything else.
std::string Raster2PNG(const Raster& image);
