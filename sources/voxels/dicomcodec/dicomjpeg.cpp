// The transfer syntaxes of DICOM that DCMTK decodes, in memory: JPEG (dcmjpeg), JPEG-LS
// (dcmjpls); the codec module libqvistor-dcmtk.so (see
// dicomcodec.h).
#include "voxels/dicomcodec.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "voxels/dicomdecoding.h"

namespace {

std::mutex s_codecMutex;
bool s_codecsRegistered = false;

// The frames are decompressed in memory; there is no temporary file that parallel readers
// could share.
bool ReadLayout(DcmDataset& dataset, DICOMFileInfo& info) {
    Uint16 rows = 0, columns = 0, allocated = 0, stored = 0, representation = 0, samples = 1, planar = 0;
    OFString photometric;
    if (dataset.findAndGetUint16(DCM_Rows, rows).bad() || dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        dataset.findAndGetUint16(DCM_BitsAllocated, allocated).bad())
        return false;
    dataset.findAndGetUint16(DCM_BitsStored, stored);
    dataset.findAndGetUint16(DCM_PixelRepresentation, representation);
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    dataset.findAndGetUint16(DCM_PlanarConfiguration, planar);
    // The decoders change the colour model (YBR_FULL_422 to RGB, say) and say so here.
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    Sint32 frames = 1;
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1) frames = 1;
    info.m_ivSize = glm::ivec3(columns, rows, frames);
    info.m_iAllocated = allocated;
    info.m_iStored = stored;
    info.m_bSigned = representation == 1;
    info.m_iComponentCount = samples;
    info.m_iPlanarConfig = planar;
    info.m_photometric = photometric.c_str();
    while (!info.m_photometric.empty() && info.m_photometric.back() == ' ') info.m_photometric.pop_back();
    info.m_bIsBigEndian = false;
    return true;
}

// A JPEG stream from its start of image up to and including its frame header, segment by
// segment: every marker before the frame header must carry a length of at least 2 that stays
// inside the fragment. The library walks these segments itself and does not survive a
// damaged length, so it only sees frames that pass.
struct FrameHeader {
    int height = 0;
    int width = 0;
    int components = 0;
};

bool SoundUpToFrameHeader(const std::vector<uint8_t>& s, FrameHeader& frame) {
    if (s.size() < 4 || s[0] != 0xFF || s[1] != 0xD8) return false;
    size_t p = 2;
    while (p + 4 <= s.size()) {
        if (s[p] != 0xFF) return false;
        const uint8_t marker = s[p + 1];
        // JPEG-LS frames start with SOF55 (F7).
        const bool frameHeader =
            (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xF7;
        // Only segments that may stand before the frame header: tables, restart interval,
        // comments, application data and JPEG-LS preset parameters (F8).
        const bool table = marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD || marker == 0xFE ||
                           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xF8;
        if (!frameHeader && !table) return false;
        const size_t length = (size_t(s[p + 2]) << 8) | s[p + 3];
        if (length < 2 || p + 2 + length > s.size()) return false;
        if (frameHeader) {
            if (length < 8) return false;
            // Precision, then the height, width and component count of the frame.
            frame.height = (int(s[p + 5]) << 8) | s[p + 6];
            frame.width = (int(s[p + 7]) << 8) | s[p + 8];
            frame.components = s[p + 9];
            return true;
        }
        p += 2 + length;
    }
    return false;
}

// The encapsulated frames as the library holds them: a basic offset table that is empty or
// points at frame starts, as many frame starts as the data set has frames, and each of them
// sound as far as is checked here. JPEG and JPEG-LS frames start with an item opening with a
// start of image and are sound up to their frame header, of the header's size.
bool FramesLookSound(DcmDataset& dataset, DcmElement& pixels, std::string& why) {
    DcmPixelSequence* sequence = nullptr;
    E_TransferSyntax syntax = EXS_Unknown;
    const DcmRepresentationParameter* parameter = nullptr;
    auto& pixelData = static_cast<DcmPixelData&>(pixels);
    pixelData.getOriginalRepresentationKey(syntax, parameter);
    if (pixelData.getEncapsulatedRepresentation(syntax, parameter, sequence).bad() || !sequence ||
        sequence->card() < 2) {
        why = "the compressed pixel data are not encapsulated in items";
        return false;
    }
    Sint32 frames = 1;
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1) frames = 1;
    Uint16 samples = 1, rows = 0, columns = 0;
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    dataset.findAndGetUint16(DCM_Rows, rows);
    dataset.findAndGetUint16(DCM_Columns, columns);
    std::vector<uint32_t> starts;  // item offsets of frame starts, from the first fragment's item
    uint32_t position = 0;
    std::vector<uint8_t> bytes;
    for (unsigned long i = 1; i < sequence->card(); ++i) {
        DcmPixelItem* item = nullptr;
        Uint8* data = nullptr;
        if (sequence->getItem(item, i).bad() || !item) return false;
        const Uint32 length = item->getLength();
        if (length && (item->getUint8Array(data).bad() || !data)) {
            why = "a fragment cannot be read";
            return false;
        }
        if (i == 1 || (length >= 2 && data[0] == 0xFF && data[1] == 0xD8)) {
            bytes.assign(data, data + length);
            FrameHeader header;
            if (!SoundUpToFrameHeader(bytes, header)) {
                why = "JPEG frame " + std::to_string(starts.size()) + " is damaged before its frame header";
                return false;
            }
            // A frame of another size would decode into part of the frame's buffer and leave
            // the rest as it was. (A height of 0 is given later by a DNL marker.)
            if (header.width != int(columns) || (header.height != int(rows) && header.height != 0) ||
                header.components != int(samples)) {
                why = "JPEG frame " + std::to_string(starts.size()) + " is " + std::to_string(header.width) + " x " +
                      std::to_string(header.height) + " pixels of " + std::to_string(header.components) +
                      " sample(s); the header announces " + std::to_string(columns) + " x " + std::to_string(rows) +
                      " of " + std::to_string(samples);
                return false;
            }
            starts.push_back(position);
        }
        position += 8 + length;
    }
    if (starts.size() != size_t(frames)) {
        why = "the number of compressed frames differs from the number of frames in the header";
        return false;
    }
    DcmPixelItem* table = nullptr;
    Uint8* offsets = nullptr;
    if (sequence->getItem(table, 0).bad() || !table) return false;
    const Uint32 tableLength = table->getLength();
    if (tableLength == 0) return true;
    if (tableLength != 4 * starts.size() || table->getUint8Array(offsets).bad() || !offsets) {
        why = "the basic offset table does not list one offset a frame";
        return false;
    }
    for (size_t f = 0; f < starts.size(); ++f) {
        uint32_t offset;
        memcpy(&offset, offsets + 4 * f, 4);
        if (offset != starts[f]) {
            why = "the basic offset table does not point at the JPEG frames";
            return false;
        }
    }
    return true;
}

