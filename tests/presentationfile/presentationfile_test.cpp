// The presentation file's bytes: the empty record, version-1 and version-2 records written back
// byte for byte, the UTC date, and damaged files (cut short anywhere, counts and sizes beyond
// the bytes present) refused with the record untouched.
#include "presentationfile/presentationfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "voxels/raster.h"

namespace {

using Bytes = std::string;

// Appends the value's bytes as they lie in memory, so the argument's type sets the width of the
// field. That is why callers cast: a bare s.size() would write 8 bytes on a 64-bit build where a
// string length takes 4.
template <typename T>
void PutValue(Bytes& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}
// A string is a 4-byte length and its characters, without a terminator.
Bytes Text(const std::string& s) {
    Bytes out;
    PutValue(out, int32_t(s.size()));
    return out + s;
}
// Like a string, but with an 8-byte length in front.
Bytes Blob(const Bytes& b) {
    Bytes out;
    PutValue(out, uint64_t(b.size()));
    return out + b;
}
Bytes Count(int32_t n) {
    Bytes out;
    PutValue(out, n);
    return out;
}

// Writing leaves the position at the end, so without the Seek a reader would start behind the last
// byte.
KZ::FileHandle FileOf(const Bytes& bytes) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "test.qvp");
    if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

// The check is EXPECT because a failing ASSERT returns without a value, which does not compile in
// a function that returns one.
Bytes Written(const PresentationFile& record) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "out.qvp");
    EXPECT_TRUE(WritePresentationFileRecord(file, record));
    return Bytes(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
}

Bytes Header(uint16_t version, const std::string& title) {
    Bytes out;
    PutValue(out, version);
    PutValue(out, uint32_t(1234));
    return out + Text(title) + Text("Ann") + Text("2024-03-05T14:07:09Z") + Text("About it");
}

// A hand-made file: two narrations, a project, a supplementary file, a tag and a preview.
Bytes Sample(uint16_t version) {
    Bytes out = Header(version, "Talk") + Count(1) + Text("intro") + Blob("PREVIEW");
    out += Count(1) + Text("Brain") + Text("hash1") + Text("http://x");
    out += Count(1) + Text("a.png") + Count(0) + Blob("PNGBYTES");
    out += Count(2);
    for (int i = 0; i < 2; ++i) {
        out += Text(i ? "Two" : "One") + Count(10 * (i + 1)) + Blob("REC" + std::to_string(i));
        // Version 1 has no thumbnail field at all. From version 2 on even an empty thumbnail takes
        // the 8 bytes of its size.
        if (version >= 2) out += Blob(i ? "" : "THUMB");
    }
    return out;
}

}  // namespace

TEST(PresentationFileFormat, TheEmptyRecordIs46BytesAndItsHeaderStrings) {
    PresentationFile record;
    // 2 bytes of version, 4 of build number, four empty strings of 4, the tag count 4, the preview
    // size 8, and 4 each for the project, file and narration counts: 6 + 16 + 4 + 8 + 12 = 46.
    EXPECT_EQ(Written(record).size(), 46u);
    record.header.title = "Week 3";
    record.header.author = "Ann";
    record.header.creationDateString = "2024-03-05T14:07:09Z";
    record.header.description = "d";
    const Bytes bytes = Written(record);
    // The strings add just their characters, since their length fields are already in the 46.
    EXPECT_EQ(bytes.size(), 46u + 6 + 3 + 20 + 1);
    PresentationFile back;
    ASSERT_TRUE(ReadPresentationFileRecord(FileOf(bytes), back));
    EXPECT_EQ(back.header.title, "Week 3");
    EXPECT_EQ(Written(back), bytes);
}

TEST(PresentationFileFormat, VersionOneAndTwoFilesWriteBackByteForByte) {
    // Version 3 is read and written with the fields of version 2 and keeps its own number.
    for (uint16_t version : {uint16_t(1), uint16_t(2), uint16_t(3)}) {
        SCOPED_TRACE(version);
        const Bytes bytes = Sample(version);
        PresentationFile record;
        ASSERT_TRUE(ReadPresentationFileRecord(FileOf(bytes), record));
        EXPECT_EQ(record.header.formatVersion, version);
        EXPECT_EQ(record.header.minBuildNumber, 1234u);
        ASSERT_EQ(record.narrations.size(), 2u);
        EXPECT_EQ(record.narrations[1].narrationName, "Two");
        EXPECT_EQ(record.narrations[1].narrationDurationSeconds, 20);
        EXPECT_EQ(record.narrations[0].narrationThumbnail.GetSize(), version >= 2 ? 5u : 0u);
        EXPECT_EQ(record.narrations[1].narrationThumbnail.GetSize(), 0u);
        EXPECT_EQ(record.files.at(0).file.GetSize(), 8u);
        EXPECT_EQ(record.projects.at(0).hash, "hash1");
        EXPECT_EQ(Written(record), bytes);
    }
}

