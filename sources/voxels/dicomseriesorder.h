#pragma once
// The order of the files of a DICOM series: by position along the slice normal where every
// file states its position and orientation, then by instance number, then by file name. No
// file is left out; two files at one position cannot both be planes of one volume.
#include <string>
#include <vector>

#include "voxels/dicomfileinfo.h"

namespace DICOMSeriesOrder {

struct Slice {
    std::string path;  // also the last key: names in byte order
    DICOMFileInfo info;
};

// Sorts `slices` in plane order. `spacing` gets the distance between the first two planes
// where positions order them (0 otherwise). False, with `error` naming the files, when two
// lie at one position, when a file has another orientation than the first, when the planes
// step not along their normal (a gantry tilt) or when one step differs from the first (a
// plane missing).
bool Order(std::vector<Slice>& slices, float& spacing, std::string& error);

// Whether every slice states its position and orientation, so that positions order them.
bool HavePositions(const std::vector<Slice>& slices);

}  // namespace DICOMSeriesOrder
