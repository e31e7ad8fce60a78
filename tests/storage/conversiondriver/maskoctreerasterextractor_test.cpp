// The slice export read back with libtiff (an outside view of the files), the mask region
// assembly, and the export's failures: no project, unwritable targets, a damaged mask file.
#include "storage/conversiondriver/maskoctreerasterextractor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "maskprojectfixture.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/sourcevoxels.h"
#include "support/testsupport.h"

namespace {

uint16_t Label(int x, int y, int z) { return (x / 3 + y / 5 + z) % 4 == 0 ? 0 : uint16_t(1 + (x + 2 * y + z) % 7); }

// One page of a TIFF as rows of bytes, with its tags; empty when libtiff cannot read it.
struct Page {
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, format = SAMPLEFORMAT_UINT, photometric = 0;
    std::vector<std::vector<unsigned char>> rows;
};

Page ReadPage(const std::filesystem::path& path) {
    Page page;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return page;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &page.format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric);
    for (uint32_t row = 0; row < page.height; ++row) {
        std::vector<unsigned char> line(size_t(TIFFScanlineSize(tif)));
        if (TIFFReadScanline(tif, line.data(), row, 0) != 1) break;
        page.rows.push_back(std::move(line));
    }
    TIFFClose(tif);
    return page;
}

template <typename T>
T At(const Page& page, uint32_t row, size_t sample) {
    T v;
    std::memcpy(&v, page.rows[row].data() + sample * sizeof(T), sizeof(T));
    return v;
}

