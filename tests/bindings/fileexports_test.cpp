// The file layer through the exports: typed values on memory files, stored lengths of strings
// and LZ4 payloads checked before use, memory a file exposes copied only inside the file,
// paths under their Boost names, SHA-256 against the FIPS example and sha256sum, and the
// file system's codes checked.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <lz4.h>

#include "hostfixture.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "network/packet.h"

namespace {

namespace fs = std::filesystem;

class FileExportsTest : public FolderExportHost {
protected:
    FileExportsTest() : FolderExportHost("fileexports_") {}
    // A handle over bytes the test keeps.
    static void* ViewHandle(const void* bytes, unsigned size) {
        void* path = CSharp_new_path("");
        void* handle = CSharp_new_FileHandle__SWIG_1(CSharp_new_MemoryFileNoCopy(const_cast<void*>(bytes), size), path);
        CSharp_delete_path(path);
        return handle;
    }
    static std::string PathText(void* path) {
        std::string text = Text(CSharp_path_string_(path));
        CSharp_delete_path(path);
        return text;
    }

};

// Every typed value goes out and comes back through one handle, in the file's byte order
// (the bytes as they lie in memory); a bool written from 2 is stored as the byte 1.
TEST_F(FileExportsTest, TypedValuesRoundTripInMemoryFiles) {
    void* file = MemoryHandle();
    ASSERT_TRUE(CSharp_FileHandle_Valid(file));
    EXPECT_TRUE(CSharp_FileHandle_WriteBool(file, 2));
    EXPECT_TRUE(CSharp_FileHandle_WriteByte(file, -5));
    EXPECT_TRUE(CSharp_FileHandle_WriteInt16(file, -1234));
    EXPECT_TRUE(CSharp_FileHandle_WriteUInt16(file, 65000));
    EXPECT_TRUE(CSharp_FileHandle_WriteInt(file, 0x01020304));
    EXPECT_TRUE(CSharp_FileHandle_WriteUInt(file, 4000000000u));
    EXPECT_TRUE(CSharp_FileHandle_WriteFloat(file, -2.5f));
    EXPECT_TRUE(CSharp_FileHandle_WriteInt64(file, -(1LL << 40)));
    EXPECT_TRUE(CSharp_FileHandle_WriteUInt64(file, ~0ULL));
    EXPECT_TRUE(CSharp_FileHandle_WriteDouble(file, 1.0 / 3.0));
    EXPECT_EQ(CSharp_FileHandle_GetSize(file), 1u + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 8 + 8);

    CSharp_FileHandle_Seek(file, 0);
    bool flag = false;
    int8_t byte = 0;
    int16_t shortValue = 0;
    uint16_t ushortValue = 0;
    int32_t intValue = 0;
    uint32_t uintValue = 0;
    float floatValue = 0;
    int64_t longValue = 0;
    uint64_t ulongValue = 0;
    double doubleValue = 0;
    EXPECT_TRUE(CSharp_FileHandle_ReadBool(file, &flag));
    EXPECT_TRUE(CSharp_FileHandle_ReadByte(file, &byte));
    EXPECT_TRUE(CSharp_FileHandle_ReadInt16(file, &shortValue));
    EXPECT_TRUE(CSharp_FileHandle_ReadUInt16(file, &ushortValue));
    EXPECT_TRUE(CSharp_FileHandle_ReadInt(file, &intValue));
    EXPECT_TRUE(CSharp_FileHandle_ReadUInt(file, &uintValue));
    EXPECT_TRUE(CSharp_FileHandle_ReadFloat(file, &floatValue));
    EXPECT_TRUE(CSharp_FileHandle_ReadInt64(file, &longValue));
    EXPECT_TRUE(CSharp_FileHandle_ReadUInt64(file, &ulongValue));
    EXPECT_TRUE(CSharp_FileHandle_ReadDouble(file, &doubleValue));
    EXPECT_TRUE(flag);
    EXPECT_EQ(byte, -5);
    EXPECT_EQ(shortValue, -1234);
    EXPECT_EQ(ushortValue, 65000);
    EXPECT_EQ(intValue, 0x01020304);
    EXPECT_EQ(uintValue, 4000000000u);
    EXPECT_EQ(floatValue, -2.5f);
    EXPECT_EQ(longValue, -(1LL << 40));
    EXPECT_EQ(ulongValue, ~0ULL);
    EXPECT_EQ(doubleValue, 1.0 / 3.0);
    // Past the end every typed read fails.
    EXPECT_FALSE(CSharp_FileHandle_ReadBool(file, &flag));

    // The bytes as they lie: the bool as 1, the int little-endian on this machine.
    const auto* bytes = static_cast<const uint8_t*>(
        static_cast<KZ::FileHandle*>(file)->GetPointerConst());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[6], 0x04);
    EXPECT_EQ(bytes[9], 0x01);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_FileHandle(file);
}

