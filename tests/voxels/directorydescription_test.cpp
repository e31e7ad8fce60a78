/*
 * Checks how DirectoryDescription, given one reference file, finds the files of its series in the
 * same folder, names their pattern and lists them in order. The tests fill a scratch folder, call
 * InspectByReferenceFile and then query the same object. For numbered images the names alone
 * decide, so the one-byte files made by Touch are enough; DICOM files are judged by their
 * contents, which DicomSlice builds. The key position outlives an inspection, so the order of
 * InspectByReferenceFile and SetKeyPos matters in the two-key test.
 */
#include "voxels/directorydescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "dicomtestfile.h"
#include "support/testsupport.h"

namespace {

using QvTest::ScratchDir;

void Touch(const ScratchDir& dir, const std::vector<std::string>& names) {
    for (const auto& name : names) QvTest::WriteFileBytes(dir / name, "x");
}

std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(std::filesystem::path(p).filename().string());
    return names;
}

// A format with one number ignores b, as printf allows surplus arguments. Names longer than 63
// characters would be cut to fit the buffer.
std::string Numbered(const char* format, int a, int b = 0) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

TEST(DirectoryDescriptionTest, NumberedSeriesAreFoundAndOrdered) {
    {
        ScratchDir dir;
        Touch(dir, {"img_0005.tif", "other.png"});
        DirectoryDescription d;
        d.InspectByReferenceFile((dir / "img_0005.tif").string());
        EXPECT_EQ(d.GetFileType(), DirectoryDescription::TIFF);
        // A run of digits becomes a key only if it varies between candidates; with one TIFF file,
        // 0005 stays literal and no key is counted.
        EXPECT_EQ(d.GetTemplateString(), "img_0005");
        EXPECT_EQ(d.GetKeyPosCount(), 0);
        EXPECT_EQ(d.GetFileList(), std::vector<std::string>{(dir / "img_0005.tif").string()});
        EXPECT_EQ(d.GetOnlyReferenceFile(), "img_0005.tif");
    }
    {
        ScratchDir dir;
        std::vector<std::string> expected;
        for (int z = 0; z < 100; ++z) expected.push_back(Numbered("s1_z%03d.tif", z));
        Touch(dir, expected);
        Touch(dir, {"s1_z5.TIF", "notes.txt"});  // other letter case: no candidate
        DirectoryDescription d;
        d.InspectByReferenceFile((dir / "s1_z042.tif").string());
        // The 1 in s1 is the same in all candidates and stays as text, so the z run is key 0.
        EXPECT_EQ(d.GetTemplateString(), "s1_z<0>");
        EXPECT_EQ(d.GetKeyPosCount(), 1);
        EXPECT_EQ(Names(d.GetFileList()), expected);
    }
}

TEST(DirectoryDescriptionTest, TwoKeyGridListsOneFilePerValueOfTheChosenKey) {
    ScratchDir dir;
    for (int t = 0; t < 5; ++t)
        for (int z = 0; z < 10; ++z) Touch(dir, {Numbered("t%02d_z%02d.tif", t, z)});
    DirectoryDescription d;
    d.InspectByReferenceFile((dir / "t02_z03.tif").string());
    EXPECT_EQ(d.GetTemplateString(), "t<0>_z<1>");
    EXPECT_EQ(d.GetKeyPosCount(), 2);
    // Key 0 is in use here, so of the 50 files one is listed for each t, five in all; key 1 gives
    // ten, one for each z.
    const auto byT = Names(d.GetFileList());
    ASSERT_EQ(byT.size(), 5u);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(byT[t].substr(0, 3), Numbered("t%02d", t));
    d.SetKeyPos(1);
    const auto byZ = Names(d.GetFileList());
    ASSERT_EQ(byZ.size(), 10u);
    for (int z = 0; z < 10; ++z) EXPECT_EQ(byZ[z].substr(3), Numbered("_z%02d.tif", z));
    d.SetKeyPos(2);  // out of range: ignored
    EXPECT_EQ(d.GetFileList().size(), 10u);

    // A key position left from this inspection is too large for a one-key series: every
    // key reads 1.0 until SetKeyPos repairs it.
    ScratchDir other;
    Touch(other, {"a1.tif", "a2.tif", "a3.tif"});
    d.InspectByReferenceFile((other / "a1.tif").string());
    // With every key at 1.0 the three files count as equals, and of files with equal keys just one
    // is listed.
    EXPECT_EQ(d.GetFileList().size(), 1u);
    d.SetKeyPos(0);
    EXPECT_EQ(d.GetFileList().size(), 3u);
}

