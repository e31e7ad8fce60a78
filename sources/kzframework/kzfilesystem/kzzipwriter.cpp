/*
 * Writes a zip archive front to back, without seeking. Each added entry goes out at once with its
 * local header, while its central record, 64-bit field and stored name are kept in three lists
 * that share an index. Finish writes those lists and the end records, then moves the temporary
 * file onto the target if a path was given. A failed write sets m_failed, which stops all later
 * writes and makes Finish report failure. Running totals supply the offsets, so they must match
 * the bytes written exactly.
 */
#include "kzframework/kzfilesystem/kzzipwriter.h"

#include <lz4.h>
#include <lz4hc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzchunkeddeflate.h"
#include "kzframework/kzscramble.h"
#include "kzframework/stringencoding.h"

namespace KZ {
namespace {

using namespace ZipDetail;

// Keeps temporary names apart when one process writes several archives to the same path; the
// process id does so between processes.
std::atomic<unsigned> s_zipTempCounter{0};

std::string NarrowName(const std::filesystem::path& name) {
    // Entry names are ISO 8859-1; a UTF-8 path is brought there when every character fits.
    std::string latin1;
    const std::string bytes = name.generic_string();
    return StringEncoding::UTF8ToLatin1(bytes, latin1) ? latin1 : bytes;
}

}  // namespace

// Leaves m_target empty, which tells Finish that there is nothing to rename and that the output is
// the caller's own file.
ZipWriter::ZipWriter(const FileHandle& file, const char* key) : m_file(file), m_key(key ? key : "") {
    if (!m_file.Valid()) {
        QVWARN("Zip archive %s cannot be written: the file is not open.", m_file.GetPath().string().c_str());
        m_failed = true;
    }
}

// The archive is built beside its target under another name, so an existing archive stays in place
// until the new one is complete.
ZipWriter::ZipWriter(const std::filesystem::path& path, const char* key) : m_key(key ? key : ""), m_target(path) {
    m_temporary = path;
    m_temporary += ".zip-" + std::to_string(getpid()) + "-" + std::to_string(s_zipTempCounter++);
    m_file = OpenDiskFile(m_temporary, IFile::FILE_WRITE);
    if (!m_file.Valid()) {
        QVWARN("Zip archive %s cannot be written: cannot create %s.", path.string().c_str(),
               m_temporary.string().c_str());
        m_failed = true;
    }
}

// Completes an archive that the caller did not finish. The result is lost here, so a caller who
// needs it must call Finish.
ZipWriter::~ZipWriter() {
    if (!m_finished) Finish();
}

void ZipWriter::Write(const void* data, uint64_t size) {
    if (m_failed) return;
    if (!m_file.Write(data, size)) m_failed = true;
}

// Records pass through Encode into a byte array of their file size, so the layout and padding of
// the structs in memory do not reach the archive.
template <typename Record>
void ZipWriter::WriteRecord(const Record& record) {
    uint8_t bytes[Record::k_size];
    Encode(record, bytes);
    Write(bytes, Record::k_size);
}

bool ZipWriter::CheckName(const std::string& name, bool folder) {
    // Names that climb or start at the root would let an extraction leave its folder.
    const std::string body = folder && !name.empty() && name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    // A folder name must end in "/" and a file name must not: "maps/" passes only as a folder and
    // "maps" only as a file, where "maps/" would give an empty last part.
    bool ok = !body.empty() && name.size() <= k_maxNameLength && (!folder || name.back() == '/');
    size_t start = 0;
    while (ok) {
        const size_t slash = body.find('/', start);
        const std::string part = body.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") ok = false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!ok) QVWARN("Zip entry name \"%s\" refused.", name.c_str());
    return ok;
}

// Converts first and scrambles second; the reader undoes both in reverse order. Scrambling works
// in place and keeps the length.
std::string ZipWriter::StoredName(const std::string& name, bool scramble) const {
    std::string stored = StringEncoding::Latin1ToCP437(name);
    if (scramble) Scramble(stored.data(), stored.size(), m_key.c_str());
    return stored;
}

// Folders must be added before their content and parents before children, because the reader
// builds its tree in archive order and leaves out entries whose parent it has not met.
bool ZipWriter::AddDirectory(const char* name, bool scramble) {
    if (m_finished || !name || !CheckName(name, true)) return false;
    // A scrambled folder carries the flag, so the reader unscrambles its name before it
    // looks for the "/".
    const std::string stored = StoredName(name, scramble);
    ZIPFileHeader local;
    local.GeneralBitFlag = scramble ? 1 : 0;
    local.FilenameLength = static_cast<uint16_t>(stored.size());
    ZIPCDFileHeader central;
    central.GeneralBitFlag = local.GeneralBitFlag;
    central.FilenameLength = local.FilenameLength;
    // All three 32-bit fields defer to the zip64 field, as the zip standard requires of
    // a field that holds them; other tools read the offset from the right place then.
    central.CompressedSize = k_inZip64;
    central.UncompressedSize = k_inZip64;
    ZIPFileCDExtendedInformationExtraField zip64;
    // Taken before m_offset moves on, so it points at this folder's local header.
    zip64.Offset = m_offset;

    m_centralRecords.push_back(central);
    m_centralZip64.push_back(zip64);
    m_names.push_back(stored);
    // Must equal what Finish writes for this entry. For "maps/" that is 46 + 28 + 5 = 79 bytes,
    // while the local part below takes 30 + 5 = 35.
    m_centralSize += ZIPCDFileHeader::k_size + ZIPFileCDExtendedInformationExtraField::k_size + stored.size();
    m_offset += ZIPFileHeader::k_size + stored.size();
    WriteRecord(local);
    Write(stored.data(), stored.size());
    return !m_failed;
}

bool ZipWriter::AddFile(const char* name, FileHandle file, int method, bool scramble) {
    if (!name) return false;
    return AddFile(std::string(name), std::move(file), method, scramble);
}

bool ZipWriter::AddFile(const std::filesystem::path& name, FileHandle file, int method, bool scramble) {
    return AddFile(NarrowName(name), std::move(file), method, scramble);
}

// Packs the content in memory first and touches the lists, totals and file only when that has
// worked. A refused entry thus leaves the archive as it was, and further entries can follow.
bool ZipWriter::AddFile(const std::string& name, FileHandle file, int method, bool scramble) {
    if (m_finished || !CheckName(name, false)) return false;
    if (method != 0 && method != 8 && method != 30) {
        QVWARN("Zip entry %s refused: unsupported compression method %d.", name.c_str(), method);
        return false;
    }
    const std::string converted = StringEncoding::Latin1ToCP437(name);
    std::vector<uint8_t> content;
    try {
        content.assign(file.GetSize(), 0);
    } catch (const std::bad_alloc&) {
        QVWARN("Zip entry %s refused: no memory for its content.", name.c_str());
        return false;
    }
    if (!content.empty()) file.Read(content.data(), std::min<uint64_t>(file.Remaining(), content.size()));

    std::vector<uint8_t> packed;
    const std::vector<uint8_t>* data = &content;
    uint32_t crc = 0;
    bool crcKnown = false;
    if (method == 30) {
        if (content.size() > 0x7FFFFFFFu) {
            Print(LogError, "Passing maximum LZ4 compression size while zipping %s", converted.c_str());
            return false;  // one LZ4 block cannot hold it
        }
        // The bound is the largest size LZ4 can need for this input, so data that does not
        // compress still fits.
        packed.assign(LZ4_compressBound(static_cast<int>(content.size())), 0);
        int size = 0;
        if (!content.empty())
            size = LZ4_compress_HC(reinterpret_cast<const char*>(content.data()), reinterpret_cast<char*>(packed.data()),
                                   static_cast<int>(content.size()), static_cast<int>(packed.size()), 9);
        // Zero is an error only if there was something to pack. Empty content skips LZ4 and
        // becomes zero stored bytes, which the reader accepts without decoding.
        if (size <= 0 && !content.empty()) {
            QVWARN("Zip entry %s refused: LZ4 compression failed.", name.c_str());
            return false;
        }
        packed.resize(static_cast<size_t>(size));
        data = &packed;
    } else if (method == 8) {
        if (content.size() > 0xFFFFFFFFull)
            Print(LogError, "Passing maximum deflate compression size while zipping %s", converted.c_str());
        DeflateSettings settings;
        settings.level = m_deflateLevel;
        // ChunkedDeflate delivers the checksum along with the packed data, which spares a second
        // pass over the content.
        crcKnown = true;
        if (!ChunkedDeflate(content.data(), content.size(), settings, packed, crc)) {
            QVWARN("Zip entry %s refused: deflate failed.", name.c_str());
            return false;
        }
        data = &packed;
    }

    ZIPFileHeader local;
    local.GeneralBitFlag = scramble ? 1 : 0;
    local.CompressionMethod = static_cast<uint16_t>(method);
    // Taken over the plain content, before packing and scrambling, as the reader checks it after
    // undoing both.
    local.CRC32 = crcKnown ? crc : ZipCrc32(content.data(), content.size());
    // The sizes always go into the 64-bit field, even for small files, so one layout covers all of
    // them. The 32-bit fields hold only the marker that sends the reader there.
    local.CompressedSize = k_inZip64;
    local.UncompressedSize = k_inZip64;
    // The length of the converted name also holds for the stored one, as scrambling does not
    // change it.
    local.FilenameLength = static_cast<uint16_t>(converted.size());
    local.ExtraFieldLength = ZIPFileExtendedInformationExtraField::k_size;
    ZIPFileExtendedInformationExtraField localZip64;
    localZip64.UncompressedSize = content.size();
    localZip64.CompressedSize = data->size();

    ZIPCDFileHeader central;
    central.GeneralBitFlag = local.GeneralBitFlag;
    central.CompressionMethod = local.CompressionMethod;
    central.CRC32 = local.CRC32;
    central.CompressedSize = k_inZip64;
    central.UncompressedSize = k_inZip64;
    central.FilenameLength = local.FilenameLength;
    ZIPFileCDExtendedInformationExtraField centralZip64;
    centralZip64.UncompressedSize = localZip64.UncompressedSize;
    centralZip64.CompressedSize = localZip64.CompressedSize;
    centralZip64.Offset = m_offset;

    const std::string stored = StoredName(name, scramble);
    m_centralRecords.push_back(central);
    m_centralZip64.push_back(centralZip64);
    m_names.push_back(stored);
    m_centralSize += ZIPCDFileHeader::k_size + ZIPFileCDExtendedInformationExtraField::k_size + stored.size();
    // Header, 64-bit field, name and data: "a.txt" with 100 packed bytes moves the offset by 30 +
    // 20 + 5 + 100 = 155. A wrong sum would shift every later entry's offset.
    m_offset += ZIPFileHeader::k_size + ZIPFileExtendedInformationExtraField::k_size + stored.size() + data->size();

    WriteRecord(local);
    Write(stored.data(), stored.size());
    WriteRecord(localZip64);
    if (scramble && !data->empty()) {
        // Scrambles a copy of the packed bytes; its length is the same, so the sizes already
        // written stay right.
        std::vector<uint8_t> scrambled(*data);
        Scramble(scrambled.data(), scrambled.size(), m_key.c_str());
        Write(scrambled.data(), scrambled.size());
    } else if (!data->empty()) {
        Write(data->data(), data->size());
    }
    return !m_failed;
}

bool ZipWriter::Finish() {
    if (m_finished) return !m_failed;
    // Set first, so that later additions are refused and a second call, such as the destructor's,
    // cannot write the directory twice.
    m_finished = true;
    for (size_t i = 0; i < m_centralRecords.size(); ++i) {
        WriteRecord(m_centralRecords[i]);
        Write(m_names[i].data(), m_names[i].size());
        WriteRecord(m_centralZip64[i]);
    }
    const uint64_t count = m_centralRecords.size();
    ZIP64EndOfCD end64;
    end64.NbRecordsOnThisDisk = count;
    end64.TotalNbRecords = count;
    end64.SizeOfCD = m_centralSize;
    end64.OffsetOfStartCD = m_offset;
    ZIP64EndOfCDLocator locator;
    // The 64-bit end record follows directly after the central directory, so its place is the sum
    // of both totals.
    locator.OffsetOfEndCD = m_offset + m_centralSize;
    ZIPEndOfCD end;
    // Only the low 16 bits fit here: 70000 entries appear as 4464. The full count is in the 64-bit
    // record.
    end.NbRecordsOnThisDisk = static_cast<uint16_t>(count & 0xFFFF);
    end.TotalNbRecords = end.NbRecordsOnThisDisk;
    // The order is fixed, as the reader works back from the end of the file: the end record last,
    // the locator right before it.
    WriteRecord(end64);
    WriteRecord(locator);
    WriteRecord(end);
    m_file.Flush();
    if (m_target.empty()) {
        if (m_failed) QVWARN("Zip archive %s was not written completely.", m_file.GetPath().string().c_str());
        m_file = FileHandle();
        return !m_failed;
    }

    m_file = FileHandle();  // closes the temporary file
    // Entries, central directory and the three end records together; any other size on disk means
    // that bytes are missing or extra.
    const uint64_t expected = locator.OffsetOfEndCD + ZIP64EndOfCD::k_size + ZIP64EndOfCDLocator::k_size +
                              ZIPEndOfCD::k_size;
    std::error_code error;
    // The size on disk catches writes that the stream buffered and then lost.
    if (!m_failed && std::filesystem::file_size(m_temporary, error) == expected && !error)
        std::filesystem::rename(m_temporary, m_target, error);
    else
        error = std::make_error_code(std::errc::io_error);
    if (error) {
        // A separate code for the removal keeps the reason of the failure for the message below.
        // The target itself has not been touched.
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
        QVWARN("Zip archive %s was not written: %s", m_target.string().c_str(), error.message().c_str());
        m_failed = true;
    }
    return !m_failed;
}

}  // namespace KZ
