/*
 * Writes small DICOM files into a scratch directory, parses them with DICOMReader and compares the
 * result, the filled record and, for damaged input, the log with what was written. Apart from the
 * test of constructors and copies, the tests build their bytes with DicomTestFile and pass them
 * through Parse. Expected pixel offsets are counted back from the end of the built bytes or
 * forward from a noted position, so header lengths need not be known. GetData opens the file
 * again, so the scratch directory must outlive the use of a record.
 */
#include "voxels/dicomreader.h"

#include <gtest/gtest.h>

#include "dicomtestfile.h"
#include "support/testsupport.h"

namespace {

using QvTest::DicomTestFile;
using Enc = DicomTestFile::Encoding;

// The UID has 19 characters. Some tests append a NUL to reach the even length DICOM asks for,
// others pass it as it is, so both forms have to be accepted.
const char* const k_explicitLittle = "1.2.840.10008.1.2.1";

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15 and so on. As 7 is odd, no value repeats within 256
// bytes, so a read that starts at a wrong offset shows up in a comparison.
std::string Pixels(size_t count) {
    std::string p;
    for (size_t i = 0; i < count; ++i) p += char(i * 7 + 1);
    return p;
}

struct Parsed {
    bool ok = false;
    // The string argument picks the path constructor, which starts with depth 1 and aspect 1. The
    // default constructor starts with zeros, and a file without a frame count or slice thickness
    // relies on the ones.
    DICOMFileInfo info{std::string()};
};

// A second call with the same name overwrites the file, so an earlier record would then read the
// newer bytes. Compare the pixels before parsing the next file.
Parsed Parse(const QvTest::ScratchDir& dir, const std::string& bytes, const std::string& name = "f.dcm") {
    QvTest::WriteFileBytes(dir / name, bytes);
    Parsed result;
    DICOMReader reader;
    result.ok = reader.GetDICOMFileInfo((dir / name).string(), result.info);
    return result;
}

TEST(DICOMParserTest, ExplicitLittleEndianFillsTheRecordAndFindsThePixels) {
    QvTest::ScratchDir dir;
    DicomTestFile f(Enc::ExplicitLittle, true, std::string(k_explicitLittle) + '\0');
    // Several numbers carry the trailing space that pads text to an even length; they must still
    // parse, while the description keeps its space.
    f.Add(0x0008, 0x0060, "CS", "CT")
        .Add(0x0008, 0x1030, "LO", "Head ")
        .Add(0x0018, 0x0050, "DS", "2.5 ")
        .Add(0x0020, 0x0011, "IS", "7 ")
        .Add(0x0020, 0x0013, "IS", "42")
        .Add(0x0020, 0x0032, "DS", "1.5\\-2\\3.25")
        .Add(0x0020, 0x1041, "DS", "-12.5 ")
        .Add(0x0028, 0x0030, "DS", "0.5\\0.25")
        .Add(0x0028, 0x1050, "DS", "40")
        .Add(0x0028, 0x1051, "DS", "400 ")
        .Add(0x0028, 0x1052, "DS", "-1024")
        .Add(0x0028, 0x1053, "DS", "2")
        .AddUS(0x0028, 0x0103, 1);
    // 3 columns * 2 rows * 2 bytes a voxel give 12 bytes.
    const std::string pixels = Pixels(3 * 2 * 2);
    f.AddImage(3, 2, pixels);
    const Parsed p = Parse(dir, f.Bytes());
    ASSERT_TRUE(p.ok);
    const DICOMFileInfo& i = p.info;
    EXPECT_EQ(i.m_ivSize, glm::ivec3(3, 2, 1));  // no Number of Frames: one
    EXPECT_EQ(i.m_strModality, "CT");
    EXPECT_EQ(i.m_strDesc, "Head ");  // padding kept
    EXPECT_EQ(i.m_iSeries, 7);
    EXPECT_EQ(i.m_iImageIndex, 42);
    EXPECT_TRUE(i.m_hasImageIndex);
    EXPECT_EQ(i.m_fvPatientPosition, glm::vec3(1.5f, -2.0f, 3.25f));
    // The sign differs from the value written: -12.5 is expected as 12.5 here, and the window
    // width 400 as -400 below.
    EXPECT_FLOAT_EQ(i.m_fSliceLocation, 12.5f);
    EXPECT_FLOAT_EQ(i.m_fWindowWidth, -400.0f);
    EXPECT_FLOAT_EQ(i.m_fWindowCenter, 40.0f);
    EXPECT_FLOAT_EQ(i.m_fBias, -1024.0f);
    EXPECT_FLOAT_EQ(i.m_fScale, 2.0f);
    EXPECT_TRUE(i.m_bSigned);
    // The two pixel spacing values fill x and y in the order written; the slice thickness 2.5
    // becomes z.
    EXPECT_EQ(i.m_fvfAspect, glm::vec3(0.5f, 0.25f, 2.5f));
    EXPECT_EQ(i.m_iAllocated, 16);
    EXPECT_EQ(i.m_iStored, 12);
    EXPECT_FALSE(i.m_bIsBigEndian);
    EXPECT_EQ(i.GetDataSize(), pixels.size());
    // The pixel data is the last element, so its value starts exactly its own length before the
    // end of the file.
    EXPECT_EQ(i.GetOffsetToData(), f.Bytes().size() - pixels.size());
    // An empty vector asks for the whole image; a vector that already has a size limits the read
    // instead.
    std::vector<unsigned char> data;
    ASSERT_TRUE(i.GetData(data));
    EXPECT_EQ(std::string(data.begin(), data.end()), pixels);
}

// Takes the length explicitly because the bytes contain NULs, at which construction from a plain
// literal would stop.
std::string Str(const char* bytes, size_t n) { return std::string(bytes, n); }

// Rows 2, columns 2, 8 bits, then the given pixel element bytes.
DicomTestFile SmallImage(Enc encoding, bool preamble, const std::string& uid) {
    DicomTestFile f(encoding, preamble, uid);
    f.AddUS(0x0028, 0x0010, 2).AddUS(0x0028, 0x0011, 2).AddUS(0x0028, 0x0100, 8);
    return f;
}

TEST(DICOMParserTest, TransferSyntaxDecidesModeOrFails) {
    QvTest::ScratchDir dir;
    // The first two UIDs differ just in their last byte: a NUL counts as padding, but a space
    // makes the UID one the reader does not accept.
    const struct {
        std::string uid;
        bool ok;
    } cases[] = {
        {std::string(k_explicitLittle) + '\0', true},
        {std::string(k_explicitLittle) + ' ', false},
        {"1.2.840.10008.1.2.2", false},  // says big endian, but the elements are little endian
        {"1.2.3.4", false},
    };
    for (const auto& c : cases) {
        DicomTestFile f = SmallImage(Enc::ExplicitLittle, true, c.uid);
        // Four bytes match 2 * 2 voxels of 8 bits, so the pixel length cannot be the cause of a
        // failure.
        f.Add(0x7FE0, 0x0010, "OB", "abcd");
        EXPECT_EQ(Parse(dir, f.Bytes()).ok, c.ok) << c.uid;
    }
}

TEST(DICOMParserTest, CompressedPixelDataStartsAtItsMarker) {
    QvTest::ScratchDir dir;
    const struct {
        const char* uid;
        char marker;
        bool j2k;
    } cases[] = {{"1.2.840.10008.1.2.4.50", '\xD8', false}, {"1.2.840.10008.1.2.4.90", '\x4F', true}};
    for (const auto& c : cases) {
        DicomTestFile f = SmallImage(Enc::ExplicitLittle, true, c.uid);
        // The length 0xFFFFFFFF means undefined: the value is a chain of items closed by a
        // sequence delimiter.
        f.AddHeader(0x7FE0, 0x0010, "OB", 0xFFFFFFFF);
        const size_t valueStart = f.Bytes().size();
        // Empty offset table item, then a fragment item whose bytes start with the marker.
        f.Raw(f.Tag(0xFFFE, 0xE000) + f.U32(0) + f.Tag(0xFFFE, 0xE000) + f.U32(6));
        f.Raw(std::string("\xFF") + c.marker + "data" + f.Tag(0xFFFE, 0xE0DD) + f.U32(0));
        const Parsed p = Parse(dir, f.Bytes());
        ASSERT_TRUE(p.ok) << c.uid;
        EXPECT_TRUE(p.info.m_bIsJPEGEncoded);
        EXPECT_EQ(p.info.m_isJ2K, c.j2k);
        // Two item headers of 8 bytes each (4 for the tag, 4 for the length) precede the marker,
        // and the offset table between them is empty, hence 16.
        EXPECT_EQ(p.info.GetOffsetToData(), valueStart + 16) << c.uid;
        EXPECT_EQ(p.info.GetDataSize(), 4u);  // the uncompressed size
        std::vector<unsigned char> stream;
        ASSERT_TRUE(p.info.GetJ2kData(stream));
        // The stream runs to the end of the file, not to the end of the fragment: 6 fragment bytes
        // plus the 8-byte delimiter make 14.
        EXPECT_EQ(stream.size(), f.Bytes().size() - valueStart - 16);
    }
}

TEST(DICOMParserTest, ImplicitFileWithoutPreambleMustStartInGroup8) {
    QvTest::ScratchDir dir;
    // The two files differ in the group of their first element alone. With no preamble to identify
    // the format, 0x0008 is accepted and 0x0010 is refused.
    for (uint16_t firstGroup : {uint16_t(0x0008), uint16_t(0x0010)}) {
        DicomTestFile f(Enc::ImplicitLittle, false);
        f.Add(firstGroup, 0x0005, "", "ISO_IR 100");
        f.Add(0x0020, 0x0013, "", "5 ");            // text without a VR
        f.Add(0x0028, 0x0008, "", "3 ");            // frames: text
        f.Add(0x0028, 0x0010, "", f.U16(2));        // rows: binary
        f.Add(0x0028, 0x0011, "", f.U16(2));
        f.Add(0x0028, 0x0100, "", f.U16(8));
        f.Add(0x0028, 0x0030, "", "0.5\\0.25");
        // 20 is the 8-byte header of the pixel element plus its 12 bytes of data.
        f.Add(0x7FE0, 0x0000, "", f.U32(20));       // group length: skipped
        f.Add(0x7FE0, 0x0010, "", Pixels(12));
        // Without this tail the file has 116 bytes, fewer than the 132 that a preamble and "DICM"
        // take up. The tail also shows that the pixel offset comes from the element and not from
        // the file size.
        f.Raw(std::string(200, 'x'));               // make the file long enough
        const Parsed p = Parse(dir, f.Bytes());
        ASSERT_EQ(p.ok, firstGroup == 0x0008);
        if (!p.ok) continue;
        EXPECT_EQ(p.info.m_ivSize, glm::ivec3(2, 2, 3));
        EXPECT_EQ(p.info.m_iImageIndex, 5);
        // No slice thickness was written, so z keeps its initial 1.
        EXPECT_EQ(p.info.m_fvfAspect, glm::vec3(0.5f, 0.25f, 1.0f));
        EXPECT_EQ(p.info.GetOffsetToData(), f.Bytes().size() - 200 - 12);
        EXPECT_EQ(p.info.GetDataSize(), 12u);
    }
}

// A bare data set without preamble or meta group (DCMTK's --write-dataset) in explicit VR,
// either byte order: read as written, not as implicit VR (damaged) or as no DICOM at all.
TEST(DICOMParserTest, ExplicitDataSetWithoutMetaGroupIsReadInItsOrder) {
    QvTest::ScratchDir dir;
    for (Enc encoding : {Enc::ExplicitLittle, Enc::ExplicitBig}) {
        SCOPED_TRACE(encoding == Enc::ExplicitBig ? "big endian" : "little endian");
        DicomTestFile f(encoding, false);
        f.Add(0x0008, 0x0060, "CS", "CT");
        // 300 is 0x012C; read in the wrong byte order it would be 0x2C01, or 11265. A value with
        // two equal bytes would not reveal a swap.
        f.AddUS(0x0028, 0x0010, 300).AddUS(0x0028, 0x0011, 2).AddUS(0x0028, 0x0100, 8);
        // This group 0x0020 element follows group 0x0028, so the reader must not depend on
        // ascending tags here.
        f.Add(0x0020, 0x0011, "IS", "12");
        f.Add(0x7FE0, 0x0010, "OB", Pixels(600));
        const Parsed p = Parse(dir, f.Bytes());
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.info.m_bIsBigEndian, encoding == Enc::ExplicitBig);
        EXPECT_EQ(p.info.m_ivSize, glm::ivec3(2, 300, 1));
        EXPECT_EQ(p.info.m_iSeries, 12);
        EXPECT_EQ(p.info.GetOffsetToData(), f.Bytes().size() - 600);
    }
}