class MaskExport : public ::testing::Test {
protected:
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_F(MaskExport, SlicesReadBackEqualToTheMaskAndTheVolume) {
    struct Case {
        const char* name;
        ProjectIO::DataType type;
        int channels;
        uint16_t bits;
        uint16_t format;
        bool sourceRecorded;  // as a conversion of images records it, or not at all
    };
    // The folder name carries blanks and shell characters: paths go to the file system as they are.
    const Case cases[] = {{"grey8", ProjectIO::UINT8, 1, 8, SAMPLEFORMAT_UINT, true},
                          {"rgb16", ProjectIO::UINT16, 3, 16, SAMPLEFORMAT_UINT, false},
                          {"float2", ProjectIO::FLOAT, 2, 32, SAMPLEFORMAT_IEEEFP, true},
                          {"half", ProjectIO::HALF_FLOAT, 1, 16, SAMPLEFORMAT_IEEEFP, false}};
    const glm::ivec3 dims(21, 14, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), c.name, dims, c.type, c.channels);
        ASSERT_FALSE(project.IsEmpty());
        QvTest::PaintMasks(project, Label);
        // The slices cover the source when the project knows its size (the blocks are padded
        // past it), else (a project from before the size was recorded) the whole padded volume.
        const glm::ivec3 padded = project.GetProjectDimensionsInUnitVoxels();
        ASSERT_NE(padded, dims);
        EXPECT_EQ(project.GetDBAccessor().ReadValue(ProjectIO::k_sourceVoxelsKey, glm::vec3(0.0f)), glm::vec3(dims))
            << "the conversion records the source's size";
        if (!c.sourceRecorded) project.GetDBAccessor().WriteValue(ProjectIO::k_sourceVoxelsKey, glm::vec3(0.0f));
        const glm::ivec3 full = c.sourceRecorded ? dims : padded;
        MaskOctreeRasterExtractor extractor;
        extractor.SetProject(project);
        const std::filesystem::path target = m_dir / (std::string("out $(x) 'a';b ") + c.name);
        ASSERT_TRUE(extractor.ExportTiffFile(target.string() + "/")) << extractor.GetLastError();
        EXPECT_EQ(extractor.GetProgress(), 1.0f);
        for (int z = 0; z < full.z; ++z) {
            const std::string n = std::to_string(z + 1);
            const Page mask = ReadPage(target / "Mask" / (std::string(c.name) + "_Mask_Z-" + n + ".tiff"));
            ASSERT_EQ(mask.rows.size(), size_t(full.y)) << "mask slice " << n;
            EXPECT_EQ(mask.width, uint32_t(full.x));
            EXPECT_EQ(mask.samples, 1);
            EXPECT_EQ(mask.bits, 16);
            EXPECT_EQ(mask.photometric, PHOTOMETRIC_MINISBLACK);
            const Page image = ReadPage(target / "Image" / (std::string(c.name) + "_Image_Z-" + n + ".tiff"));
            ASSERT_EQ(image.rows.size(), size_t(full.y)) << "image slice " << n;
            EXPECT_EQ(image.samples, c.channels);
            EXPECT_EQ(image.bits, c.bits);
            EXPECT_EQ(image.format, c.format);
            int wrong = 0;
            for (int y = 0; y < full.y; ++y) {
                // Voxel row y is the file's row y, as the source images had it.
                const uint32_t row = uint32_t(y);
                for (int x = 0; x < full.x; ++x) {
                    wrong += At<uint16_t>(mask, row, size_t(x)) != Label(x, y, z);
                    for (int ch = 0; ch < c.channels; ++ch) {
                        const size_t s = size_t(x) * size_t(c.channels) + size_t(ch);
                        const double expected = QvTest::StoredValue(glm::ivec3(x, y, z), ch, c.type, dims);
                        double got = 0.0;
                        if (c.bits == 8) got = At<uint8_t>(image, row, s);
                        if (c.bits == 16) got = At<uint16_t>(image, row, s);
                        if (c.bits == 16 && c.format == SAMPLEFORMAT_IEEEFP)
                            got = Voxels::HalfToFloat(At<uint16_t>(image, row, s));
                        if (c.bits == 32) got = At<float>(image, row, s);
                        wrong += got != expected;
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "slice " << n;
        }
        // Only the slices, no temporary files, are left.
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(target)) files += entry.is_regular_file();
        EXPECT_EQ(files, 2 * full.z);
    }
}

TEST_F(MaskExport, ExistingFoldersAreReusedAndOneSliceIsNamedZ1) {
    ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), "flat", glm::ivec3(9, 7, 1), ProjectIO::UINT16, 1);
    ASSERT_FALSE(project.IsEmpty());
    const std::filesystem::path target = m_dir / "t";
    std::filesystem::create_directories(target / "Mask");
    QvTest::WriteFileBytes(target / "Mask" / "flat_Mask_Z-1.tiff", "old");
    MaskOctreeRasterExtractor extractor;
    extractor.SetProject(project);
    // Without a mask file the mask slices are zero but are written all the same.
    ASSERT_TRUE(extractor.ExportTiffFile(target.string() + "/"));
    const glm::ivec3 full(9, 7, 1);
    const Page mask = ReadPage(target / "Mask" / "flat_Mask_Z-1.tiff");
    ASSERT_EQ(mask.rows.size(), size_t(full.y));
    for (const auto& row : mask.rows)
        for (unsigned char byte : row) EXPECT_EQ(byte, 0);
    const std::string last = std::to_string(full.z);
    EXPECT_TRUE(std::filesystem::exists(target / "Image" / ("flat_Image_Z-" + last + ".tiff")));
    EXPECT_FALSE(std::filesystem::exists(target / "Mask" / ("flat_Mask_Z-" + std::to_string(full.z + 1) + ".tiff")));
    EXPECT_FALSE(std::filesystem::exists(target / "Mask" / "flat_Mask_Z-01.tiff"));
}

TEST_F(MaskExport, AFolderTextWithoutSeparatorPutsTheFoldersBesideIt) {
    ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), "p", glm::ivec3(5, 5, 2), ProjectIO::UINT8, 1);
    ASSERT_FALSE(project.IsEmpty());
    MaskOctreeRasterExtractor extractor;
    extractor.SetProject(project);
    ASSERT_TRUE(extractor.ExportTiffFile((m_dir / "run").string()));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "runMask" / "p_Mask_Z-2.tiff"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "runImage" / "p_Image_Z-2.tiff"));
}

