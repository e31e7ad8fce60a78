#pragma once
// The readers a new project can be made from, chosen by the file type of the reference file:
// the table shared by the command line and the instrument facade.
#include <string>
#include <vector>

#include "kzframework/kzresult.h"
#include "voxels/directorydescription.h"
#include "voxels/ireader.h"

namespace Ipc {

// True for the file types a reader below takes (Imaris, DICOM, TIFF, PNG, JPEG, VSI, OIR,
// ND2, CZI).
bool HasProjectReader(DirectoryDescription::FileType type);
// The format's name in texts ("TIFF", "CZI", ...).
std::string ReaderName(DirectoryDescription::FileType type);
// Opens the series (`files`, for the per-plane formats) or the reference file (single-file
// formats). `timeSeries` reaches only the TIFF reader: each file is then one time frame.
// A failure's message is the text for the user: the file, the format, and what the reader
// reported (or that it gave no voxels). `keepBits` 16 asks readers that reduce samples by
// default (DICOM's 12 stored bits) to keep them; `note` (when given) receives what the reader
// changed on the way, for the user.
KZ::Result<DataProvider> OpenProjectReader(DirectoryDescription::FileType type, const std::string& referenceFile,
                                           const std::vector<std::string>& files, bool timeSeries, int keepBits = 0,
                                           std::string* note = nullptr);

}  // namespace Ipc
