// The DICOM reader's side of the codec module libqvistor-dcmtk.so: opened beside the engine
// library on the first compressed plane, so that programs that never decode one never load
// DCMTK (see dicomcodec.h).
#include <string>

#include "voxels/dicomcodec.h"
#include "voxels/dicomdecoding.h"
#include "voxels/dicomreader.h"
#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

Platform::ModuleEntry s_codecEntries(QV_DICOM_CODEC_MODULE, QV_DICOM_CODEC_ENTRIES);

// The module's entries, or nullptr (reported once) when it cannot be opened.
const DICOMCodecEntries* Codec(bool open) {
    if (!open && !s_codecEntries.IsLoaded()) return nullptr;
    static const DICOMCodecEntries* const s_entries = [] {
        std::string why;
        const auto entry = s_codecEntries.As<const DICOMCodecEntries* (*)()>(&why);
        if (!entry) {
            Print(LogError, "Compressed DICOM pixel data cannot be decoded: %s", why.c_str());
            return static_cast<const DICOMCodecEntries*>(nullptr);
        }
        return entry();
    }();
    return s_entries;
}

}  // namespace

// Registering before the module is open has nothing to do: the first decode registers.
void DICOMReader::RegisterDecoderCodecs() {
    if (const DICOMCodecEntries* codec = Codec(false)) codec->registerCodecs();
}

void DICOMReader::CleanupDecoderCodecs() {
    if (const DICOMCodecEntries* codec = Codec(false)) codec->cleanupCodecs();
}

namespace DICOMDecoding {

bool DecompressWithLibrary(DICOMFileInfo& info, int frameIndex, std::vector<uint8_t>& bytes, bool& oneFrame,
                           std::string& why) {
    oneFrame = false;
    const DICOMCodecEntries* codec = Codec(true);
    if (!codec) {
        why = "the DICOM codec module cannot be loaded";
        return false;
    }
    return codec->decompress(info, frameIndex, bytes, oneFrame, why);
}

}  // namespace DICOMDecoding
