#pragma once
// Decodes one JPEG 2000 code stream held in memory into one plane of interleaved 8-bit or
// 16-bit samples.
#include <cstdint>

#include "voxels/dicomreader.h"

// The plane (m_depth left 0). Throws std::logic_error with the reason on every failure: no
// input, a stream the library rejects (also a truncated one), components of different
// sizes or precisions, more than 16 bits of precision, or, when `maxSamples` is not 0, an
// image of more samples than that (checked before anything is decoded). 12-bit samples become
// bytes (m_reducedFrom 12) unless `keepTwelveBits`, which keeps them as 16-bit samples.
DICOMReader::Description DecodeJ2kData(const uint8_t* data, uint32_t length, uint64_t maxSamples = 0,
                                       bool keepTwelveBits = false);
