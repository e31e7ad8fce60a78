#include "ipc/projectreaders.h"

#include <exception>
#include <memory>

#include "foundation/voxels/czireader.h"
#include "foundation/voxels/dicomreader.h"
#include "foundation/voxels/hdf5reader.h"
#include "foundation/voxels/jpegreader.h"
#include "foundation/voxels/nd2reader.h"
#include "foundation/voxels/olympushelpers/framemanager.h"
#include "foundation/voxels/pngreader.h"
#include "foundation/voxels/tiffreader.h"

namespace Ipc {

bool HasProjectReader(DirectoryDescription::FileType type) {
    switch (type) {
        case DirectoryDescription::Imaris:
        case DirectoryDescription::DICOM:
        case DirectoryDescription::TIFF:
        case DirectoryDescription::PNG:
        case DirectoryDescription::JPEG:
        case DirectoryDescription::VSI:
        case DirectoryDescription::OIR:
        case DirectoryDescription::ND2:
        case DirectoryDescription::CZI: return true;
        default: return false;
    }
}

std::string ReaderName(DirectoryDescription::FileType type) {
    switch (type) {
        case DirectoryDescription::Imaris: return "Imaris";
        case DirectoryDescription::DICOM: return "DICOM";
        case DirectoryDescription::TIFF: return "TIFF";
        case DirectoryDescription::PNG: return "PNG";
        case DirectoryDescription::JPEG: return "JPEG";
        case DirectoryDescription::VSI: return "VSI";
        case DirectoryDescription::OIR: return "OIR";
        case DirectoryDescription::ND2: return "ND2";
        case DirectoryDescription::CZI: return "CZI";
        default: return "unsupported";
    }
}

namespace {

DataProvider Open(DirectoryDescription::FileType type, const std::string& reference,
                  const std::vector<std::string>& files, bool timeSeries) {
    switch (type) {
        case DirectoryDescription::Imaris: return OpenHDF5(reference);
        case DirectoryDescription::DICOM: return OpenDICOMs(files);
        case DirectoryDescription::TIFF: return OpenTIFFs(files, timeSeries);
        case DirectoryDescription::PNG: return OpenPNGs(files);
        case DirectoryDescription::JPEG: return OpenJPEGs(files);
        case DirectoryDescription::VSI:
        case DirectoryDescription::OIR: return OpenOlympus(reference);
        case DirectoryDescription::ND2: {
            auto reader = std::make_shared<Nd2Reader>();
            reader->OpenFile(reference);
            return reader->LastOpenFileSucceeded() ? DataProvider(reader) : DataProvider();
        }
        case DirectoryDescription::CZI: {
            auto reader = std::make_shared<CZIReader>();
            return reader->OpenFile(reference) ? DataProvider(reader) : DataProvider();
        }
        default: return {};
    }
}

}  // namespace

DataProvider OpenProjectReader(DirectoryDescription::FileType type, const std::string& referenceFile,
                               const std::vector<std::string>& files, bool timeSeries, std::string* why) {
    DataProvider provider;
    try {
        provider = Open(type, referenceFile, files, timeSeries);
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return {};
    }
    if (!provider.Valid()) return {};
    const glm::ivec3 size = provider.GetSize();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0 || provider.GetFrameCount() <= 0) return {};
    return provider;
}

}  // namespace Ipc
