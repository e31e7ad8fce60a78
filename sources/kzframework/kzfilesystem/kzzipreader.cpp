/*
 * Turns a zip archive into a folder tree in memory and unpacks single entries from it on request.
 * The constructor does all the parsing: it goes from the end record to the central directory, from
 * each record there to the local header, and files the name in the tree as a folder node or as an
 * index into m_entries. The tree stays unchanged afterwards, so lookups by path take no lock,
 * while reads of the shared file handle go through ReadAt, which does. Opening an entry
 * unscrambles, decompresses and checksums it into a memory file; extraction repeats that for the
 * whole tree.
 */
#include "kzframework/kzfilesystem/kzzipreader.h"

#include <lz4.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzzipstream.h"
#include "kzframework/kzscramble.h"
#include "kzframework/stringencoding.h"

namespace KZ {
namespace {

using namespace ZipDetail;

// Logs an archive error with its source location.
#define ZIP_ERROR(...)                                           \
    do {                                                         \
        Print(LogError, __VA_ARGS__);                            \
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);     \
    } while (0)

// Largest output one input byte can give: deflate tops out near 1032:1, LZ4 near 255:1.
constexpr uint64_t k_deflateRatio = 1032;
constexpr uint64_t k_lz4Ratio = 255;
// Added on top of the product, so that very small entries are not held to the bare ratio: 2
// deflated bytes may claim up to 2 * 1032 + 64 = 2128.
constexpr uint64_t k_ratioSlack = 64;

// Finds the zip64 field (header id 1) in an extra block and reads the values that the
// 32-bit fields defer to it, in the standard order. A 24-byte field of a central record
// always holds all three values (folder entries of the engine's archives carry it so).
void ParseZip64(const uint8_t* extra, size_t length, bool wantUncompressed, bool wantCompressed, bool wantOffset,
                uint64_t& uncompressed, uint64_t& compressed, uint64_t& offset) {
    size_t at = 0;
    while (at + 4 <= length) {
        uint16_t id, size;
        memcpy(&id, extra + at, 2);
        memcpy(&size, extra + at + 2, 2);
        const uint8_t* data = extra + at + 4;
        // A block that claims more bytes than are left ends the search, and the values keep what
        // the 32-bit fields gave.
        if (at + 4 + size > length) return;
        if (id == k_zip64HeaderId) {
            if (size == 24) wantUncompressed = wantCompressed = wantOffset = true;
            size_t field = 0;
            // A value that is not wanted takes no room in the field: with only the offset wanted
            // it is read at byte 0, with all three wanted at byte 16. A value the field is too
            // short for keeps its old content.
            auto take = [&](bool want, uint64_t& value) {
                if (!want) return;
                if (field + 8 <= size) memcpy(&value, data + field, 8);
                field += 8;
            };
            take(wantUncompressed, uncompressed);
            take(wantCompressed, compressed);
            take(wantOffset, offset);
            return;
        }
        // Steps over a block with another id: one with 5 data bytes at position 0 puts the next
        // block at 9.
        at += 4 + size;
    }
}

// Splits an archive name at "/"; false when a component would climb or is empty.
bool SplitName(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A leading, doubled or trailing "/" gives an empty part, so "/a", "a//b" and "a/" all
        // fail. ReadLocalHeader therefore removes a folder's closing "/" before the name comes
        // here.
        if (part.empty() || part == "." || part == "..") return false;
        parts.push_back(std::move(part));
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// Atomic because several threads may extract at once; together with the process id it keeps their
// temporary names apart.
std::atomic<unsigned> s_unzipTempCounter{0};

}  // namespace

// A file that is not open, is shorter than 4 bytes or starts with another signature leaves the
// reader invalid with an empty tree, without a log line. A null key counts as the empty one.
ZipReader::ZipReader(const FileHandle& file, const char* key) : m_file(file), m_key(key ? key : "") {
    if (!m_file.Valid()) return;
    m_fileSize = m_file.GetSize();
    if (m_fileSize < 4) return;
    uint32_t signature = 0;
    if (!ReadAt(0, &signature, 4)) return;
    // An archive without entries starts with its end records.
    if (signature != LOCAL_HEADER && signature != END_OF_CENTRAL_DIRECTORY_64_SIGN &&
        signature != END_OF_CENTRAL_DIRECTORY_SIGN)
        return;
    // Set before the directory is read, because the parsing steps only ever clear it. Entries read
    // before an error stay in the tree, so callers must ask IsValid.
    m_valid = true;
    ReadCentralDirectory();
}

ZipReader::~ZipReader() = default;

bool ZipReader::ReadAt(uint64_t offset, void* data, uint64_t size) {
    // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes,
    // offset 90 leaves 10, and a request for 20 is refused; adding offset and size instead could
    // overflow with values taken from a damaged archive.
    if (offset > m_fileSize || size > m_fileSize - offset) return false;
    // Seek and read must happen as one step: entries opened from two threads share the handle and
    // its position.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.Seek(offset);
    return m_file.Read(data, size);
}

void ZipReader::ReadCentralDirectory() {
    const std::string archive = GetFilePath().string();
    uint8_t buffer[ZIP64EndOfCD::k_size];
    // The end record is expected in the very last bytes, with no backward search, so an archive
    // with a comment after that record counts as invalid.
    if (m_fileSize < ZIPEndOfCD::k_size || !ReadAt(m_fileSize - ZIPEndOfCD::k_size, buffer, ZIPEndOfCD::k_size) ||
        Decode<ZIPEndOfCD>(buffer).Sig != END_OF_CENTRAL_DIRECTORY_SIGN) {
        ZIP_ERROR("Zip file %s missing end of central directory sign.", archive.c_str());
        m_valid = false;
        return;
    }
    const ZIPEndOfCD end = Decode<ZIPEndOfCD>(buffer);
    uint64_t cdOffset = end.OffsetOfStartCD;
    uint64_t count = end.TotalNbRecords;
    // This wraps in a file too short for both records; the size test in the condition below comes
    // before the read that uses it.
    const uint64_t locatorAt = m_fileSize - ZIPEndOfCD::k_size - ZIP64EndOfCDLocator::k_size;
    // The 64-bit end record is reached through its locator, which sits directly before the end
    // record. If either one cannot be read or has the wrong signature, the 32-bit values stay in
    // force and face the range check below.
    if (end.OffsetOfStartCD == k_inZip64 && m_fileSize >= ZIPEndOfCD::k_size + ZIP64EndOfCDLocator::k_size &&
        ReadAt(locatorAt, buffer, ZIP64EndOfCDLocator::k_size)) {
        const auto locator = Decode<ZIP64EndOfCDLocator>(buffer);
        if (locator.Sig == END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN &&
            ReadAt(locator.OffsetOfEndCD, buffer, ZIP64EndOfCD::k_size)) {
            const auto end64 = Decode<ZIP64EndOfCD>(buffer);
            if (end64.Sig == END_OF_CENTRAL_DIRECTORY_64_SIGN) {
                cdOffset = end64.OffsetOfStartCD;
                count = end64.TotalNbRecords;
            }
        }
    }
    // Every record takes at least 46 bytes: a count or offset the file cannot hold is damage.
    if (cdOffset > m_fileSize || count > (m_fileSize - cdOffset) / ZIPCDFileHeader::k_size) {
        ZIP_ERROR("Zip file %s has a central directory beyond its end.", archive.c_str());
        m_valid = false;
        return;
    }

    // Walks the records by their own lengths, as they carry no index. The count was limited above
    // by the file size, so a damaged count cannot make this loop run on for long.
    uint64_t position = cdOffset;
    std::vector<uint8_t> extra;
    for (uint64_t i = 0; i < count; ++i) {
        if (!ReadAt(position, buffer, ZIPCDFileHeader::k_size) ||
            Decode<ZIPCDFileHeader>(buffer).Sig != CENTRAL_DIRECTORY_FILE_HEADER) {
            // Without a valid record there is no telling where the next one starts.
            ZIP_ERROR("Zip file %s missing central directory file header.", archive.c_str());
            m_valid = false;
            return;
        }
        const auto record = Decode<ZIPCDFileHeader>(buffer);
        // Starts with the 32-bit values; ParseZip64 then overwrites those that hold the marker, or
        // all three when it meets a 24-byte field.
        uint64_t offset = record.Offset;
        uint64_t compressed = record.CompressedSize;
        uint64_t uncompressed = record.UncompressedSize;
        extra.assign(record.ExtraFieldLength, 0);
        if (!extra.empty() && !ReadAt(position + ZIPCDFileHeader::k_size + record.FilenameLength, extra.data(),
                                      extra.size())) {
            ZIP_ERROR("Zip file %s missing central directory file header.", archive.c_str());
            m_valid = false;
            return;
        }
        ParseZip64(extra.data(), extra.size(), record.UncompressedSize == k_inZip64,
                   record.CompressedSize == k_inZip64, record.Offset == k_inZip64, uncompressed, compressed, offset);
        std::string centralName(record.FilenameLength, '\0');
        if (!centralName.empty() && !ReadAt(position + ZIPCDFileHeader::k_size, centralName.data(), centralName.size())) {
            ZIP_ERROR("Zip file %s missing central directory file header.", archive.c_str());
            m_valid = false;
            return;
        }
        // Fixed part, name, extra block and comment: a record with a 5-byte name, 28 extra bytes
        // and no comment moves the position by 46 + 5 + 28 = 79.
        position += ZIPCDFileHeader::k_size + record.FilenameLength + record.ExtraFieldLength + record.FileCommentLength;
        // A bad local header marks the archive invalid but does not stop the loop, since the
        // position of the next central record is already known.
        if (!ReadLocalHeader(offset, compressed, uncompressed, centralName)) m_valid = false;
    }
}

// Reads the entry's local header at the offset given by the central record, brings the name into
// its readable form and adds the entry to the tree. Returns false when the header is missing, has
// an unusable name length or disagrees with the central name.
bool ZipReader::ReadLocalHeader(uint64_t offset, uint64_t centralCompressed, uint64_t centralUncompressed,
                                const std::string& centralName) {
    const std::string archive = GetFilePath().string();
    uint8_t buffer[ZIPFileHeader::k_size];
    if (!ReadAt(offset, buffer, ZIPFileHeader::k_size) || Decode<ZIPFileHeader>(buffer).Sig != LOCAL_HEADER) {
        ZIP_ERROR("Zip file %s missing local header.", archive.c_str());
        return false;
    }
    ZipFileEntry entry;
    entry.header = Decode<ZIPFileHeader>(buffer);
    const ZIPFileHeader& header = entry.header;
    // An empty name must be refused here, as the code below looks at the last character. The upper
    // limit is the same one the writer applies.
    if (header.FilenameLength == 0 || header.FilenameLength > k_maxNameLength) {
        ZIP_ERROR("Zip file %s has a header with filename of length %d.", archive.c_str(), header.FilenameLength);
        return false;
    }
    std::string name(header.FilenameLength, '\0');
    std::vector<uint8_t> extra(header.ExtraFieldLength);
    const uint64_t nameAt = offset + ZIPFileHeader::k_size;
    if (!ReadAt(nameAt, name.data(), name.size()) ||
        (!extra.empty() && !ReadAt(nameAt + name.size(), extra.data(), extra.size()))) {
        ZIP_ERROR("Zip file %s missing local header.", archive.c_str());
        return false;
    }
    // Compares the raw stored bytes, before unscrambling and conversion, so the key plays no part
    // in the result.
    if (name != centralName) {
        ZIP_ERROR("Zip file %s names an entry differently in its local header and its central directory.",
                  archive.c_str());
        return false;
    }
    // Unscrambled first: a scrambled file name may end in a "/" byte by chance.
    if (header.GeneralBitFlag & 1) Scramble(name.data(), name.size(), m_key.c_str());
    // The closing "/" is all that marks an entry as a folder. It is taken off so that the name
    // splits into non-empty parts; a name of just "/" becomes empty and is refused by SplitName.
    const bool folder = name.back() == '/';
    if (folder) name.pop_back();
    // Conversion comes after unscrambling, the reverse of the writer, which converts to code page
    // 437 first and scrambles the result.
    name = StringEncoding::CP437ToLatin1(name);
    entry.filename = name;
    // The data starts after the local name and the local extra block. Their lengths come from this
    // header, as the extra block of the central record may have another length.
    entry.offset = static_cast<size_t>(nameAt + header.FilenameLength + header.ExtraFieldLength);

    entry.compressedSize = header.CompressedSize;
    entry.uncompressedSize = header.UncompressedSize;
    // A local header holds no offset of its own; this only fills the parameter.
    uint64_t unusedOffset = 0;
    ParseZip64(extra.data(), extra.size(), header.UncompressedSize == k_inZip64, header.CompressedSize == k_inZip64,
               false, entry.uncompressedSize, entry.compressedSize, unusedOffset);
    if (header.GeneralBitFlag & 8) {
        // Sizes follow the data in a descriptor; the central record holds them too.
        entry.compressedSize = centralCompressed;
        entry.uncompressedSize = centralUncompressed;
    }

    if (folder) {
        AddDirectory(name);
    } else {
        // The entry goes in first, so that the index given to AddFile is its final place in
        // m_entries. If the tree refuses the name, the entry is still listed by GetEntries but
        // cannot be found by path.
        m_entries.push_back(entry);
        AddFile(name, static_cast<int>(m_entries.size() - 1));
    }
    return true;
}

// Adds one folder node below parents that must already exist. Archive order therefore matters:
// "a/" has to come before "a/b/", or the second is logged and left out.
void ZipReader::AddDirectory(const std::string& name) {
    std::vector<std::string> parts;
    if (!SplitName(name, parts)) {
        ZIP_ERROR("Zip file %s has an entry name that leaves its folder: %s", GetFilePath().string().c_str(),
                  name.c_str());
        return;
    }
    Directory* parent = &m_root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto it = parent->m_subdirectories.find(parts[i]);
        if (it == parent->m_subdirectories.end()) {
            ZIP_ERROR("Cannot add directory to zip; parent directory not found");
            return;
        }
        parent = &it->second;
    }
    parent->m_subdirectories[parts.back()] = Directory();
}