TEST(DICOMParserTest, BigEndianFileSwapsNumbers) {
    QvTest::ScratchDir dir;
    // The meta group is little endian even in this file, so the reader has to change byte order
    // where the data set begins.
    DicomTestFile f(Enc::ExplicitBig, true, "1.2.840.10008.1.2.2");
    f.AddUS(0x0028, 0x0010, 300).AddUS(0x0028, 0x0011, 2).AddUS(0x0028, 0x0100, 8);
    f.Add(0x0020, 0x0011, "IS", "12");
    f.Add(0x7FE0, 0x0010, "OB", Pixels(600));
    const Parsed p = Parse(dir, f.Bytes());
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.info.m_bIsBigEndian);
    EXPECT_EQ(p.info.m_ivSize, glm::ivec3(2, 300, 1));
    EXPECT_EQ(p.info.m_iSeries, 12);
    EXPECT_EQ(p.info.GetOffsetToData(), f.Bytes().size() - 600);
}

TEST(DICOMParserTest, OddSizesAndUnknownRepresentations) {
    QvTest::ScratchDir dir;
    {
        // One bit per voxel: the data size rounds to zero, the parse still succeeds.
        DicomTestFile f(Enc::ExplicitLittle, true, k_explicitLittle);
        f.AddUS(0x0028, 0x0010, 16).AddUS(0x0028, 0x0011, 16).AddUS(0x0028, 0x0100, 1);
        // 16 * 16 bits packed are 32 bytes, while whole bytes per voxel come to 1 / 8 = 0, which
        // gives the expected size of 0.
        f.Add(0x7FE0, 0x0010, "OB", Pixels(32));
        const Parsed p = Parse(dir, f.Bytes());
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.info.GetDataSize(), 0u);
    }
    {
        // Rows with the VR UN are skipped and read as 0, so the image has no size.
        DicomTestFile f(Enc::ExplicitLittle, true, k_explicitLittle);
        f.Add(0x0028, 0x0010, "UN", f.U16(4)).AddUS(0x0028, 0x0011, 2).AddUS(0x0028, 0x0100, 8);
        f.Add(0x7FE0, 0x0010, "OB", Pixels(100));
        const Parsed p = Parse(dir, f.Bytes());
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.info.m_ivSize.y, 0);
    }
    {
        // Pixel data whose length is not the expected one: the search finds the real element.
        DicomTestFile f(Enc::ExplicitLittle, true, k_explicitLittle);
        f.AddUS(0x0028, 0x0010, 3).AddUS(0x0028, 0x0011, 2).AddUS(0x0028, 0x0100, 8);
        // This element shares group 0x7FE0 with the pixels, but its value has 4 bytes where 3 * 2
        // * 1 = 6 are expected. The offset must point at the "uvwxyz" of the next element.
        f.Add(0x7FE0, 0x0000, "UL", f.U32(14));
        f.Add(0x7FE0, 0x0010, "OW", "uvwxyz");
        const Parsed p = Parse(dir, f.Bytes());
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.info.GetOffsetToData(), f.Bytes().size() - 6);
    }
}

