/*
 * Turns a presentation record into bytes and back. Small helpers each write or read one kind of
 * value (a counted text, a list count, a sized embedded file), and the record routines are built
 * from them in one shared field order, so a change on the writing side needs the same change on
 * the reading side. Creating a presentation fills a record, serialises it into memory and only
 * then lets the result reach the disk. Embedded files start as empty in-memory handles, so a
 * default record can be written without further setup.
 */
#include "presentationfile/presentationfile.h"

#include <ctime>
#include <memory>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/stringencoding.h"

namespace {

KZ::FileHandle NewEmbeddedFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

// A text is its byte count in four bytes, then the bytes with no terminator: "Hi" takes 6 bytes
// and an empty text just the 4 of its count. A longer size than INT32_MAX would turn negative in
// the cast, and the reader refuses negative counts.
bool WriteText(const KZ::FileHandle& file, const std::string& text) {
    if (text.size() > size_t(INT32_MAX)) return false;
    return file.WriteInt(int32_t(text.size())) && (text.empty() || file.Write(text.data(), text.size()));
}

bool WriteCount(const KZ::FileHandle& file, size_t count) {
    return count <= size_t(INT32_MAX) && file.WriteInt(int32_t(count));
}

// An invalid handle and an empty file are stored alike, as a size of zero with nothing after it,
// so a reader gets an empty file back for both.
bool WriteEmbedded(const KZ::FileHandle& file, const KZ::FileHandle& embedded) {
    const uint64_t size = embedded.Valid() ? embedded.GetSize() : 0;
    if (!file.WriteUInt64(size)) return false;
    if (size == 0) return true;
    // Content held in memory is written whole from its first byte, wherever the handle's position
    // stands.
    if (const void* bytes = embedded.GetPointerConst()) return file.Write(bytes, size);
    // A disk-backed file is copied through memory from its first byte; its position stays.
    const uint64_t position = embedded.Tell();
    std::string content(size, '\0');
    embedded.Seek(0);
    const bool read = embedded.Read(content.data(), size);
    embedded.Seek(position);
    return read && file.Write(content.data(), size);
}

// A count whose elements take at least `unitBytes` each: one the rest of the file cannot hold
// is refused before anything is sized from it.
bool ReadCount(const KZ::FileHandle& file, uint64_t unitBytes, int32_t& count) {
    if (!file.ReadInt(count) || count < 0) return false;
    // The division rounds down to the number of whole elements that could still follow: with 100
    // bytes left and 12 per element, a count of 8 passes and 9 is refused.
    return uint64_t(count) <= file.Remaining() / unitBytes;
}

bool ReadText(const KZ::FileHandle& file, std::string& text) {
    int32_t length = 0;
    if (!ReadCount(file, 1, length)) return false;
    text.resize(size_t(length));
    return length == 0 || file.Read(text.data(), uint64_t(length));
}

// The size is compared with the bytes left before the buffer is allocated, so a damaged size
// cannot ask for more memory than the file itself holds.
bool ReadEmbedded(const KZ::FileHandle& file, KZ::FileHandle& embedded) {
    uint64_t size = 0;
    if (!file.ReadUInt64(size) || size > file.Remaining()) return false;
    embedded = NewEmbeddedFile();
    if (size == 0) return true;
    std::string bytes(size, '\0');
    if (!file.Read(bytes.data(), size)) return false;
    embedded.Write(bytes.data(), size);
    // Writing left the position at the end; the rewind lets the next user read from the first
    // byte.
    embedded.Seek(0);
    return true;
}

// The least bytes one element of each list takes on disk.
constexpr uint64_t k_projectBytes = 3 * 4;
// An empty name, the format number and the size of an empty embedded file: 16 bytes.
constexpr uint64_t k_fileBytes = 4 + 4 + 8;
// Version 2 adds the size field of the thumbnail, so the least narration grows from 16 to 24
// bytes. Taking 24 for a version 1 file could refuse a valid list of short narrations near the end
// of the file.
uint64_t NarrationBytes(uint16_t version) { return 4 + 4 + 8 + (version >= 2 ? 8 : 0); }

// Fills the record field by field and stops at the first failure, leaving it partly filled; the
// caller therefore passes a scratch record. The version is read first because the size and layout
// of the narrations depend on it.
bool ReadBody(const KZ::FileHandle& file, PresentationFile& read) {
    PresentationFile::PresentationFileHeader& h = read.header;
    if (!file.ReadUInt16(h.formatVersion) || !file.ReadUInt(h.minBuildNumber) || !ReadText(file, h.title) ||
        !ReadText(file, h.author) || !ReadText(file, h.creationDateString) || !ReadText(file, h.description))
        return false;
    int32_t count = 0;
    if (!ReadCount(file, 4, count)) return false;
    read.tags.resize(size_t(count));
    for (std::string& tag : read.tags)
        if (!ReadText(file, tag)) return false;
    if (!ReadEmbedded(file, read.preview)) return false;
    if (!ReadCount(file, k_projectBytes, count)) return false;
    read.projects.resize(size_t(count));
    for (PresentationFile::NarrationProject& project : read.projects)
        if (!ReadText(file, project.name) || !ReadText(file, project.hash) || !ReadText(file, project.url)) return false;
    if (!ReadCount(file, k_fileBytes, count)) return false;
    read.files.resize(size_t(count));
    for (PresentationFile::SupplementaryFile& entry : read.files)
        if (!ReadText(file, entry.name) || !file.ReadInt(entry.format) || !ReadEmbedded(file, entry.file)) return false;
    if (!ReadCount(file, NarrationBytes(h.formatVersion), count)) return false;
    read.narrations.resize(size_t(count));
    for (PresentationFile::Narration& narration : read.narrations) {
        if (!ReadText(file, narration.narrationName) || !file.ReadInt(narration.narrationDurationSeconds) ||
            !ReadEmbedded(file, narration.narrationRecording))
            return false;
        // For a version 1 file nothing is read here, and the thumbnail stays the empty file its
        // constructor made.
        if (h.formatVersion >= 2 && !ReadEmbedded(file, narration.narrationThumbnail)) return false;
    }
    return true;
}

}  // namespace