void ZipReader::AddFile(const std::string& name, int index) {
    std::vector<std::string> parts;
    if (!SplitName(name, parts)) {
        ZIP_ERROR("Zip file %s has an entry name that leaves its folder: %s", GetFilePath().string().c_str(),
                  name.c_str());
        return;
    }
    Directory* folder = &m_root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto it = folder->m_subdirectories.find(parts[i]);
        if (it == folder->m_subdirectories.end()) {
            ZIP_ERROR("Cannot add file to zip; directory not found");
            return;
        }
        folder = &it->second;
    }
    // Every folder on the way must have had its own entry earlier in the archive. When a file name
    // occurs twice, the later entry takes over the index, so lookups and extraction see only that
    // one.
    folder->m_files[parts.back()] = index;
}

namespace {
// A path component as a tree name: its bytes, or their ISO 8859-1 form when the caller
// gave UTF-8 (tree names are ISO 8859-1).
template <typename Map>
auto FindName(const Map& map, const std::string& component) {
    // The bytes as given are tried first, so a name already in ISO 8859-1 is matched directly. The
    // converted form is tried only after a miss and only if it differs.
    auto it = map.find(component);
    std::string latin1;
    if (it == map.end() && StringEncoding::UTF8ToLatin1(component, latin1) && latin1 != component)
        it = map.find(latin1);
    return it;
}
}  // namespace