// A short read fails, leaves the position at the end and the count of the bytes that came;
// the raw read without a count pointer works; an empty handle answers false everywhere.
TEST_F(FileExportsTest, ShortReadsAndEmptyHandles) {
    const std::array<uint8_t, 6> bytes{1, 2, 3, 4, 5, 6};
    void* file = ViewHandle(bytes.data(), bytes.size());
    CSharp_FileHandle_Seek(file, 4);
    int32_t value = -1;
    EXPECT_FALSE(CSharp_FileHandle_ReadInt(file, &value));
    EXPECT_EQ(CSharp_FileHandle_Tell(file), 6u);

    CSharp_FileHandle_Seek(file, 3);
    std::array<uint8_t, 8> out{};
    unsigned long long done = 99;
    EXPECT_FALSE(CSharp_FileHandle_Read__SWIG_0(file, out.data(), 8, &done));
    EXPECT_EQ(done, 3u);
    CSharp_FileHandle_Seek(file, 0);
    EXPECT_TRUE(CSharp_FileHandle_Read__SWIG_0(file, out.data(), 2, nullptr));
    EXPECT_EQ(out[1], 2);
    // The view writes only inside the caller's buffer.
    EXPECT_FALSE(CSharp_FileHandle_Write__SWIG_0(file, out.data(), 8));
    CSharp_delete_FileHandle(file);

    void* empty = CSharp_new_FileHandle__SWIG_0();
    EXPECT_FALSE(CSharp_FileHandle_Valid(empty));
    EXPECT_FALSE(CSharp_FileHandle_ReadInt(empty, &value));
    EXPECT_FALSE(CSharp_FileHandle_Write__SWIG_0(empty, out.data(), 1));
    EXPECT_EQ(CSharp_FileHandle_GetSize(empty), 0u);
    EXPECT_EQ(CSharp_FileHandle_GetPointerConst(empty), nullptr);
    EXPECT_EQ(PathText(new fs::path(*static_cast<fs::path*>(CSharp_FileHandle_GetPath(empty)))), "");
    CSharp_delete_FileHandle(empty);

    // A typed read into nowhere is refused with the type's own words.
    void* again = ViewHandle(bytes.data(), bytes.size());
    EXPECT_FALSE(CSharp_FileHandle_ReadInt(again, nullptr));
    EXPECT_FALSE(CSharp_FileHandle_ReadUInt64(again, nullptr));
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "int32_t & type is null");
    EXPECT_EQ(reports[1].message, "uint64_t & type is null");
    EXPECT_EQ(CSharp_FileHandle_Tell(again), 0u);
    CSharp_delete_FileHandle(again);
}