TEST(DirectoryDescriptionTest, KeysCompareAsNumbers) {
    // Files with equal keys are listed once: z7 and z007 are both 7, which leaves 2 of 3 files.
    // Around 1.2e13 neighbouring single-precision numbers lie 1048576 apart, so the runs ending in
    // 234 and 235 become one value and no key arises; 16777215 and 16777216 still differ. The
    // placeholder for key 10 is the character after 9 in ASCII, hence <:>.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::string reference;
        std::string templateString;
        size_t listed;
    } cases[] = {
        {"equal keys keep one file", {"z7.tif", "z007.tif", "z8.tif"}, "z8.tif", "z<0>", 2},
        {"runs equal in single precision do not vary",
         {"a12345678901234.tif", "a12345678901235.tif"}, "a12345678901234.tif", "a12345678901234", 1},
        {"runs up to 2^24 compare exactly", {"b16777215.tif", "b16777216.tif"}, "b16777216.tif", "b<0>", 2},
        {"letters where the run stands: no key", {"img_1.tif", "img_2.tif", "img_ab.tif"}, "img_1.tif", "img_<0>", 2},
        {"eleventh varying run", {"1_1_1_1_1_1_1_1_1_1_1.png", "2_2_2_2_2_2_2_2_2_2_2.png"},
         "1_1_1_1_1_1_1_1_1_1_1.png", "<0>_<1>_<2>_<3>_<4>_<5>_<6>_<7>_<8>_<9>_<:>", 2},
        {"a run too large for a double is left out",
         {"c1.tif", "c2.tif", "c1" + std::string(400, '0') + ".tif"}, "c1.tif", "c<0>", 2},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        Touch(dir, c.files);
        QvTest::LogRecorder log;
        DirectoryDescription d;
        d.InspectByReferenceFile((dir / c.reference).string());
        EXPECT_EQ(d.GetTemplateString(), c.templateString) << c.name;
        std::vector<std::string> list;
        // A 1 followed by 400 zeros is beyond the largest double, about 1.8e308; the number
        // conversion must not let an exception out of the listing.
        EXPECT_NO_THROW(list = d.GetFileList()) << c.name;
        EXPECT_EQ(list.size(), c.listed) << c.name;
    }
}

TEST(DirectoryDescriptionTest, FormatsByExtension) {
    ScratchDir dir;
    // Image formats list full paths, while the ims, lif and czi files appear as the bare name
    // without folder or extension.
    const struct {
        std::string name;
        DirectoryDescription::FileType type;
        std::vector<std::string> list;
    } cases[] = {
        {"a.TIFF", DirectoryDescription::TIFF, {(dir / "a.TIFF").string()}},
        {"b.jpeg", DirectoryDescription::JPEG, {(dir / "b.jpeg").string()}},
        {"c.ims", DirectoryDescription::Imaris, {"c"}},
        {"d.lif", DirectoryDescription::LIF, {"d"}},
        {"e.czi", DirectoryDescription::CZI, {"e"}},
        {"f.nd2", DirectoryDescription::Invalid, {}},  // the ND2 library is not available
        {"g.xyz", DirectoryDescription::Invalid, {}},
        {"h.dcm", DirectoryDescription::Invalid, {}},  // not DICOM inside
    };
    for (const auto& c : cases) {
        Touch(dir, {c.name});
        DirectoryDescription d;
        d.InspectByReferenceFile((dir / c.name).string());
        EXPECT_EQ(d.GetFileType(), c.type) << c.name;
        EXPECT_EQ(d.GetFileList(), c.list) << c.name;
    }
    DirectoryDescription never;
    EXPECT_EQ(never.GetFileType(), DirectoryDescription::Null);
    EXPECT_TRUE(never.GetFileList().empty());

    // A vanished reference file: Invalid, the earlier inspection's fields stay.
    DirectoryDescription d;
    Touch(dir, {"k01.png", "k02.png"});
    d.InspectByReferenceFile((dir / "k01.png").string());
    d.InspectByReferenceFile((dir / "gone.png").string());
    EXPECT_EQ(d.GetFileType(), DirectoryDescription::Invalid);
    EXPECT_EQ(d.GetTemplateString(), "k<0>");
    EXPECT_TRUE(d.GetFileList().empty());
}