TEST(DICOMParserTest, SequencesAreSkippedWhateverTheirForm) {
    QvTest::ScratchDir dir;
    DicomTestFile f(Enc::ExplicitLittle, true, k_explicitLittle);
    // Undefined length: an undefined-length item holding a nested sequence, then a defined item.
    f.AddHeader(0x0008, 0x1140, "SQ", 0xFFFFFFFF);
    f.Raw(f.Tag(0xFFFE, 0xE000) + f.U32(0xFFFFFFFF));
    f.Add(0x0028, 0x0010, "US", f.U16(99));  // inside a sequence: never interpreted
    // The nested sequence closes at once. The item delimiter after it ends the outer item, so the
    // reader has to match each delimiter to its own level.
    f.AddHeader(0x0008, 0x1150, "SQ", 0xFFFFFFFF).Raw(f.Tag(0xFFFE, 0xE0DD) + f.U32(0));
    f.Raw(f.Tag(0xFFFE, 0xE00D) + f.U32(0));
    // These six bytes do not form an element, so the item has to be passed over by its length.
    f.Raw(f.Tag(0xFFFE, 0xE000) + f.U32(6) + "abcdef");
    f.Raw(f.Tag(0xFFFE, 0xE0DD) + f.U32(0));
    // Defined length.
    f.Add(0x0008, 0x1111, "SQ", f.Tag(0xFFFE, 0xE000) + f.U32(0));
    // Undefined length without a delimiter: the next element ends it.
    f.AddHeader(0x0008, 0x1120, "SQ", 0xFFFFFFFF);
    const std::string pixels = Pixels(4);
    // Without a preamble the builder yields bare elements, which can be appended to another file
    // of the same encoding.
    DicomTestFile rest = SmallImage(Enc::ExplicitLittle, false, "");
    rest.Add(0x7FE0, 0x0010, "OB", pixels);
    f.Raw(rest.Bytes());
    const Parsed p = Parse(dir, f.Bytes());
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.info.m_ivSize, glm::ivec3(2, 2, 1));
    EXPECT_EQ(p.info.GetOffsetToData(), f.Bytes().size() - 4);
}