// Puts the text to log into `error`; answers false for the failing decode.
__attribute__((format(printf, 2, 3))) bool Fail(std::string& error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    error.assign(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) vsnprintf(error.data(), error.size() + 1, format, again);
    va_end(again);
    return false;
}

void RegisterCodecs() {
    std::lock_guard<std::mutex> lock(s_codecMutex);
    if (s_codecsRegistered) return;
    // The engine reports failures itself; the library's own logger would write to stderr.
    OFLog::configure(OFLogger::OFF_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
    s_codecsRegistered = true;
}

void CleanupCodecs() {
    std::lock_guard<std::mutex> lock(s_codecMutex);
    if (!s_codecsRegistered) return;
    DJDecoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    s_codecsRegistered = false;
}

bool Decompress(DICOMFileInfo& info, int frameIndex, std::vector<uint8_t>& bytes, bool& oneFrame, std::string& error) {
    using DICOMDecoding::k_maxPixelBytes;
    RegisterCodecs();
    oneFrame = false;
    const std::string& path = info.m_strFileName;
    DcmFileFormat file;
    OFCondition status = file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 4096);
    if (status.bad()) {
        return Fail(error, "the DICOM library cannot load it for decoding: %s", status.text());
    }
    DcmDataset* dataset = file.getDataset();
    const DcmXfer original(dataset->getOriginalXfer());
    DcmElement* pixels = nullptr;
    std::string why;
    // Pixel data that are not encapsulated (a deflated data set) need no decoder.
    if (original.isEncapsulated() && !DcmCodecList::canChangeCoding(original.getXfer(), EXS_LittleEndianExplicit)) {
        why = "there is no decoder for it";
    } else if (dataset->findAndGetElement(DCM_PixelData, pixels).bad() || !pixels ||
               pixels->ident() != EVR_PixelData) {
        why = "the DICOM library finds no pixel data";
    } else if (original.isEncapsulated() && !FramesLookSound(*dataset, *pixels, why)) {
        why = "the data are damaged: " + why;
    }
    if (!why.empty()) {
        return Fail(error, "its pixel data in the transfer syntax \"%s\" cannot be decoded: %s",
              original.getXferName(), why.c_str());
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
        return Fail(error, "its pixel data in the transfer syntax \"%s\" cannot be decoded%s%s",
              original.getXferName(), status.bad() ? ": " : "", status.bad() ? status.text() : "");
    }
    if (dataset->findAndGetElement(DCM_PixelData, pixels).bad() || !pixels || !ReadLayout(*dataset, info)) {
        return Fail(error, "the decoded data set has no pixel data or image size");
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
        return Fail(error, "the decoded pixel data cannot be read");
    }
    bytes.assign(data, data + length);
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const DICOMCodecEntries* QvDICOMCodecEntries() {
    static const DICOMCodecEntries s_entries{RegisterCodecs, CleanupCodecs, Decompress};
    return &s_entries;
}