// Builds a small slice: series, optional instance number and a 2 by 2 image of 8-bit samples,
// which the four bytes abcd fill exactly. Elements are added in ascending tag order, as DICOM
// requires.
std::string DicomSlice(int series, int instance, bool withInstance = true) {
    QvTest::DicomTestFile f(QvTest::DicomTestFile::Encoding::ExplicitLittle, true, "1.2.840.10008.1.2.1");
    f.Add(0x0020, 0x0011, "IS", std::to_string(series));
    if (withInstance) f.Add(0x0020, 0x0013, "IS", std::to_string(instance));
    f.AddUS(0x0028, 0x0010, 2).AddUS(0x0028, 0x0011, 2).AddUS(0x0028, 0x0100, 8);
    f.Add(0x7FE0, 0x0010, "OB", "abcd");
    return f.Bytes();
}

TEST(DirectoryDescriptionTest, DICOMSeriesWithoutExtensionIsOrderedByInstance) {
    ScratchDir dir;
    // Instances 10, 2 and 7 sort as numbers to IM1, IM2, IM0; as text, 10 would come first.
    QvTest::WriteFileBytes(dir / "IM0", DicomSlice(3, 10));
    QvTest::WriteFileBytes(dir / "IM1", DicomSlice(3, 2));
    QvTest::WriteFileBytes(dir / "IM2", DicomSlice(3, 7));
    QvTest::WriteFileBytes(dir / "IM3", DicomSlice(4, 1));  // another series
    QvTest::WriteFileBytes(dir / "README", "not a DICOM file at all, but long enough to be read" + std::string(200, '.'));
    // Its instance number 5 would place it between IM1 and IM2, yet it is expected last, so a
    // damaged file is not ordered by its number.
    QvTest::WriteFileBytes(dir / "CUT", DicomSlice(3, 5).substr(0, 150));  // damaged
    // A directory of the images (as a DICOM CD holds beside them): whole, and no image.
    QvTest::DicomTestFile directory(QvTest::DicomTestFile::Encoding::ExplicitLittle, true, "1.2.840.10008.1.2.1",
                                    "1.2.840.10008.1.3.10");
    directory.Add(0x0004, 0x1130, "CS", "QVISTOR ").Add(0x0004, 0x1200, "UL", std::string(4, '\0'));
    QvTest::WriteFileBytes(dir / "DICOMDIR", directory.Bytes());
    DirectoryDescription d;
    d.InspectByReferenceFile((dir / "IM2").string());
    EXPECT_EQ(d.GetFileType(), DirectoryDescription::DICOM);
    EXPECT_EQ(d.GetTemplateString(), "<0>");
    EXPECT_EQ(d.GetKeyPosCount(), 1);
    // The damaged file of the series stays in it, after the others: the reader refuses the
    // series with its name instead of leaving a plane out.
    EXPECT_EQ(Names(d.GetFileList()), (std::vector<std::string>{"IM1", "IM2", "IM0", "CUT"}));

    // Without instance numbers (or positions) the series keeps every file, in name order.
    ScratchDir plain;
    QvTest::WriteFileBytes(plain / "s2.dcm", DicomSlice(1, 0, false));
    QvTest::WriteFileBytes(plain / "s1.dcm", DicomSlice(1, 0, false));
    QvTest::WriteFileBytes(plain / "s3.DCM", DicomSlice(1, 0, false));  // other case: no candidate
    // The same object is inspected again, so the list must not keep anything of the first folder.
    d.InspectByReferenceFile((plain / "s1.dcm").string());
    EXPECT_EQ(d.GetFileType(), DirectoryDescription::DICOM);
    EXPECT_EQ(d.GetTemplateString(), "<0>");
    EXPECT_EQ(Names(d.GetFileList()), (std::vector<std::string>{"s1.dcm", "s2.dcm"}));
}

}  // namespace