const ZipReader::Directory* ZipReader::GetDirectory(const std::filesystem::path& path) const {
    const Directory* node = &m_root;
    for (const auto& element : path) {
        const std::string component = element.string();
        // A trailing "/" shows up as an empty last element, so "a/b/" ends at the node for b.
        if (component.empty() || component == ".") break;
        if (component == "/") return nullptr;  // archive names are never absolute
        auto it = FindName(node->m_subdirectories, component);
        if (it == node->m_subdirectories.end()) return nullptr;
        node = &it->second;
    }
    return node;
}

// Returns a pointer into the tree, which lives as long as the reader, or null when the folder or
// the name is missing. A path that ends in "/" has no file name and so never matches a file.
const int* ZipReader::FindFile(const std::filesystem::path& path) const {
    const std::string leaf = path.filename().string();
    if (leaf.empty()) return nullptr;
    const Directory* folder = GetDirectory(path.parent_path());
    if (!folder) return nullptr;
    auto it = FindName(folder->m_files, leaf);
    return it == folder->m_files.end() ? nullptr : &it->second;
}

bool ZipReader::FileExists(const std::filesystem::path& path) const { return FindFile(path) != nullptr; }

bool ZipReader::DirExists(const std::filesystem::path& path) const { return GetDirectory(path) != nullptr; }