PresentationFile::PresentationFile() : preview(NewEmbeddedFile()) {}
PresentationFile::SupplementaryFile::SupplementaryFile() : file(NewEmbeddedFile()) {}
PresentationFile::Narration::Narration()
    : narrationRecording(NewEmbeddedFile()), narrationThumbnail(NewEmbeddedFile()) {}

// Reading moves the position of the thumbnail file even though the method is const, so it is
// rewound both before and after. A picture that fails to decode is replaced by an empty one, since
// a failed read may have filled part of it.
Raster PresentationFile::Narration::GetRaster() const {
    if (!narrationThumbnail.Valid() || narrationThumbnail.GetSize() == 0) return Raster();
    narrationThumbnail.Seek(0);
    Raster picture;
    if (!KZ::Read(narrationThumbnail, picture)) picture = Raster();
    narrationThumbnail.Seek(0);
    return picture;
}

// Once a step fails, `ok` stays false and every later step is skipped, but the bytes already
// written remain in the file. Callers that must not leave half a record behind write to memory
// first.
bool WritePresentationFileRecord(const KZ::FileHandle& file, const PresentationFile& record) {
    const PresentationFile::PresentationFileHeader& h = record.header;
    bool ok = file.Valid() && file.WriteUInt16(h.formatVersion) && file.WriteUInt(h.minBuildNumber) &&
              WriteText(file, h.title) && WriteText(file, h.author) && WriteText(file, h.creationDateString) &&
              WriteText(file, h.description) && WriteCount(file, record.tags.size());
    for (size_t i = 0; ok && i < record.tags.size(); ++i) ok = WriteText(file, record.tags[i]);
    ok = ok && WriteEmbedded(file, record.preview) && WriteCount(file, record.projects.size());
    for (size_t i = 0; ok && i < record.projects.size(); ++i) {
        const PresentationFile::NarrationProject& p = record.projects[i];
        ok = WriteText(file, p.name) && WriteText(file, p.hash) && WriteText(file, p.url);
    }
    ok = ok && WriteCount(file, record.files.size());
    for (size_t i = 0; ok && i < record.files.size(); ++i) {
        const PresentationFile::SupplementaryFile& f = record.files[i];
        ok = WriteText(file, f.name) && file.WriteInt(f.format) && WriteEmbedded(file, f.file);
    }
    ok = ok && WriteCount(file, record.narrations.size());
    for (size_t i = 0; ok && i < record.narrations.size(); ++i) {
        const PresentationFile::Narration& n = record.narrations[i];
        // The thumbnail goes out only from version 2 on, matching the condition in the reader; a
        // record whose header says version 1 is written without it.
        ok = WriteText(file, n.narrationName) && file.WriteInt(n.narrationDurationSeconds) &&
             WriteEmbedded(file, n.narrationRecording) &&
             (h.formatVersion < 2 || WriteEmbedded(file, n.narrationThumbnail));
    }
    if (!ok) Print(LogError, "A presentation could not be written to %s: IO Error", file.GetPath().string().c_str());
    return ok;
}