TEST(PresentationFileFormat, ThumbnailsReadAsRastersOrEmpty) {
    PresentationFile::Narration narration;
    EXPECT_FALSE(narration.GetRaster().Valid());
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 2, 1));
    // One marked byte in the second row shows that the pixels come back in place, which the size
    // alone would not.
    picture.GetScanLinePtr(1, 0)[2] = 77;
    ASSERT_TRUE(KZ::Write(narration.narrationThumbnail, picture));
    const Raster back = narration.GetRaster();
    ASSERT_TRUE(back.Valid());
    EXPECT_EQ(back.GetSize(), glm::ivec3(3, 2, 1));
    EXPECT_EQ(back.GetScanLinePtr(1, 0)[2], 77);
    // With the position back at the start, the thumbnail can be read again from its first byte.
    EXPECT_EQ(narration.narrationThumbnail.Tell(), 0u) << "rewound after reading";
}

TEST(PresentationFileFormat, TheCreationDateIsUtcEndingInZ) {
    // Checks the form alone: 20 characters with fixed places for the digits, the T and the Z.
    EXPECT_TRUE(std::regex_match(PresentationCreationDate(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << PresentationCreationDate();
}

TEST(PresentationFileFormat, AFileCutShortAnywhereIsAnErrorAndChangesNothing) {
    // The sample ends with the 8-byte size of an empty thumbnail, so the last cuts fall inside a
    // size field. The first, n = 0, is an empty file.
    const Bytes bytes = Sample(2);
    for (size_t n = 0; n < bytes.size(); ++n) {
        PresentationFile record;
        // A reader that filled the record as it went would have put Talk here before it met a
        // later cut.
        record.header.title = "kept";
        ASSERT_FALSE(ReadPresentationFileRecord(FileOf(bytes.substr(0, n)), record)) << n;
        EXPECT_EQ(record.header.title, "kept");
        EXPECT_TRUE(record.narrations.empty());
    }
}

TEST(PresentationFileFormat, CountsAndSizesBeyondTheBytesLeftAreRefusedBeforeAllocating) {
    const Bytes head = Header(2, "T");
    // Follows the header with no tags, an empty preview, no projects and no files, so the
    // narration cases get as far as the narration count.
    const Bytes empty = Count(0) + Blob("") + Count(0) + Count(0);
    struct Case {
        const char* what;
        // Literals with zero bytes are given with their length, as a string built from the bare
        // literal would end at the first zero.
        Bytes bytes;
    } cases[] = {
        {"title length", Bytes("\2\0\0\0\0\0", 6) + Count(0x7ffffff0)},
        {"negative title length", Bytes("\2\0\0\0\0\0", 6) + Count(-1)},
        {"tag count", head + Count(0x7fffffff)},
        {"preview size", head + Count(0) + Bytes("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)},
        {"project count", head + Count(0) + Blob("") + Count(0x20000000)},
        {"file count", head + Count(0) + Blob("") + Count(0) + Count(0x10000000)},
        {"file size", head + Count(0) + Blob("") + Count(0) + Count(1) + Text("f") + Count(0) +
                          Bytes("\0\0\0\0\0\0\0\x40", 8)},
        {"narration count", head + empty + Count(0x7fffffff)},
        {"negative narration count", head + empty + Count(-3)},
        {"narration recording size", head + empty + Count(1) + Text("n") + Count(1) + Bytes("\0\0\0\0\1\0\0\0", 8)},
    };
    for (const Case& c : cases) {
        PresentationFile record;
        // EXPECT lets the remaining cases run after a failure, and the name tells which field was
        // accepted.
        EXPECT_FALSE(ReadPresentationFileRecord(FileOf(c.bytes), record)) << c.what;
    }
}