TEST(DICOMParserTest, ConstructorsAndCopies) {
    const DICOMFileInfo bare;
    EXPECT_EQ(bare.m_ivSize, glm::ivec3(0, 0, 0));
    EXPECT_EQ(bare.m_fvfAspect, glm::vec3(0.0f));
    EXPECT_FALSE(bare.m_hasImageIndex);
    EXPECT_TRUE(bare.m_strModality.empty() && bare.m_strFileName.empty());
    DICOMFileInfo withPath("a.dcm");
    EXPECT_EQ(withPath.m_ivSize, glm::ivec3(0, 0, 1));
    EXPECT_EQ(withPath.m_fvfAspect, glm::vec3(1.0f));
    EXPECT_EQ(withPath.m_strFileName, "a.dcm");
    withPath.m_strDesc = "original";
    DICOMFileInfo copy = withPath;
    copy.m_strDesc = "changed";
    EXPECT_EQ(withPath.m_strDesc, "original");
    // Self-assignment must leave the strings intact.
    copy = copy;
    EXPECT_EQ(copy.m_strDesc, "changed");
}

// Every cut of a valid file, and files with lengths that point beyond their end, end the
// parse with false; cuts inside an element say so in the log.
TEST(DICOMParserTest, DamagedFilesFailCleanly) {
    QvTest::ScratchDir dir;
    DicomTestFile f(Enc::ExplicitLittle, true, k_explicitLittle);
    f.Add(0x0008, 0x0060, "CS", "MR").Add(0x0020, 0x0032, "DS", "1\\2\\3");
    f.AddHeader(0x0008, 0x1140, "SQ", 0xFFFFFFFF).Raw(f.Tag(0xFFFE, 0xE000) + f.U32(0xFFFFFFFF));
    f.Add(0x0010, 0x0010, "PN", "Doe").Raw(f.Tag(0xFFFE, 0xE00D) + f.U32(0) + f.Tag(0xFFFE, 0xE0DD) + f.U32(0));
    const size_t headerEnd = f.Bytes().size();
    f.AddImage(4, 4, Pixels(32));
    const std::string whole = f.Bytes();
    // 132 is the first length that holds the whole preamble and "DICM". The loop stops before
    // headerEnd, so none of the cut files reaches the image elements.
    for (size_t cut = 132; cut < headerEnd; ++cut) {
        // A fresh recorder for each cut keeps the message of an earlier one from satisfying the
        // check.
        QvTest::LogRecorder log;
        const Parsed p = Parse(dir, whole.substr(0, cut));
        EXPECT_FALSE(p.ok) << "cut at " << cut;
        EXPECT_TRUE(log.Contains("is damaged")) << "cut at " << cut;
    }

    QvTest::LogRecorder log;
    const struct {
        const char* name;
        // Held by value, because Bytes() returns a reference into builders that are temporaries or
        // locals here.
        std::string bytes;
    } crafted[] = {
        {"huge element length",
         DicomTestFile(Enc::ExplicitLittle, true, k_explicitLittle)
                 .AddHeader(0x0008, 0x0060, "UT", 0x7FFFFFF0)
                 .Raw(std::string(64, 'x'))
                 .Bytes()},
        {"meta group length beyond the end",
         std::string(128, '\0') + "DICM" + Str("\x02\x00\x00\x00UL\x04\x00\xFF\xFF\xFF\x0F", 12) +
             DicomTestFile(Enc::ExplicitLittle, false).Add(0x0002, 0x0010, "UI", k_explicitLittle).Bytes() +
             std::string(64, 'x')},
        {"sequence nesting without end", [] {
             DicomTestFile d(Enc::ExplicitLittle, true, k_explicitLittle);
             // Each round opens a sequence and an item, 12 + 8 = 20 bytes, and closes neither, so
             // 4000 bytes reach a depth of 200 levels.
             for (int i = 0; i < 200; ++i)
                 d.AddHeader(0x0008, 0x1140, "SQ", 0xFFFFFFFF).Raw(d.Tag(0xFFFE, 0xE000) + d.U32(0xFFFFFFFF));
             return d.Bytes();
         }()},
        {"no pixel data", DicomTestFile(Enc::ExplicitLittle, true, k_explicitLittle)
                              .AddUS(0x0028, 0x0010, 2)
                              .Add(0x0008, 0x0060, "LO", std::string(100, 'x'))
                              .Bytes()},
    };
    for (const auto& c : crafted) {
        log.Clear();
        EXPECT_FALSE(Parse(dir, c.bytes).ok) << c.name;
        EXPECT_TRUE(log.Contains("is damaged")) << c.name;
    }
    // Too short and missing files fail without a word.
    log.Clear();
    // One byte short of the 128-byte preamble plus "DICM".
    EXPECT_FALSE(Parse(dir, std::string(131, 'x')).ok);
    DICOMFileInfo info;
    EXPECT_FALSE(DICOMReader().GetDICOMFileInfo((dir / "missing.dcm").string(), info));
    EXPECT_FALSE(log.Contains("W: "));
}