// Stored lengths are checked before anything is allocated: a string longer than the file, a
// negative one, an LZ4 block longer than its bound or than the file all fail cleanly, and a
// good one reads back.
TEST_F(FileExportsTest, StoredLengthsAreCheckedBeforeUse) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        std::string text;
    };
    const std::vector<Case> strings = {
        {"good", {3, 0, 0, 0, 'a', 'b', 'c'}, true, "abc"},
        {"empty", {0, 0, 0, 0}, true, ""},
        {"longer than the file", {4, 0, 0, 0, 'a', 'b', 'c'}, false, ""},
        {"negative", {0xff, 0xff, 0xff, 0xff, 'a'}, false, ""},
        {"two gigabytes", {0xff, 0xff, 0xff, 0x7f}, false, ""},
        {"no length", {3, 0}, false, ""},
    };
    for (const Case& c : strings) {
        void* file = ViewHandle(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
        std::string text = "old";
        EXPECT_EQ(CSharp_FileHandle_ReadString(file, &text), c.ok) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        CSharp_delete_FileHandle(file);
    }

    // A payload that compresses, and one that does not, come back whole.
    std::vector<uint8_t> payload(4096, 7);
    void* file = MemoryHandle();
    EXPECT_TRUE(CSharp_FileHandle_WriteCompressed(file, payload.data(), static_cast<unsigned>(payload.size())));
    const unsigned stored = CSharp_FileHandle_GetSize(file);
    EXPECT_LT(stored, payload.size());
    CSharp_FileHandle_Seek(file, 0);
    std::vector<uint8_t> back(payload.size());
    unsigned long long done = 0;
    EXPECT_TRUE(CSharp_FileHandle_ReadCompressed__SWIG_0(file, back.data(), static_cast<unsigned>(back.size()), &done));
    EXPECT_EQ(back, payload);
    EXPECT_EQ(done, stored - 4u);
    CSharp_delete_FileHandle(file);

    // Hostile stored lengths against an expected 16 bytes.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> blocks = {
        {"beyond the LZ4 bound", {0xe8, 0x03, 0, 0, 1, 2, 3}},
        {"beyond the file", {30, 0, 0, 0, 0x10, 0x41}},
        {"garbage block", {4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
        {"raw, too short", {0xff, 0xff, 0xff, 0xff, 1, 2}},
    };
    for (const auto& [name, bytes] : blocks) {
        void* hostile = ViewHandle(bytes.data(), static_cast<unsigned>(bytes.size()));
        std::array<uint8_t, 16> out{};
        EXPECT_FALSE(CSharp_FileHandle_ReadCompressed__SWIG_1(hostile, out.data(), 16)) << name;
        CSharp_delete_FileHandle(hostile);
    }
    // An expected size beyond LZ4's input limit is refused before any read.
    void* big = ViewHandle(payload.data(), 16);
    EXPECT_FALSE(CSharp_FileHandle_ReadCompressed__SWIG_1(big, payload.data(), 0x7E000000u));
    EXPECT_EQ(CSharp_FileHandle_Tell(big), 0u);
    CSharp_delete_FileHandle(big);
}

// The bytes a memory file exposes reach the host up to the first zero byte, and never past
// the file's size when there is none: the copy stays inside the host's buffer.
TEST_F(FileExportsTest, PointerTextStopsAtZeroOrAtTheEndOfTheFile) {
    const char withZero[] = {'a', 'b', '\0', 'c'};
    void* view = CSharp_new_MemoryFileNoCopy(const_cast<char*>(withZero), sizeof withZero);
    EXPECT_EQ(Text(CSharp_MemoryFileNoCopy_GetPointerConst(view)), "ab");
    // Through the interface's export on the same object.
    EXPECT_EQ(Text(CSharp_IFile_GetPointerConst(CSharp_MemoryFileNoCopy_SWIGUpcast(view))), "ab");
    CSharp_delete_MemoryFileNoCopy(view);

    // Exactly three bytes on the heap, no terminator after them.
    auto exact = std::make_unique<char[]>(3);
    std::memcpy(exact.get(), "xyz", 3);
    void* tight = CSharp_new_MemoryFileNoCopy(exact.get(), 3);
    EXPECT_EQ(Text(CSharp_MemoryFileNoCopy_GetPointerConst(tight)), "xyz");
    CSharp_delete_MemoryFileNoCopy(tight);

    void* growing = CSharp_new_MemoryFileAppenable__SWIG_0();
    EXPECT_TRUE(CSharp_MemoryFileAppenable_Write__SWIG_0(growing, const_cast<char*>("hello"), 5));
    EXPECT_EQ(Text(CSharp_MemoryFileAppenable_GetPointer(growing)), "hello");
    // The wide write and Open are refused by memory files.
    EXPECT_FALSE(CSharp_MemoryFileAppenable_Write__SWIG_1(growing, const_cast<wchar_t*>(L"x"), 4));
    void* path = CSharp_new_path("anything");
    EXPECT_FALSE(CSharp_IFile_Open(growing, path, 0));
    CSharp_delete_path(path);
    CSharp_delete_MemoryFileAppenable(growing);
}

// The path operations under their Boost names: the older names answer as their synonyms, the
// in-place operations give back the same handle, and the dot tests follow the separators.
TEST_F(FileExportsTest, PathSynonymsAndDotTests) {
    for (const char* text : {"/data/stack/plane_001.tif", "relative/name.tar.gz", "name", "/", "", "a/b/"}) {
        void* path = CSharp_new_path(text);
        EXPECT_EQ(PathText(CSharp_path_branch_path(path)), PathText(CSharp_path_parent_path(path))) << text;
        EXPECT_EQ(PathText(CSharp_path_leaf(path)), PathText(CSharp_path_filename(path))) << text;
        EXPECT_EQ(CSharp_path_has_leaf(path), CSharp_path_has_filename(path)) << text;
        EXPECT_EQ(CSharp_path_has_branch_path(path), CSharp_path_has_parent_path(path)) << text;
        EXPECT_EQ(CSharp_path_is_complete(path), CSharp_path_is_absolute(path)) << text;
        EXPECT_NE(CSharp_path_is_relative(path), CSharp_path_is_absolute(path)) << text;
        CSharp_delete_path(path);
    }

    void* path = CSharp_new_path("/data/./stack/../plane.tif");
    EXPECT_EQ(CSharp_path_append(path, ""), path);
    EXPECT_EQ(PathText(new fs::path(*static_cast<fs::path*>(path))), "/data/./stack/../plane.tif");
    EXPECT_EQ(CSharp_path_normalize(path), path);
    EXPECT_EQ(PathText(new fs::path(*static_cast<fs::path*>(path))), "/data/plane.tif");
    EXPECT_EQ(CSharp_path_remove_leaf(path), path);
    EXPECT_EQ(Text(CSharp_path_string_(path)), "/data");
    EXPECT_EQ(CSharp_path_append(path, "more"), path);
    EXPECT_EQ(Text(CSharp_path_string_(path)), "/data/more");
    EXPECT_EQ(PathText(CSharp_path_stem(path)), "more");
    CSharp_delete_path(path);

    void* windows = CSharp_new_path("C:\\stacks\\a.tif");
    EXPECT_EQ(PathText(CSharp_path_generic(windows)), "C:/stacks/a.tif");
    CSharp_delete_path(windows);

    const std::vector<std::pair<const char*, bool>> dotDot = {
        {"..", true}, {"a/..", true}, {"a\\..", true}, {"c:..", true}, {"a..", false}, {".", false}, {"...", false},
        {"a/.", false}, {"", false}};
    for (const auto& [text, expected] : dotDot) {
        void* p = CSharp_new_path(text);
        EXPECT_EQ(CSharp_path_filename_is_dot_dot(p), expected) << text;
        CSharp_delete_path(p);
    }
    const std::vector<std::pair<const char*, bool>> dot = {
        {".", true}, {"a/.", true}, {"a/", true}, {"a", false}, {"..", false}, {"/", false}, {"", false}};
    for (const auto& [text, expected] : dot) {
        void* p = CSharp_new_path(text);
        EXPECT_EQ(CSharp_path_filename_is_dot(p), expected) << text;
        CSharp_delete_path(p);
    }

    void* here = CSharp_new_path(m_folder.string().c_str());
    void* nowhere = CSharp_new_path((m_folder / "missing").string().c_str());
    EXPECT_TRUE(CSharp_exists(here));
    EXPECT_FALSE(CSharp_exists(nowhere));
    EXPECT_FALSE(CSharp_exists(nullptr));
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "fs::path const & type is null");
    CSharp_delete_path(here);
    CSharp_delete_path(nowhere);
}