FileHandle ZipReader::OpenFile(const std::filesystem::path& path) {
    const int* id = FindFile(path);
    return id ? OpenFile(*id) : FileHandle();
}

// Catches null before a path is built from it, as std::filesystem::path must not be given a null
// pointer.
FileHandle ZipReader::OpenFile(const char* path) {
    return path ? OpenFile(std::filesystem::path(path)) : FileHandle();
}

// Does the work for the path overloads and for extraction. Each failure is logged and gives an
// empty handle, so a caller gets the complete, checksummed content or nothing.
FileHandle ZipReader::OpenFile(int id) {
    const std::string archive = GetFilePath().string();
    if (id < 0 || static_cast<size_t>(id) >= m_entries.size()) {
        ZIP_ERROR("Zip file %s has no ID %d to open.", archive.c_str(), id);
        return FileHandle();
    }
    const ZipFileEntry& entry = m_entries[id];
    const char* name = entry.filename.c_str();
    const uint64_t compressed = entry.compressedSize;
    const uint64_t uncompressed = entry.uncompressedSize;
    const int method = entry.header.CompressionMethod;

    // Sizes come from outside: nothing is allocated for more than the archive can hold.
    if (entry.offset > m_fileSize || compressed > m_fileSize - entry.offset) {
        ZIP_ERROR("Zip file %s: entry %s claims %llu bytes beyond the end of the archive.", archive.c_str(), name,
                  static_cast<unsigned long long>(compressed));
        return FileHandle();
    }
    // With 100 stored bytes, deflate may claim up to 103264 bytes and LZ4 up to 25564, while a
    // stored entry must match exactly. Unknown methods pass here so that they get their own
    // message below.
    const bool plausible = (method == 0 && uncompressed == compressed) ||
                           (method == 8 && uncompressed <= compressed * k_deflateRatio + k_ratioSlack) ||
                           (method == 30 && uncompressed <= compressed * k_lz4Ratio + k_ratioSlack) ||
                           (method != 0 && method != 8 && method != 30);
    if (!plausible) {
        ZIP_ERROR("Zip file %s: entry %s claims a size of %llu bytes that its %llu stored bytes cannot hold.",
                  archive.c_str(), name, static_cast<unsigned long long>(uncompressed),
                  static_cast<unsigned long long>(compressed));
        return FileHandle();
    }
    if (method != 0 && method != 8 && method != 30) {
        ZIP_ERROR("file has unsupported compression method. %s", name);
        return FileHandle();
    }

    auto file = std::make_shared<MemoryFile>(nullptr, uncompressed);
    if (!file->Valid()) {
        ZIP_ERROR("Zip file %s: no memory for the %llu bytes of %s.", archive.c_str(),
                  static_cast<unsigned long long>(uncompressed), name);
        return FileHandle();
    }
    auto* out = static_cast<uint8_t*>(file->GetPointer());
    const bool scrambled = entry.header.GeneralBitFlag & 1;

    std::vector<uint8_t> stored;
    // A stored entry is read straight into the result buffer, which fits because both sizes were
    // found equal above. The other methods read into a separate buffer first.
    uint8_t* source = out;
    if (method != 0) {
        // The writer packs empty content with LZ4 to zero bytes. Such an entry is finished here,
        // since a decoder given no input would report an error.
        if (compressed == 0 && uncompressed == 0) return FileHandle(file, entry.filename);
        try {
            stored.resize(compressed);
        } catch (const std::bad_alloc&) {
            ZIP_ERROR("Error decompressing %s", name);
            return FileHandle();
        }
        source = stored.data();
    }
    if (compressed && !ReadAt(entry.offset, source, compressed)) {
        ZIP_ERROR("Error decompressing %s", name);
        return FileHandle();
    }
    // Scrambling is undone before decompression because the writer applies it last, to the packed
    // bytes. The same call serves both directions.
    if (scrambled) Scramble(source, compressed, m_key.c_str());

    if (method == 8) {
        // This only logs; decompression goes on, as RunZlibStream can handle sizes beyond 32 bits.
        if (uncompressed > 0xFFFFFFFFull) Print(LogError, "Passing maximum defalte compression size while unzipping %s", name);
        z_stream stream{};
        // Negative window bits select raw deflate data without a zlib header or trailer, which is
        // the form zip entries hold. The zeroed stream makes zlib use its default allocator.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            ZIP_ERROR("Error decompressing %s", name);
            return FileHandle();
        }
        stream.next_out = out;
        stream.next_in = source;
        uint64_t outLeft = 0;
        const int result = RunZlibStream(stream, compressed, uncompressed, inflate, outLeft);
        // Releases zlib's state before the result is judged, so the error path needs no cleanup of
        // its own.
        inflateEnd(&stream);
        // A stream that stops short or overruns the claimed size is damaged.
        if (result != Z_STREAM_END || outLeft != 0) {
            ZIP_ERROR("Error decompressing %s", name);
            return FileHandle();
        }
    } else if (method == 30) {
        // LZ4 takes its sizes as int, so larger values must be turned away before the casts below.
        if (uncompressed > 0x7FFFFFFFull || compressed > 0x7FFFFFFFull) {
            Print(LogError, "Passing maximum LZ4 compression size while unzipping %s", name);
            ZIP_ERROR("Error decompressing %s", name);
            return FileHandle();
        }
        const int result = LZ4_decompress_safe(reinterpret_cast<const char*>(source), reinterpret_cast<char*>(out),
                                               static_cast<int>(compressed), static_cast<int>(uncompressed));
        // The output must fill the claimed size exactly; a shorter result would leave the end of
        // the memory file without decoded data.
        if (result < 0 || static_cast<uint64_t>(result) != uncompressed) {
            ZIP_ERROR("Error decompressing %s", name);
            return FileHandle();
        }
    }

    // The checksum covers the unpacked, unscrambled content. It is taken in pieces of at most 1
    // GiB because crc32 counts in 32 bits: 2.5 GiB goes through as 1, 1 and 0.5.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint64_t done = 0; done < uncompressed;) {
        const uInt chunk = static_cast<uInt>(std::min<uint64_t>(uncompressed - done, 1u << 30));
        crc = crc32(crc, out + done, chunk);
        done += chunk;
    }
    // For a stored entry this is the first check of the bytes themselves, as no decoder has looked
    // at them.
    if (static_cast<uint32_t>(crc) != entry.header.CRC32) {
        ZIP_ERROR("Zip file %s: entry %s does not match its checksum.", archive.c_str(), name);
        return FileHandle();
    }
    file->Seek(0);
    return FileHandle(file, entry.filename);
}