TEST(DICOMParserTest, PixelReadsStayInsideTheVectorAndTheFile) {
    QvTest::ScratchDir dir;
    DicomTestFile f = SmallImage(Enc::ExplicitLittle, true, k_explicitLittle);
    f.Add(0x7FE0, 0x0010, "OB", "abcd");
    Parsed p = Parse(dir, f.Bytes());
    ASSERT_TRUE(p.ok);
    std::vector<unsigned char> two(2, 0);
    // The read starts 1 byte into "abcd" and is cut from 4 bytes to the vector's 2, which leaves
    // "bc".
    EXPECT_TRUE(p.info.GetData(two, 4, 1));  // asks for more than the vector holds
    EXPECT_EQ(std::string(two.begin(), two.end()), "bc");
    // Moves the start 10 bytes past the end of the file; the failed read must leave the caller's
    // vector at its 3 bytes.
    p.info.SetOffsetToData(uint32_t(f.Bytes().size() + 10));
    std::vector<unsigned char> stream{1, 2, 3};
    QvTest::LogRecorder log;
    EXPECT_FALSE(p.info.GetJ2kData(stream));
    EXPECT_EQ(stream.size(), 3u);
    // With the file gone, GetData has to fail at opening, which shows that the record keeps no
    // pixels of its own.
    std::filesystem::remove(dir / "f.dcm");
    EXPECT_FALSE(p.info.GetData(two));
    EXPECT_TRUE(log.Contains("Could not open DICOM file"));
}

}  // namespace