// Reads into a local record and moves it out only after the whole body succeeded, which is what
// keeps the caller's record intact on failure.
bool ReadPresentationFileRecord(const KZ::FileHandle& file, PresentationFile& record) {
    PresentationFile read;
    if (!file.Valid() || !ReadBody(file, read)) {
        Print(LogError, "%s is not a whole presentation file (a count or size runs past its end): IO Error",
              file.GetPath().string().c_str());
        return false;
    }
    record = std::move(read);
    return true;
}

// Serialising into memory first means that a text or list too large for the format fails before
// the disk is touched.
bool WritePresentationFileReplacing(const std::filesystem::path& path, const PresentationFile& record) {
    const KZ::FileHandle memory = NewEmbeddedFile();
    if (!WritePresentationFileRecord(memory, record)) return false;
    std::error_code error;
    // With an error code passed in, a folder that cannot be created does not throw; the caller
    // learns the outcome from the write below.
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path(), error);
    return KZ::FileSystem::WriteFileReplacing(path, memory.GetPointerConst(), memory.GetSize());
}

std::string PresentationCreationDate() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The reentrant form fills the caller's own structure rather than a static one shared between
    // threads.
    gmtime_r(&now, &utc);
    // With a four-digit year the text is 20 characters, so it fits with its terminator.
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%dT%TZ", &utc);
    return text;
}

bool CreatePresentationFileOnDisk(const std::string& title, const std::string& author, const std::string& description,
                                  int minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
                                  const std::vector<PresentationFile::SupplementaryFile>& files,
                                  const std::vector<PresentationFile::Narration>& narrations) {
    PresentationFile record;
    record.header.formatVersion = PresentationFile::k_currentVersion;
    record.header.minBuildNumber = uint32_t(minBuildNumber);
    record.header.title = title;
    record.header.author = author;
    record.header.description = description;
    record.header.creationDateString = PresentationCreationDate();
    record.projects = projects;
    record.files = files;
    record.narrations = narrations;
    // The extension is added before the conversion, so the title "Talk" becomes
    // "presentation/Talk.qvp".
    const std::filesystem::path relative =
        std::filesystem::path("presentation") / StringEncoding::ASCIIToUnicode(title + ".qvp");
    return WritePresentationFileReplacing(KZ::FileSystem::GetAbsolutePath(relative, KZ::Location::ProgramData),
                                          record);
}