bool ZipReader::UnzipTo(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder's state decides, not the result of create_directories, which also returns false
    // when the folder already exists.
    if (!std::filesystem::is_directory(folder, error)) {
        QVWARN("Cannot create the folder %s to unzip %s into.", folder.string().c_str(), GetFilePath().string().c_str());
        return false;
    }
    return UnzipDirectory(m_root, folder);
}

// Writes the files of one folder, then calls itself for each subfolder. A failure is noted in the
// result and the rest is still extracted, so false means that something is missing, not that
// nothing was written.
bool ZipReader::UnzipDirectory(const Directory& directory, const std::filesystem::path& folder) {
    bool ok = true;
    // Tested again on the single name right before it becomes a disk path. SplitName lets a zero
    // byte through, and the system would cut the path there: "a", a zero byte and "b" would end up
    // as "a".
    auto safeName = [](const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.find('\0') == std::string::npos;
    };
    for (const auto& [name, id] : directory.m_files) {
        if (!safeName(name)) {
            QVWARN("Zip entry %s would leave the target folder; not extracted.", name.c_str());
            ok = false;
            continue;
        }
        const std::filesystem::path target = folder / StringEncoding::Latin1ToUTF8(name);
        FileHandle entry = OpenFile(id);
        if (!entry.Valid()) {
            ok = false;
            continue;
        }
        // A failed write must not leave a half file under the entry's name.
        std::filesystem::path temporary = target;
        // The temporary file lies beside the target, so the rename stays within one file system
        // and replaces an existing file in one step. For "a.txt" the name looks like
        // "a.txt.unzip-1234-0".
        temporary += ".unzip-" + std::to_string(getpid()) + "-" + std::to_string(s_unzipTempCounter++);
        // The block below ends the life of the output handle, so the file is closed before its
        // size is measured and it is renamed.
        bool written = false;
        {
            FileHandle out = OpenDiskFile(temporary, IFile::FILE_WRITE);
            written = out.Valid() && out.Write(entry.GetPointerConst(), entry.GetSize());
            if (written) out.Flush();
        }
        std::error_code error;
        // Comparing the size on disk finds data that was accepted by the write but never arrived.
        if (written && std::filesystem::file_size(temporary, error) == entry.GetSize() && !error)
            std::filesystem::rename(temporary, target, error);
        else
            error = std::make_error_code(std::errc::io_error);
        if (error) {
            std::filesystem::remove(temporary, error);
            QVWARN("Cannot write %s while unzipping %s.", target.string().c_str(), GetFilePath().string().c_str());
            ok = false;
        }
    }
    for (const auto& [name, sub] : directory.m_subdirectories) {
        if (!safeName(name)) {
            QVWARN("Zip folder %s would leave the target folder; not extracted.", name.c_str());
            ok = false;
            continue;
        }
        const std::filesystem::path target = folder / StringEncoding::Latin1ToUTF8(name);
        std::error_code error;
        std::filesystem::create_directory(target, error);
        // is_directory follows links, so a symbolic link already at this place needs a test of its
        // own; files written through it would land in another folder.
        if (!std::filesystem::is_directory(target, error) || std::filesystem::is_symlink(target, error)) {
            QVWARN("Cannot create the folder %s while unzipping.", target.string().c_str());
            ok = false;
            continue;
        }
        // The call stands before "&& ok" so that it runs even after an earlier failure; the other
        // way round, the remaining folders would be skipped.
        ok = UnzipDirectory(sub, target) && ok;
    }
    return ok;
}

}  // namespace KZ
