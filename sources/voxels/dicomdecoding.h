#pragma once
// What the DICOM reader's plane decoding shares between its files (not for other users).
#include <cstdint>
#include <string>
#include <vector>

#include "voxels/dicomfileinfo.h"

namespace DICOMDecoding {

// Uncompressed sizes beyond this, or beyond this many times the file size for compressed
// data, are taken as a damaged header rather than allocated.
constexpr uint64_t k_maxPixelBytes = uint64_t(0xFFFFFFFF);
constexpr uint64_t k_maxCompressionRatio = uint64_t(1) << 16;

// Decodes the compressed pixel data (JPEG, JPEG-LS) of `info`'s file
// through the DICOM library into `bytes`
// (little endian samples) and sets the layout fields of `info` (size, frames, samples, bits,
// sign, planar configuration) from the decompressed data set. `oneFrame` tells whether
// `bytes` hold frame `frameIndex` alone or every frame of the file. False, with the reason in
// `why`, when the library cannot load or decode the file.
bool DecompressWithLibrary(DICOMFileInfo& info, int frameIndex, std::vector<uint8_t>& bytes, bool& oneFrame,
                           std::string& why);

// Frame `frameIndex` of RLE Lossless pixel data into `bytes` (little endian samples, a pixel's
// samples together). False with the reason (naming the frame) when the frame is damaged or
// does not decode to exactly its image size.
bool DecodeRle(const DICOMFileInfo& info, int frameIndex, std::vector<uint8_t>& bytes, std::string& why);

// `size` bytes of the pixel data of a deflated data set, from `skip` bytes after their start:
// the stream is inflated only that far. False with the reason when it is damaged or ends
// before.
bool ReadDeflatedPixels(const DICOMFileInfo& info, uint64_t skip, uint64_t size, std::vector<uint8_t>& bytes,
                        std::string& why);

}  // namespace DICOMDecoding
