// Zip archives through the exports: every method, scrambled and not, round trips byte for
// byte; archives without scrambling pass unzip -t and Python's zipfile; the records read back
// through their field accessors with the widths of the zip format; extraction never writes
// outside its folder; the directory tree and the entry record as the host reaches them.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "hostfixture.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

class ZipExportsTest : public FolderExportHost {
protected:
    ZipExportsTest() : FolderExportHost("zipexports_") {}
    // A handle over a copy of the bytes (the handle owns the copy).
    static void* HandleOver(const Bytes& bytes) {
        void* handle = MemoryHandle();
        if (!bytes.empty()) {
            EXPECT_TRUE(CSharp_FileHandle_Write__SWIG_0(handle, const_cast<uint8_t*>(bytes.data()), unsigned(bytes.size())));
        }
        CSharp_FileHandle_Seek(handle, 0);
        return handle;
    }
    static Bytes Contents(void* handle) {
        Bytes bytes(CSharp_FileHandle_GetSize(handle));
        CSharp_FileHandle_Seek(handle, 0);
        if (!bytes.empty()) {
            EXPECT_TRUE(CSharp_FileHandle_Read__SWIG_1(handle, bytes.data(), unsigned(bytes.size())));
        }
        return bytes;
    }
    static Bytes Sample(size_t size, unsigned seed) {
        // Text-like bytes that compress, with a noisy run that does not.
        std::mt19937 random(seed);
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = i % 1000 < 700 ? uint8_t("qvistor "[i % 8]) : uint8_t(random());
        return bytes;
    }
    void WriteFile(const fs::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::string Run(const std::string& command) {
        std::string output;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        char line[512];
        while (pipe && fgets(line, sizeof line, pipe)) output += line;
        const int status = pipe ? pclose(pipe) : -1;
        return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ":" + output;
    }

    // An archive of a folder "data/" and two files, written through the exports.
    Bytes WriteArchive(int method, bool scramble, const char* key, const Bytes& first, const Bytes& second) {
        void* target = MemoryHandle();
        void* writer = key ? CSharp_new_ZipWriter__SWIG_0(target, const_cast<char*>(key)) : CSharp_new_ZipWriter__SWIG_1(target);
        EXPECT_TRUE(CSharp_ZipWriter_AddDirectory__SWIG_0(writer, const_cast<char*>("data/"), scramble));
        void* one = HandleOver(first);
        EXPECT_TRUE(CSharp_ZipWriter_AddFile__SWIG_0(writer, const_cast<char*>("data/one.bin"), one, method, scramble));
        void* two = HandleOver(second);
        void* name = CSharp_new_path("data/two.txt");
        EXPECT_TRUE(CSharp_ZipWriter_AddFile__SWIG_4(writer, name, two, method, scramble));
        CSharp_delete_path(name);
        CSharp_delete_FileHandle(one);
        CSharp_delete_FileHandle(two);
        // The central directory and end records are written as the writer goes.
        CSharp_delete_ZipWriter(writer);
        Bytes archive = Contents(target);
        CSharp_delete_FileHandle(target);
        return archive;
    }

};

Bytes EntryBytes(void* reader, const char* name) {
    void* entry = CSharp_ZipReader_OpenFile__SWIG_0(reader, const_cast<char*>(name));
    Bytes bytes;
    if (CSharp_FileHandle_Valid(entry)) {
        bytes.resize(CSharp_FileHandle_GetSize(entry));
        CSharp_FileHandle_Seek(entry, 0);
        if (!bytes.empty()) {
            EXPECT_TRUE(CSharp_FileHandle_Read__SWIG_1(entry, bytes.data(), unsigned(bytes.size())));
        }
    }
    CSharp_delete_FileHandle(entry);
    return bytes;
}

struct MethodCase {
    int method;
    bool scramble;
};

// Every method, scrambled and not: the reader with the writer's key gives back the bytes; a
// scrambled archive hides its names from a reader without the key.
TEST_F(ZipExportsTest, EveryMethodRoundTripsByteForByte) {
    const Bytes first = Sample(300000, 1), second = Sample(5000, 2);
    const Bytes empty;
    const char* key = "qvistor archive key";
    for (const MethodCase c : {MethodCase{0, false}, MethodCase{8, false}, MethodCase{30, false}, MethodCase{0, true},
                               MethodCase{8, true}, MethodCase{30, true}}) {
        SCOPED_TRACE("method " + std::to_string(c.method) + (c.scramble ? ", scrambled" : ""));
        Bytes archive = WriteArchive(c.method, c.scramble, key, first, second);
        void* file = HandleOver(archive);
        void* reader = CSharp_new_ZipReader__SWIG_0(file, const_cast<char*>(key));
        ASSERT_TRUE(CSharp_ZipReader_IsValid(reader));
        void* folder = CSharp_new_path("data");
        void* two = CSharp_new_path("data/two.txt");
        EXPECT_TRUE(CSharp_ZipReader_DirExists(reader, folder));
        EXPECT_TRUE(CSharp_ZipReader_FileExists(reader, two));
        EXPECT_EQ(EntryBytes(reader, "data/one.bin"), first);
        void* entry = CSharp_ZipReader_OpenFile__SWIG_2(reader, two);
        EXPECT_EQ(Contents(entry), second);
        CSharp_delete_FileHandle(entry);
        CSharp_delete_path(folder);
        CSharp_delete_path(two);
        CSharp_delete_ZipReader(reader);
        if (c.scramble) {
            // No key: the stored names are not the plain ones.
            void* blind = CSharp_new_ZipReader__SWIG_1(file);
            EXPECT_TRUE(EntryBytes(blind, "data/one.bin").empty());
            CSharp_delete_ZipReader(blind);
            for (const char* plain : {"data/one.bin", "data/two.txt"})
                EXPECT_EQ(std::search(archive.begin(), archive.end(), plain, plain + std::strlen(plain)), archive.end());
        }
        CSharp_delete_FileHandle(file);
    }
    EXPECT_TRUE(TakeReports().empty());
}

// Archives without scrambling are ordinary zip files: unzip tests the stored and deflated ones
// and zipfile reads them back equal; LZ4 (method 30) is ours, listed by both but not unpacked.
TEST_F(ZipExportsTest, PlainArchivesPassUnzipAndZipfile) {
    const Bytes first = Sample(200000, 3), second = Sample(4000, 4);
    WriteFile(m_folder / "first.bin", first);
    WriteFile(m_folder / "second.bin", second);
    for (int method : {0, 8, 30}) {
        SCOPED_TRACE("method " + std::to_string(method));
        const fs::path archive = m_folder / ("plain" + std::to_string(method) + ".zip");
        WriteFile(archive, WriteArchive(method, false, nullptr, first, second));
        const std::string python =
            "python3 -c \"import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "names = [i.filename for i in z.infolist()]\n"
            "assert names == ['data/', 'data/one.bin', 'data/two.txt'], names\n"
            "assert [i.compress_type for i in z.infolist()[1:]] == [int(sys.argv[4])] * 2\n"
            "if sys.argv[4] != '30':\n"
            "    assert z.testzip() is None\n"
            "    assert z.read('data/one.bin') == open(sys.argv[2], 'rb').read()\n"
            "    assert z.read('data/two.txt') == open(sys.argv[3], 'rb').read()\n"
            "print('ok')\" " +
            archive.string() + " " + (m_folder / "first.bin").string() + " " + (m_folder / "second.bin").string() +
            " " + std::to_string(method);
        EXPECT_EQ(Run(python), "0:ok\n");
        const std::string listing = Run("unzip -l " + archive.string());
        EXPECT_EQ(listing.rfind("0:", 0), 0u) << listing;
        EXPECT_NE(listing.find("data/two.txt"), std::string::npos) << listing;
        if (method != 30) {
            const std::string tested = Run("unzip -t " + archive.string());
            EXPECT_EQ(tested.rfind("0:", 0), 0u) << tested;
            EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
        }
    }
}

// A record read field by field from the archive's bytes through the accessors' addresses.
struct Field {
    void* (*accessor)(void*);
    int width;
};
struct Record {
    const char* name;
    void* (*construct)();
    void (*destroy)(void*);
    std::vector<Field> fields;
    int size;
};

uint64_t ReadField(void* record, const Field& field) {
    uint64_t value = 0;
    std::memcpy(&value, field.accessor(record), size_t(field.width));  // little-endian host
    return value;
}

// Fills the record from `bytes` at `offset`; the offset after it.
size_t Fill(void* record, const Record& layout, const Bytes& bytes, size_t offset) {
    for (const Field& field : layout.fields) {
        std::memcpy(field.accessor(record), bytes.data() + offset, size_t(field.width));
        offset += size_t(field.width);
    }
    return offset;
}

#define QV_FIELD(RECORD, NAME, WIDTH) Field{[](void* r) { return static_cast<void*>(CSharp_##RECORD##_##NAME(r)); }, WIDTH}
#define QV_RECORD(RECORD, SIZE, ...) \
    Record{#RECORD, [] { return CSharp_new_##RECORD(); }, [](void* r) { CSharp_delete_##RECORD(r); }, {__VA_ARGS__}, SIZE}

// The records of a written archive, read through their accessors with the widths of the zip
// format: each record's widths add up to its size, its signature is the exported constant,
// and what the records say agrees with the archive (sizes, CRC, offsets, counts).
TEST_F(ZipExportsTest, RecordsReadBackThroughTheirFieldAccessors) {
    const Bytes first = Sample(70000, 5), second = Sample(100, 6);
    const Bytes archive = WriteArchive(8, false, nullptr, first, second);
    const Record local = QV_RECORD(ZIPFileHeader, 30, QV_FIELD(ZIPFileHeader, Sig, 4), QV_FIELD(ZIPFileHeader, VersionToExtract, 2),
        QV_FIELD(ZIPFileHeader, GeneralBitFlag, 2), QV_FIELD(ZIPFileHeader, CompressionMethod, 2),
        QV_FIELD(ZIPFileHeader, LastModFileTime, 2), QV_FIELD(ZIPFileHeader, LastModFileDate, 2),
        QV_FIELD(ZIPFileHeader, CRC32, 4), QV_FIELD(ZIPFileHeader, CompressedSize, 4),
        QV_FIELD(ZIPFileHeader, UncompressedSize, 4), QV_FIELD(ZIPFileHeader, FilenameLength, 2),
        QV_FIELD(ZIPFileHeader, ExtraFieldLength, 2));
    const Record central = QV_RECORD(ZIPCDFileHeader, 46, QV_FIELD(ZIPCDFileHeader, Sig, 4),
        QV_FIELD(ZIPCDFileHeader, VersionMadeBy, 2), QV_FIELD(ZIPCDFileHeader, VersionToExtract, 2),
        QV_FIELD(ZIPCDFileHeader, GeneralBitFlag, 2), QV_FIELD(ZIPCDFileHeader, CompressionMethod, 2),
        QV_FIELD(ZIPCDFileHeader, LastModFileTime, 2), QV_FIELD(ZIPCDFileHeader, LastModFileDate, 2),
        QV_FIELD(ZIPCDFileHeader, CRC32, 4), QV_FIELD(ZIPCDFileHeader, CompressedSize, 4),
        QV_FIELD(ZIPCDFileHeader, UncompressedSize, 4), QV_FIELD(ZIPCDFileHeader, FilenameLength, 2),
        QV_FIELD(ZIPCDFileHeader, ExtraFieldLength, 2), QV_FIELD(ZIPCDFileHeader, FileCommentLength, 2),
        QV_FIELD(ZIPCDFileHeader, DiskNumberStart, 2), QV_FIELD(ZIPCDFileHeader, InternalFileAttributes, 2),
        QV_FIELD(ZIPCDFileHeader, ExternalFileAttributes, 4), QV_FIELD(ZIPCDFileHeader, Offset, 4));
    const Record end = QV_RECORD(ZIPEndOfCD, 22, QV_FIELD(ZIPEndOfCD, Sig, 4), QV_FIELD(ZIPEndOfCD, DiskNumber, 2),
        QV_FIELD(ZIPEndOfCD, DiskNumberCDStart, 2), QV_FIELD(ZIPEndOfCD, NbRecordsOnThisDisk, 2),
        QV_FIELD(ZIPEndOfCD, TotalNbRecords, 2), QV_FIELD(ZIPEndOfCD, SizeOfCD, 4),
        QV_FIELD(ZIPEndOfCD, OffsetOfStartCD, 4), QV_FIELD(ZIPEndOfCD, FileCommentLength, 2));
    const Record end64 = QV_RECORD(ZIP64EndOfCD, 56, QV_FIELD(ZIP64EndOfCD, Sig, 4), QV_FIELD(ZIP64EndOfCD, SizeOfEOCD, 8),
        QV_FIELD(ZIP64EndOfCD, VersionMadeBy, 2), QV_FIELD(ZIP64EndOfCD, VersionToExtract, 2),
        QV_FIELD(ZIP64EndOfCD, DiskNumber, 4), QV_FIELD(ZIP64EndOfCD, DiskNumberCDStart, 4),
        QV_FIELD(ZIP64EndOfCD, NbRecordsOnThisDisk, 8), QV_FIELD(ZIP64EndOfCD, TotalNbRecords, 8),
        QV_FIELD(ZIP64EndOfCD, SizeOfCD, 8), QV_FIELD(ZIP64EndOfCD, OffsetOfStartCD, 8));
    const Record locator = QV_RECORD(ZIP64EndOfCDLocator, 20, QV_FIELD(ZIP64EndOfCDLocator, Sig, 4),
        QV_FIELD(ZIP64EndOfCDLocator, DiskNumber, 4), QV_FIELD(ZIP64EndOfCDLocator, OffsetOfEndCD, 8),
        QV_FIELD(ZIP64EndOfCDLocator, TotalNbDisks, 4));
    const Record extra = QV_RECORD(ZIPFileCDExtendedInformationExtraField, 28,
        QV_FIELD(ZIPFileCDExtendedInformationExtraField, HeaderID, 2),
        QV_FIELD(ZIPFileCDExtendedInformationExtraField, SizeOfExtraField, 2),
        QV_FIELD(ZIPFileCDExtendedInformationExtraField, UncompressedSize, 8),
        QV_FIELD(ZIPFileCDExtendedInformationExtraField, CompressedSize, 8),
        QV_FIELD(ZIPFileCDExtendedInformationExtraField, Offset, 8));
    for (const Record* r : {&local, &central, &end, &end64, &locator, &extra}) {
        int total = 0;
        for (const Field& f : r->fields) total += f.width;
        EXPECT_EQ(total, r->size) << r->name;
    }

    // The end record closes the archive; the locator and the zip64 end record stand before it.
    void* e = end.construct();
    Fill(e, end, archive, archive.size() - 22);
    EXPECT_EQ(ReadField(e, end.fields[0]), uint32_t(CSharp_ZIP_ENUMS_END_OF_CENTRAL_DIRECTORY_SIGN_get()));
    EXPECT_EQ(ReadField(e, end.fields[4]), 3u);  // the folder and two files
    void* l = locator.construct();
    Fill(l, locator, archive, archive.size() - 22 - 20);
    EXPECT_EQ(ReadField(l, locator.fields[0]), uint32_t(CSharp_ZIP_ENUMS_END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN_get()));
    const size_t end64Offset = ReadField(l, locator.fields[2]);
    EXPECT_EQ(end64Offset, archive.size() - 22 - 20 - 56);
    void* z = end64.construct();
    Fill(z, end64, archive, end64Offset);
    EXPECT_EQ(ReadField(z, end64.fields[0]), uint32_t(CSharp_ZIP_ENUMS_END_OF_CENTRAL_DIRECTORY_64_SIGN_get()));
    EXPECT_EQ(ReadField(z, end64.fields[7]), 3u);
    const size_t centralStart = ReadField(z, end64.fields[9]);
    EXPECT_EQ(centralStart + ReadField(z, end64.fields[8]), end64Offset);

    // The second central record is the first file's: its zip64 field gives the local
    // header's offset, whose record gives the same CRC and sizes, and the data follow it.
    void* c = central.construct();
    void* x = extra.construct();
    size_t at = centralStart;
    for (int entry = 0; entry < 2; ++entry) {
        at = Fill(c, central, archive, at);
        EXPECT_EQ(ReadField(c, central.fields[0]), uint32_t(CSharp_ZIP_ENUMS_CENTRAL_DIRECTORY_FILE_HEADER_get()));
        const size_t nameLength = ReadField(c, central.fields[10]);
        at += nameLength;
        if (entry == 1) {
            Fill(x, extra, archive, at);
            EXPECT_EQ(std::string(archive.begin() + long(at - nameLength), archive.begin() + long(at)), "data/one.bin");
        }
        at += ReadField(c, central.fields[11]) + ReadField(c, central.fields[12]);
    }
    void* h = local.construct();
    const size_t localOffset = ReadField(x, extra.fields[4]);
    const size_t dataOffset = Fill(h, local, archive, localOffset) + ReadField(h, local.fields[9]) + ReadField(h, local.fields[10]);
    EXPECT_EQ(ReadField(h, local.fields[0]), uint32_t(CSharp_ZIP_ENUMS_LOCAL_HEADER_get()));
    EXPECT_EQ(ReadField(h, local.fields[3]), 8u);
    const uint32_t crc = uint32_t(crc32(0, first.data(), unsigned(first.size())));
    EXPECT_EQ(ReadField(h, local.fields[6]), crc);
    EXPECT_EQ(ReadField(c, central.fields[7]), crc);
    EXPECT_EQ(ReadField(x, extra.fields[2]), first.size());
    // Inflating the stored bytes gives the file back.
    Bytes inflated(first.size());
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    stream.next_in = const_cast<uint8_t*>(archive.data() + dataOffset);
    stream.avail_in = unsigned(ReadField(x, extra.fields[3]));
    stream.next_out = inflated.data();
    stream.avail_out = unsigned(inflated.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    inflateEnd(&stream);
    EXPECT_EQ(inflated, first);

    // A write through a field's address is what the next read of it answers.
    *static_cast<uint32_t*>(static_cast<void*>(CSharp_ZIPFileHeader_CRC32(h))) = 0x12345678u;
    EXPECT_EQ(ReadField(h, local.fields[6]), 0x12345678u);
    for (auto [record, layout] : {std::pair{h, &local}, {c, &central}, {e, &end}, {z, &end64}, {l, &locator}, {x, &extra}})
        layout->destroy(record);
}

// Entries named "../x", "/absolute" or ".." land nowhere outside the folder; the others do.
TEST_F(ZipExportsTest, UnzipToWritesNothingOutsideItsFolder) {
    const fs::path archive = m_folder / "hostile.zip";
    const fs::path outside = m_folder / "escaped";
    const std::string python =
        "python3 -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.writestr('../x', b'up')\n"
        "z.writestr(sys.argv[2], b'absolute')\n"
        "z.writestr('inner/../../y', b'around')\n"
        "z.writestr('..', b'dots')\n"
        "z.writestr('inner/', b'')\n"
        "z.writestr('inner/ok.txt', b'kept')\n"
        "z.close()\" " +
        archive.string() + " " + (outside / "abs").string();
    ASSERT_EQ(Run(python), "0:");
    const fs::path target = m_folder / "target" / "deep";
    fs::create_directories(target);
    std::ifstream in(archive, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    void* file = HandleOver(bytes);
    void* reader = CSharp_new_ZipReader__SWIG_1(file);
    void* folder = CSharp_new_path(target.string().c_str());
    CSharp_ZipReader_UnzipTo(reader, folder);
    CSharp_delete_path(folder);
    CSharp_delete_ZipReader(reader);
    CSharp_delete_FileHandle(file);
    // Only the folder's own entry was written anywhere below the test's folder.
    std::vector<std::string> written;
    for (const auto& item : fs::recursive_directory_iterator(m_folder))
        if (item.is_regular_file() && item.path() != archive) written.push_back(fs::relative(item.path(), m_folder).string());
    EXPECT_EQ(written, std::vector<std::string>{"target/deep/inner/ok.txt"});
    EXPECT_FALSE(fs::exists(outside));
}

// The directory tree as the host reaches it, the entry record's fields, and null arguments.
TEST_F(ZipExportsTest, DirectoryNodesAndEntryRecord) {
    const Bytes archive = WriteArchive(0, false, nullptr, Sample(10, 7), Sample(20, 8));
    void* file = HandleOver(archive);
    void* reader = CSharp_new_ZipReader__SWIG_1(file);
    void* data = CSharp_new_path("data");
    void* missing = CSharp_new_path("missing");
    void* node = CSharp_ZipReader_GetDirectory(reader, data);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(CSharp_ZipReader_GetDirectory(reader, data), node);  // the node itself, not a copy
    EXPECT_EQ(CSharp_ZipReader_GetDirectory(reader, missing), nullptr);
    EXPECT_FALSE(CSharp_ZipReader_DirExists(reader, missing));
    void* files = CSharp_ZipReader_Directory_m_files_get(node);
    EXPECT_EQ(CSharp_StringToIntMap_size(files), 2u);
    EXPECT_TRUE(CSharp_StringToIntMap_ContainsKey(files, const_cast<char*>("two.txt")));
    // Another node's map copied in; the node's own map and a null one change nothing.
    void* top = CSharp_new_path("");
    void* root = CSharp_ZipReader_GetDirectory(reader, top);
    CSharp_delete_path(top);
    CSharp_ZipReader_Directory_m_files_set(node, CSharp_ZipReader_Directory_m_files_get(root));
    EXPECT_EQ(CSharp_StringToIntMap_size(files), 0u);
    CSharp_ZipReader_Directory_m_subdirectories_set(root, CSharp_ZipReader_Directory_m_subdirectories_get(root));
    EXPECT_TRUE(CSharp_ZipReader_DirExists(reader, data));
    TakeReports();
    CSharp_ZipReader_Directory_m_files_set(node, nullptr);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, "null");
    // A missing entry is an empty handle; a null name is reported, not read.
    EXPECT_TRUE(EntryBytes(reader, "data/none").empty());
    void* none = CSharp_ZipReader_OpenFile__SWIG_2(reader, missing);
    EXPECT_FALSE(CSharp_FileHandle_Valid(none));
    CSharp_delete_FileHandle(none);
    TakeReports();
    EXPECT_EQ(CSharp_ZipReader_OpenFile__SWIG_0(reader, nullptr), nullptr);
    EXPECT_EQ(CSharp_ZipReader_OpenFile__SWIG_2(reader, nullptr), nullptr);
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].message, "boost::filesystem::path const & type is null");
    void* path = CSharp_ZipReader_GetFilePath(reader);
    EXPECT_EQ(Text(CSharp_path_string_(path)), "");
    CSharp_delete_path(path);
    CSharp_delete_path(data);
    CSharp_delete_path(missing);
    CSharp_delete_ZipReader(reader);
    CSharp_delete_FileHandle(file);

    void* entry = CSharp_new_ZipFileEntry();
    CSharp_ZipFileEntry_offset_set(entry, 0xFFFFFFFFu);
    EXPECT_EQ(CSharp_ZipFileEntry_offset_get(entry), 0xFFFFFFFFu);
    CSharp_ZipFileEntry_filename_set(entry, const_cast<char*>("a/b.txt"));
    EXPECT_EQ(Text(CSharp_ZipFileEntry_filename_get(entry)), "a/b.txt");
    void* header = CSharp_new_ZIPFileHeader();
    *static_cast<uint16_t*>(static_cast<void*>(CSharp_ZIPFileHeader_CompressionMethod(header))) = 30;
    CSharp_ZipFileEntry_header_set(entry, header);
    EXPECT_EQ(*static_cast<uint16_t*>(static_cast<void*>(CSharp_ZIPFileHeader_CompressionMethod(CSharp_ZipFileEntry_header_get(entry)))), 30);
    CSharp_delete_ZIPFileHeader(header);
    CSharp_delete_ZipFileEntry(entry);
    // The writer refuses a null file handle before it reads anything.
    void* target = MemoryHandle();
    void* writer = CSharp_new_ZipWriter__SWIG_1(target);
    TakeReports();
    EXPECT_FALSE(CSharp_ZipWriter_AddFile__SWIG_1(writer, const_cast<char*>("x"), nullptr, 0));
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null KZ::FileHandle");
    CSharp_delete_ZipWriter(writer);
    CSharp_delete_FileHandle(target);
}

}  // namespace
