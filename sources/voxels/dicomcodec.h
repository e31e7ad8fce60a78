#pragma once
// What the DICOM reader calls in the codec module libqvistor-dcmtk.so: DCMTK's decoders of
// JPEG and JPEG-LS pixel data (RLE and deflated data sets are read by the engine itself).
// DCMTK and what it needs (libxml2, ICU, the JPEG codec libraries) stay out of the engine's
// start; the reader opens the module beside libqvistor.so on its first compressed plane.
// The module calls nothing of the engine: it answers with texts that the reader logs.
#include <cstdint>
#include <string>
#include <vector>

#include "voxels/dicomfileinfo.h"

struct DICOMCodecEntries {
    // Registers the decoders with DCMTK, once; later calls do nothing.
    void (*registerCodecs)();
    // Removes them again (a later decode registers them anew).
    void (*cleanupCodecs)();
    // As DICOMDecoding::DecompressWithLibrary; on failure `error` holds the text to log.
    bool (*decompress)(DICOMFileInfo& info, int frameIndex, std::vector<uint8_t>& bytes, bool& oneFrame,
                       std::string& error);
};

// The module's one exported name: its entry table, valid for the life of the process.
#define QV_DICOM_CODEC_ENTRIES "QvDICOMCodecEntries"
extern "C" const DICOMCodecEntries* QvDICOMCodecEntries();
