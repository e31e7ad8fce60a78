// The JPEG transfer syntaxes of DICOM, decoded by DCMTK's dcmjpeg codecs in memory.
#include "foundation/voxels/dicomdecoding.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <cstring>
#include <mutex>

#include "foundation/voxels/dicomreader.h"
#include "kzframework/kzassert.h"

namespace {

std::mutex s_codecMutex;
bool s_codecsRegistered = false;

// The frames are decompressed in memory; there is no temporary file that parallel readers
// could share.
bool ReadLayout(DcmDataset& dataset, DICOMFileInfo& info) {
    Uint16 rows = 0, columns = 0, allocated = 0, stored = 0, representation = 0, samples = 1, planar = 0;
    if (dataset.findAndGetUint16(DCM_Rows, rows).bad() || dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        dataset.findAndGetUint16(DCM_BitsAllocated, allocated).bad())
        return false;
    dataset.findAndGetUint16(DCM_BitsStored, stored);
    dataset.findAndGetUint16(DCM_PixelRepresentation, representation);
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    dataset.findAndGetUint16(DCM_PlanarConfiguration, planar);
    Sint32 frames = 1;
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1) frames = 1;
    info.m_ivSize = glm::ivec3(columns, rows, frames);
    info.m_iAllocated = allocated;
    info.m_iStored = stored;
    info.m_bSigned = representation == 1;
    info.m_iComponentCount = samples;
    info.m_iPlanarConfig = planar;
    info.m_bIsBigEndian = false;
    return true;
}

}  // namespace

void DICOMReader::RegisterDecoderCodecs() {
    std::lock_guard<std::mutex> lock(s_codecMutex);
    if (s_codecsRegistered) return;
    // The engine reports failures itself; the library's own logger would write to stderr.
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    s_codecsRegistered = true;
}

void DICOMReader::CleanupDecoderCodecs() {
    std::lock_guard<std::mutex> lock(s_codecMutex);
    if (!s_codecsRegistered) return;
    DJDecoderRegistration::cleanup();
    s_codecsRegistered = false;
}

namespace DICOMDecoding {

bool DecompressWithLibrary(DICOMFileInfo& info, int frameIndex, std::vector<uint8_t>& bytes, bool& oneFrame) {
    DICOMReader::RegisterDecoderCodecs();
    oneFrame = false;
    const std::string& path = info.m_strFileName;
    DcmFileFormat file;
    OFCondition status = file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 4096);
    if (status.bad()) {
        Print(LogError, "DICOM file %s could not be loaded for decoding: %s", path.c_str(), status.text());
        return false;
    }
    DcmDataset* dataset = file.getDataset();
    const DcmXfer original(dataset->getOriginalXfer());
    DcmElement* pixels = nullptr;
    if (dataset->findAndGetElement(DCM_PixelData, pixels).bad() || !pixels) {
        Print(LogError, "DICOM file %s has no pixel data the DICOM library can find", path.c_str());
        return false;
    }
    // One frame of an unsigned monochrome multi-frame file is decoded alone, so that reading
    // every plane does not decode the whole file every time. Signed samples are shifted by the
    // minimum of the whole file, so they need every frame; colour frames and files where this
    // fails take the whole-file road below too (it converts colour models the same way for all).
    Sint32 frames = 1;
    Uint16 samples = 1, representation = 0;
    dataset->findAndGetSint32(DCM_NumberOfFrames, frames);
    dataset->findAndGetUint16(DCM_SamplesPerPixel, samples);
    dataset->findAndGetUint16(DCM_PixelRepresentation, representation);
    Uint32 frameSize = 0;
    if (frames >= 2 && samples == 1 && representation == 0 && frameIndex >= 0 && frameIndex < frames &&
        pixels->getUncompressedFrameSize(dataset, frameSize).good() && frameSize > 0 &&
        frameSize <= k_maxPixelBytes / 2) {
        std::vector<uint8_t> frame(frameSize + (frameSize & 1));
        Uint32 startFragment = 0;
        OFString colorModel;
        if (pixels->getUncompressedFrame(dataset, static_cast<Uint32>(frameIndex), startFragment, frame.data(),
                                         static_cast<Uint32>(frame.size()), colorModel)
                .good() &&
            ReadLayout(*dataset, info)) {
            frame.resize(frameSize);
            bytes = std::move(frame);
            oneFrame = true;
            return true;
        }
    }
    status = dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    if (status.bad() || !dataset->canWriteXfer(EXS_LittleEndianExplicit)) {
        Print(LogError, "DICOM file %s: pixel data in the transfer syntax \"%s\" cannot be decoded%s%s", path.c_str(),
              original.getXferName(), status.bad() ? ": " : "", status.bad() ? status.text() : "");
        return false;
    }
    if (dataset->findAndGetElement(DCM_PixelData, pixels).bad() || !pixels || !ReadLayout(*dataset, info)) {
        Print(LogError, "DICOM file %s: the decoded data set has no pixel data or image size", path.c_str());
        return false;
    }
    const Uint32 length = pixels->getLength();
    Uint8* data = nullptr;
    if (pixels->getVR() == EVR_OW) {
        Uint16* words = nullptr;
        if (pixels->getUint16Array(words).good()) data = reinterpret_cast<Uint8*>(words);
    } else {
        pixels->getUint8Array(data);
    }
    if (!data && length) {
        Print(LogError, "DICOM file %s: the decoded pixel data cannot be read", path.c_str());
        return false;
    }
    bytes.assign(data, data + length);
    return true;
}

}  // namespace DICOMDecoding