TEST_F(MaskExport, FailuresAreReportedAndLeaveNoHalfFiles) {
    MaskOctreeRasterExtractor empty(nullptr);
    QvTest::LogRecorder log;
    EXPECT_FALSE(empty.ExportTiffFile((m_dir / "x/").string()));
    EXPECT_FALSE(empty.GetLastError().empty());

    ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), "p", glm::ivec3(6, 6, 3), ProjectIO::UINT8, 1);
    ASSERT_FALSE(project.IsEmpty());
    MaskOctreeRasterExtractor extractor;
    extractor.SetProject(project);
    // A file where the folder should be.
    QvTest::WriteFileBytes(m_dir / "blockedMask", "x");
    EXPECT_FALSE(extractor.ExportTiffFile((m_dir / "blocked").string()));
    EXPECT_NE(extractor.GetLastError().find("blockedMask"), std::string::npos) << extractor.GetLastError();

    if (geteuid() != 0) {
        // A folder that cannot be written: the export stops and no slice or temporary is left.
        const std::filesystem::path target = m_dir / "ro";
        std::filesystem::create_directories(target / "Mask");
        std::filesystem::create_directories(target / "Image");
        chmod((target / "Mask").c_str(), 0555);
        EXPECT_FALSE(extractor.ExportTiffFile(target.string() + "/"));
        EXPECT_TRUE(std::filesystem::is_empty(target / "Mask"));
        EXPECT_TRUE(std::filesystem::is_empty(target / "Image"));
        chmod((target / "Mask").c_str(), 0755);
    }

    // A damaged mask file: the masks read as empty, the export goes on.
    QvTest::WriteFileBytes(ProjectIO::MaskOctreePathFor(project.GetPathToQvgFile()), std::string(40, '\x7f'));
    MaskOctreeRasterExtractor again(nullptr);
    again.SetProject(project);
    EXPECT_TRUE(again.ExportTiffFile((m_dir / "damaged").string() + "/"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "damaged" / "Mask" / "p_Mask_Z-3.tiff"));
}

TEST_F(MaskExport, CustomBlocksAssembleAnyBoxOfTheMask) {
    ProjectIO::Project project = QvTest::MakePatternProject(m_dir.Path(), "p", glm::ivec3(30, 22, 17), ProjectIO::UINT8, 1, 1000);
    ASSERT_FALSE(project.IsEmpty());
    ASSERT_GE(project.GetPyramidHeight(), 1);
    QvTest::PaintMasks(project, Label);
    MaskOctreeRasterExtractor extractor;
    const int level = project.GetPyramidHeight();
    const glm::ivec3 full = project.GetProjectDimensionsInUnitVoxels();
    // Offsets off the block grid: the extra steps cover the partial blocks at both ends.
    const glm::ivec3 offset(3, 5, 2), size(25, 13, 14);
    const Raster box = extractor.GetCustomBlock(project, 0, level, glm::vec3(offset), glm::vec3(size));
    ASSERT_TRUE(box.Valid());
    ASSERT_EQ(box.GetDataType(), Raster::R16);
    ASSERT_EQ(box.GetSize(), size);
    int wrong = 0;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                const uint16_t expected = p.x < full.x && p.y < full.y && p.z < full.z ? Label(p.x, p.y, p.z) : 0;
                const uint16_t got = reinterpret_cast<const uint16_t*>(box.GetScanLinePtr(y, z))[x];
                if (got != expected && wrong++ < 5)
                    ADD_FAILURE() << "(" << p.x << ", " << p.y << ", " << p.z << "): " << got << " for " << expected;
            }
    EXPECT_EQ(wrong, 0);
    // A time point the project does not have gives an empty box, not a read out of range.
    QvTest::LogRecorder log;
    const Raster late = extractor.GetCustomBlock(project, 3, level, glm::vec3(0), glm::vec3(4));
    ASSERT_TRUE(late.Valid());
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(late.GetScanLinePtr(0, 0))[0], 0);
}

}  // namespace
