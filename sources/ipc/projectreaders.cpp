/*
 * Chooses a reader by file type, opens it and folds its outcome into one result. Open dispatches
 * to the format's reader, and the two Opened helpers bring both opening styles, a status filled
 * through a reader object and a ready result, to a provider plus a reason text. OpenProjectReader
 * then sends a thrown exception, an invalid provider and an empty volume alike through Refused, so
 * the caller gets one kind of user message.
 */
#include "ipc/projectreaders.h"

#include <exception>
#include <memory>

#include "kzframework/kzassert.h"
#include "voxels/czireader.h"
#include "voxels/dicomreader.h"
#include "voxels/hdf5reader.h"
#include "voxels/jpegreader.h"
#include "voxels/nd2reader.h"
#include "voxels/olympushelpers/framemanager.h"
#include "voxels/pngreader.h"
#include "voxels/tiffreader.h"

namespace Ipc {

// This switch, the one in ReaderName and the one in Open must list the same types. A type accepted
// here but absent from Open would end in a refusal without a reason, and its message would call
// the format "unsupported" if ReaderName lacked it too.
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

// The reader opened by `open`, or its reason in `why`.
template <typename Reader, typename Open>
DataProvider Opened(Open open, std::string& why) {
    // For readers opened through a member call: the provider shares ownership of the reader on
    // success, while on failure the reader is released on return and just its message survives in
    // `why`.
    auto reader = std::make_shared<Reader>();
    const KZ::Status opened = open(*reader);
    if (opened.IsOk()) return DataProvider(reader);
    why = KZ::UserMessage(opened);
    return {};
}

// For openers that already return a provider or a status. An invalid provider is the sign of
// failure in both overloads, and `why` is written only then.
DataProvider Opened(KZ::Result<DataProvider> opened, std::string& why) {
    if (opened) return std::move(opened).Value();
    why = KZ::UserMessage(opened.GetStatus());
    return {};
}

// Single-file formats get `reference` and per-plane formats get `files`, so the caller has to fill
// the one its type uses.
DataProvider Open(DirectoryDescription::FileType type, const std::string& reference,
                  const std::vector<std::string>& files, bool timeSeries, int keepBits, std::string& why,
                  std::string& note) {
    switch (type) {
        case DirectoryDescription::Imaris: return Opened(OpenHDF5(reference), why);
        case DirectoryDescription::DICOM:
            return Opened<DICOMReader>(
                [&](DICOMReader& r) {
                    // Only the exact value 16 keeps the stored bits; the default 0 and other
                    // values leave the reduction on.
                    r.SetKeepStoredBits(keepBits == 16);
                    KZ::Status opened = r.OpenFiles(files);
                    // The reduction is asked about only after a successful open, so a failed
                    // series leaves no note.
                    if (opened.IsOk() && r.GetReducedFromBits() == 12)
                        note = "12-bit samples reduced to 8 bits; give 16 to keep them.";
                    return opened;
                },
                why);
        case DirectoryDescription::TIFF: return Opened(OpenTIFFs(files, timeSeries), why);
        case DirectoryDescription::PNG: return Opened(OpenPNGs(files), why);
        case DirectoryDescription::JPEG: return Opened(OpenJPEGs(files), why);
        case DirectoryDescription::VSI:
        // Both Olympus types share one opener; the distinction survives only in ReaderName, for
        // the messages.
        case DirectoryDescription::OIR: return Opened(OpenOlympus(reference), why);
        case DirectoryDescription::ND2: return Opened(OpenNd2(reference), why);
        case DirectoryDescription::CZI: return Opened(OpenCZI(reference), why);
        // Leaves `why` empty, which Refused turns into a message without a reason.
        default: return {};
    }
}

// The user's text for a source that did not open, `reason` the reader's own (may be empty).
KZ::Status Refused(DirectoryDescription::FileType type, const std::string& referenceFile, const std::string& reason) {
    // The colon belongs to the reason, so an empty one leaves a clean sentence. For PNG, "a.png"
    // and "bad header" the text is: The file "a.png" could not be read as PNG data: bad header.
    const std::string because = reason.empty() ? "" : ": " + reason;
    if (type == DirectoryDescription::TIFF)
        return KZ::Status::Corrupt("The image files could not be opened as one TIFF stack" + because + ".");
    return KZ::Status::Corrupt("The file \"" + referenceFile + "\" could not be read as " + ReaderName(type) + " data" +
                               because + ".");
}

}  // namespace

// `note` is written only on success, and then even when nothing was changed, which empties it.
// After a failure it keeps what the caller had in it.
KZ::Result<DataProvider> OpenProjectReader(DirectoryDescription::FileType type, const std::string& referenceFile,
                                           const std::vector<std::string>& files, bool timeSeries, int keepBits,
                                           std::string* note) {
    DataProvider provider;
    std::string reason, changed;
    try {
        provider = Open(type, referenceFile, files, timeSeries, keepBits, reason, changed);
    } catch (const std::exception& e) {
        // The engine's log keeps a TIFF series' reason too, as OpenTIFFs logs it.
        if (type == DirectoryDescription::TIFF)
            Print(LogError, "Could not open TIFF series starting with %s: %s",
                  files.empty() ? "(no file)" : files.front().c_str(), e.what());
        return Refused(type, referenceFile, e.what());
    }
    // Validity has to be settled before the size is asked for, as a failed open yields an empty
    // provider.
    if (!provider.Valid()) return Refused(type, referenceFile, reason);
    const glm::ivec3 size = provider.GetSize();
    // A reader can open without error and still hold nothing: a size of 512 x 512 x 0, or zero
    // frames, is refused here.
    if (size.x <= 0 || size.y <= 0 || size.z <= 0 || provider.GetFrameCount() <= 0)
        return Refused(type, referenceFile, "it holds no voxels");
    if (note) *note = changed;
    return provider;
}

}  // namespace Ipc