std::string Hex(const uint8_t* digest) {
    std::string hex;
    char pair[3];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string Sha256sum(const fs::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[128] = {};
    if (!pipe || !std::fgets(line, sizeof line, pipe.get())) return "";
    return std::string(line, 64);
}

// SHA-256 of "abc" is the FIPS 180-4 example through the hasher and the text form; files
// hash as sha256sum hashes them, at sizes around the 64-byte block and the 65535-byte
// chunk, and the file keeps its position.
TEST_F(FileExportsTest, Sha256MatchesFipsAndSha256sum) {
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    void* hasher = CSharp_new_SHA256();
    CSharp_SHA256_init(hasher);
    CSharp_SHA256_update(hasher, const_cast<char*>("abc"), 3);
    std::array<uint8_t, 32> digest{};
    CSharp_SHA256_final(hasher, digest.data());
    EXPECT_EQ(Hex(digest.data()), abc);
    EXPECT_EQ(CSharp_SHA256_DIGEST_SIZE_get(), 32u);
    CSharp_delete_SHA256(hasher);
    EXPECT_EQ(Text(CSharp_sha256__SWIG_0("abc")), abc);
    EXPECT_EQ(Text(CSharp_sha256__SWIG_2(const_cast<char*>("abc"), 3)), abc);

    for (size_t size : {size_t(0), size_t(55), size_t(64), size_t(65535), size_t(65536), size_t(200001)}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 251);
        const fs::path path = m_folder / ("bytes_" + std::to_string(size));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
        const std::string expected = Sha256sum(path);
        ASSERT_EQ(expected.size(), 64u);
        EXPECT_EQ(Text(CSharp_sha256__SWIG_2(bytes.data(), static_cast<unsigned>(size))), expected) << size;

        void* file = CSharp_FileSystem_OpenFile__SWIG_0(const_cast<char*>(path.c_str()), 0, 9);
        ASSERT_TRUE(CSharp_FileHandle_Valid(file));
        CSharp_FileHandle_Seek(file, static_cast<unsigned>(size / 2));
        EXPECT_EQ(Text(CSharp_sha256__SWIG_1(file, static_cast<unsigned>(size))), expected) << size;
        EXPECT_EQ(CSharp_FileHandle_Tell(file), size / 2);
        CSharp_delete_FileHandle(file);
    }
    EXPECT_TRUE(TakeReports().empty());
}

// The file system's codes are checked (a location or mode outside its table is refused as out
// of range, nothing opened); a missing resource gives an invalid handle; a copy lands relative
// to the working folder; the permission export leaves the file its owner's alone.
TEST_F(FileExportsTest, FileSystemCodesCopiesAndPermissions) {
    void* missing = CSharp_FileSystem_OpenFile__SWIG_2(const_cast<char*>("no/such/resource.xml"));
    EXPECT_FALSE(CSharp_FileHandle_Valid(missing));
    CSharp_delete_FileHandle(missing);

    EXPECT_EQ(CSharp_FileSystem_OpenFile__SWIG_0(const_cast<char*>("a.txt"), 0, 11), nullptr);
    EXPECT_EQ(CSharp_FileSystem_OpenFile__SWIG_0(const_cast<char*>("a.txt"), 7, 9), nullptr);
    EXPECT_EQ(CSharp_FileSystem_OpenFile__SWIG_0(nullptr, 0, 9), nullptr);
    void* somewhere = CSharp_new_path("a.txt");
    EXPECT_FALSE(CSharp_FileSystem_IsFile__SWIG_0(somewhere, -1));
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].kind, "range");
    EXPECT_EQ(reports[0].parameter, "location");
    EXPECT_EQ(reports[1].parameter, "mode");
    EXPECT_EQ(reports[2].message, "null string");
    EXPECT_EQ(reports[3].parameter, "location");
    CSharp_delete_path(somewhere);

    const fs::path source = m_folder / "source.bin";
    std::ofstream(source, std::ios::binary) << "payload";
    const fs::path previous = fs::current_path();
    fs::current_path(m_folder);
    void* from = CSharp_new_path(source.c_str());
    void* to = CSharp_new_path("inside.bin");
    CSharp_FileSystem_Copy__SWIG_1(from, 9, to);
    EXPECT_TRUE(fs::is_regular_file(m_folder / "inside.bin"));
    fs::current_path(previous);

    CSharp_FileSystem_GrantAllUsersFilePermission(from);
    struct stat info{};
    ASSERT_EQ(stat(source.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    time_t a = 0, b = 0, c = 0;
    CSharp_FileSystem_GetTimes(from, &a, &b, nullptr);
    CSharp_FileSystem_GetTimes(from, &a, &b, &c);
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, c);
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "time_t & type is null");
    CSharp_delete_path(from);
    CSharp_delete_path(to);
}

// A packet's bytes read as a file without a copy; a packet without a buffer gives an
// invalid handle; LZ4's bound matches the library's own macro.
TEST_F(FileExportsTest, PacketHandlesAndTheLz4Bound) {
    const uint8_t bytes[] = {9, 0, 0, 0, 1};
    Network::Packet packet(bytes, sizeof bytes);
    void* file = CSharp_ConstructFileHandle(&packet);
    int32_t value = 0;
    EXPECT_TRUE(CSharp_FileHandle_ReadInt(file, &value));
    EXPECT_EQ(value, 9);
    EXPECT_FALSE(CSharp_FileHandle_ReadInt(file, &value));
    CSharp_delete_FileHandle(file);

    Network::Packet empty;
    void* none = CSharp_ConstructFileHandle(&empty);
    EXPECT_FALSE(CSharp_FileHandle_Valid(none));
    CSharp_delete_FileHandle(none);
    EXPECT_EQ(CSharp_ConstructFileHandle(nullptr), nullptr);
    EXPECT_EQ(TakeReports().at(0).message, "Network::Packet & type is null");

    for (unsigned n : {0u, 1u, 254u, 255u, 256u, 65536u, 0x7E000000u})
        EXPECT_EQ(CSharp_LZ4CompressBound(n), static_cast<unsigned>(LZ4_COMPRESSBOUND(n))) << n;
    EXPECT_EQ(CSharp_LZ4CompressBound(255), 272u);
}

}  // namespace
