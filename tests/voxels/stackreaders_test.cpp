/*
 * Writes small PNG and JPEG files into a scratch directory, opens them as a stack with one file
 * per z plane, and compares the planes read back with the samples that went in. PNG planes must
 * match exactly; JPEG planes may differ by a few levels, except where a reference decoding is
 * supplied. Opening gives a DataProvider, ReadPlane takes single planes from it and Voxels
 * flattens them for comparison. A bad slice behind a good first file is reported when that plane
 * is read: the raster is invalid, the log has a message and GetLastError names the file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "voxels/jpegreader.h"
#include "voxels/pngreader.h"
#include "dicomtools.h"
#include "imagefixtures.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::ScratchDir;

// Joins the scan lines of plane z = 0 into one block of bytes, top row first. Looking at one plane
// is enough because ReadPlane returns blocks one plane deep. Comparing the result with tightly
// packed samples relies on GetScanLineSize counting no padding.
std::vector<uint8_t> Voxels(const Raster& r) {
    std::vector<uint8_t> out;
    for (int y = 0; y < r.GetSize().y; ++y) {
        const uint8_t* p = r.GetScanLinePtr(y, 0);
        out.insert(out.end(), p, p + r.GetScanLineSize());
    }
    return out;
}

// Asks for the full width and height because the stack readers refuse a smaller block. The plane
// number is passed on unchecked, which lets a test ask for planes past the end.
Raster ReadPlane(DataProvider& provider, int z) {
    const glm::ivec3 size = provider.GetSize();
    return provider.ReadBlock({0, 0, z}, {size.x, size.y, 1}, 0);
}

// Repeatable bytes that differ from place to place. Since i * 31 repeats every 256 bytes once cut
// to 8 bits, i >> 5 is added to break the cycle: with seed 0, byte 0 is 0 and byte 256 is 8. The
// seed shifts the whole pattern by 17 a step, so planes can be told apart.
std::vector<uint8_t> Bytes(size_t count, int seed) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = uint8_t(i * 31 + seed * 17 + (i >> 5));
    return v;
}

// 16-bit samples: the file holds them most significant byte first, voxels least first.
std::vector<uint8_t> Swapped(std::vector<uint8_t> v) {
    // Testing i + 1 against the size leaves the last byte of an odd count in place and also holds
    // for an empty vector, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    return v;
}

// One colour type and depth, with the voxel type it must give. The row length is pixels * channels
// * bytes per sample, for example 10 * 3 * 2 = 60 for RGB 16.
struct PngCase {
    const char* name;
    int colorType;
    int bitDepth;
    size_t fileRowBytes;  // for a 10-pixel row
    Raster::DataType type;
};

TEST(PNGReaderTest, ColourTypesAndDepthsGiveTheFileVoxels) {
    ScratchDir dir;
    const uint32_t w = 10, h = 6;
    const PngCase cases[] = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 10, Raster::R8},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, 20, Raster::R16},
        {"grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 20, Raster::RG8},
        {"grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 40, Raster::RG16},
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, 30, Raster::RGB8},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 16, 60, Raster::RGB16},
        {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16, 80, Raster::RGBA16},
    };
    for (const auto& c : cases) {
        const auto rows = Bytes(c.fileRowBytes * h, c.bitDepth + c.colorType);
        const std::string path = (dir / (std::string(c.name) + ".png")).string();
        ASSERT_TRUE(QvTest::WritePng(path, w, h, c.colorType, c.bitDepth, rows));
        // ValueOr turns a failed open into a default provider, which the Valid() check below then
        // catches under the name of the case.
        DataProvider provider = OpenPNGs({path}).ValueOr({});
        ASSERT_TRUE(provider.Valid()) << c.name;
        EXPECT_EQ(provider.GetSize(), glm::ivec3(w, h, 1));
        const Raster plane = ReadPlane(provider, 0);
        EXPECT_EQ(plane.GetDataType(), c.type) << c.name;
        // Only 16-bit samples have a byte order to change; 8-bit rows must come back exactly as
        // written.
        EXPECT_EQ(Voxels(plane), c.bitDepth == 16 ? Swapped(rows) : rows) << c.name;
    }
}

TEST(PNGReaderTest, PalettesAndPackedGrey) {
    ScratchDir dir;
    const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}, {7, 8, 9}};
    {
        // The same 4 x 2 picture is stored twice, with 8-bit and with 2-bit indices, so both files
        // must expand to the same RGB voxels.
        const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0};
        ASSERT_TRUE(QvTest::WritePng((dir / "p8.png").string(), 4, 2, PNG_COLOR_TYPE_PALETTE, 8, indices, palette));
        // Two bits an index, four indices a byte: 0 1 2 3 / 3 2 1 0.
        ASSERT_TRUE(QvTest::WritePng((dir / "p2.png").string(), 4, 2, PNG_COLOR_TYPE_PALETTE, 2,
                                     {0b00011011, 0b11100100}, palette));
        // Each index becomes three bytes from the palette; index 2, for instance, gives 0, 128,
        // 255. Eight pixels make 24 bytes.
        std::vector<uint8_t> expected;
        for (uint8_t i : indices) expected.insert(expected.end(), {palette[i].red, palette[i].green, palette[i].blue});
        for (const char* name : {"p8.png", "p2.png"}) {
            DataProvider provider = OpenPNGs({(dir / name).string()}).ValueOr({});
            const Raster plane = ReadPlane(provider, 0);
            EXPECT_EQ(plane.GetDataType(), Raster::RGB8) << name;
            EXPECT_EQ(Voxels(plane), expected) << name;
        }
    }
    {
        // Ten 1-bit pixels take two bytes, of which the last six bits are padding and must not
        // become voxels. Set bits turn into 255.
        ASSERT_TRUE(QvTest::WritePng((dir / "g1.png").string(), 10, 1, PNG_COLOR_TYPE_GRAY, 1, {0b10110000, 0b01000000}));
        // Three 4-bit pixels, 0, 15 and 3, followed by a padding nibble. The full range stretches
        // to 8 bits by a factor of 17, so 15 gives 255 and 3 gives 51.
        ASSERT_TRUE(QvTest::WritePng((dir / "g4.png").string(), 3, 1, PNG_COLOR_TYPE_GRAY, 4, {0x0F, 0x30}));
        DataProvider one = OpenPNGs({(dir / "g1.png").string()}).ValueOr({});
        EXPECT_EQ(Voxels(ReadPlane(one, 0)), (std::vector<uint8_t>{255, 0, 255, 255, 0, 0, 0, 0, 0, 255}));
        DataProvider four = OpenPNGs({(dir / "g4.png").string()}).ValueOr({});
        EXPECT_EQ(Voxels(ReadPlane(four, 0)), (std::vector<uint8_t>{0, 255, 51}));
    }
}

TEST(PNGReaderTest, StackOfFilesAndItsFaults) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ScratchDir dir;
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> planes;
    for (int z = 0; z < 3; ++z) {
        planes.push_back(Bytes(100 * 50, z));
        paths.push_back((dir / ("s" + std::to_string(z) + ".png")).string());
        ASSERT_TRUE(QvTest::WritePng(paths.back(), 100, 50, PNG_COLOR_TYPE_GRAY, 8, planes.back()));
    }
    DataProvider provider = OpenPNGs(paths).ValueOr({});
    EXPECT_EQ(provider.GetSize(), glm::ivec3(100, 50, 3));
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(provider.GetChannelsCount(), 1);
    EXPECT_EQ(provider.GetFrameCount(), 1);
    // Plane numbers past the end wrap around the depth: with three files, 4 reads plane 1 and 5
    // reads plane 2.
    EXPECT_EQ(Voxels(ReadPlane(provider, 1)), Voxels(ReadPlane(provider, 4)));
    EXPECT_EQ(Voxels(ReadPlane(provider, 5)), std::vector<uint8_t>(planes[2].begin(), planes[2].end()));

    // Mismatches are counted in an atomic because four threads add to it while reading from one
    // shared provider.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread starts at a plane shifted by its own number, so different files are
            // being read at once, while threads 0 and 3 follow the same sequence.
            for (int i = 0; i < 12; ++i)
                if (Voxels(ReadPlane(provider, (i + t) % 3)) != planes[(i + t) % 3]) ++wrong;
        });
    // The threads must be done before the count is read, and before the files under the provider
    // are changed further down.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);

    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    // Half the width of a 100 x 50 plane is asked for, and the reader serves whole planes only.
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {50, 50, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("Reading arbitrary block from tiff not supported"));

    // A slice of another size, a damaged slice and a vanished slice: empty planes, logged, and
    // the reason names the slice's file.
    ASSERT_TRUE(QvTest::WritePng(paths[0], 99, 50, PNG_COLOR_TYPE_GRAY, 8, Bytes(99 * 50, 0)));
    // The provider is already open, so these changes are met only when a plane is read. Keeping
    // the first half of the file leaves its header intact, and the read fails in the image data.
    const std::string bytes = QvTest::ReadFileBytes(paths[1]);
    QvTest::WriteFileBytes(paths[1], bytes.substr(0, bytes.size() / 2));
    std::filesystem::remove(paths[2]);
    // Removes the message of the refused block, so the checks below see only what the damaged
    // slices log.
    log.Clear();
    EXPECT_FALSE(ReadPlane(provider, 0).Valid());
    EXPECT_TRUE(log.Contains("does not match the first file of the stack"));
    // The whole text is compared: the file's name, what it holds and what the first file of the
    // stack set as the standard. Each check of GetLastError directly follows its read, as the next
    // failure replaces the text.
    EXPECT_EQ(provider.GetLastError(), paths[0] + ": it holds 99 x 50 pixels of 1 channel(s) at 8 bits, the first file of "
                                                  "the stack 100 x 50 pixels of 1 channel(s) at 8 bits");
    EXPECT_FALSE(ReadPlane(provider, 1).Valid());
    EXPECT_TRUE(log.Contains("cannot be decoded"));
    EXPECT_EQ(provider.GetLastError(), paths[1] + ": the file ends before its image data do (it is cut short)");
    EXPECT_FALSE(ReadPlane(provider, 2).Valid());
    EXPECT_TRUE(log.Contains("Could not open PNG file"));
    EXPECT_EQ(provider.GetLastError(), paths[2] + ": the file cannot be opened: No such file or directory");

    // A correct 8-byte PNG signature followed by nonsense, so a test of the signature alone would
    // not turn the file away. An empty list of files is an error too.
    QvTest::WriteFileBytes(dir / "junk.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'j'));
    EXPECT_FALSE(OpenPNGs({(dir / "junk.png").string()}).IsOk());
    EXPECT_FALSE(OpenPNGs({}).IsOk());
}

// Smooth content: quality 100 brings every sample back within a few levels.
std::vector<uint8_t> Smooth(uint32_t w, uint32_t h, int components, int seed) {
    // Widening to size_t before multiplying keeps the product out of 32-bit arithmetic.
    std::vector<uint8_t> v(size_t(w) * h * components);
    // The largest sum in the stacks below is 2 * 20 + 47 * 2 + 31 + 2 * 40 = 245, so no sample
    // wraps past 255. A wrap would put a hard edge into the picture, which JPEG brings back less
    // closely.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                v[(size_t(y) * w + x) * components + c] = uint8_t(seed * 20 + x * 2 + y + c * 40);
    return v;
}

// The largest difference between samples at the same position. Blocks of different length give
// 1000, which two bytes can never reach, so a wrong size fails any tolerance.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST(JPEGReaderTest, GreyAndColourStacks) {
    ScratchDir dir;
    for (int components : {1, 3}) {
        std::vector<std::string> paths;
        std::vector<std::vector<uint8_t>> planes;
        for (int z = 0; z < 3; ++z) {
            planes.push_back(Smooth(48, 32, components, z));
            paths.push_back((dir / ("c" + std::to_string(components) + "_" + std::to_string(z) + ".jpg")).string());
            ASSERT_TRUE(QvTest::WriteJpeg(paths.back(), 48, 32, components, planes.back()));
        }
        DataProvider provider = OpenJPEGs(paths).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        EXPECT_EQ(provider.GetSize(), glm::ivec3(48, 32, 3));
        EXPECT_EQ(provider.GetChannelsCount(), components);
        std::vector<std::thread> threads;
        // Also carries the type check: a plane of the wrong type stores 1000. The threads do not
        // assert on their own, and the value is judged after all have joined.
        std::atomic<int> worst{0};
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                const Raster plane = ReadPlane(provider, t);
                if (plane.GetDataType() != (components == 1 ? Raster::R8 : Raster::RGB8)) worst = 1000;
                const int d = MaxDifference(Voxels(plane), planes[t]);
                if (d > worst) worst = d;
            });
        for (auto& thread : threads) thread.join();
        // Neighbouring planes differ by 20 in each sample, well over the 4 allowed, so a plane
        // delivered in place of another would be noticed.
        EXPECT_LE(worst.load(), 4) << components << " components";
    }
}

// Files Pillow wrote, every voxel as Pillow reads them: CMYK (inverted inks under Adobe's
// marker, as Pillow and Photoshop write them) becomes RGB as Pillow converts it.
TEST(JPEGReaderTest, FilesPillowWroteEqualPillowsReading) {
    for (const char* name : {"cmyk", "cmyk-progressive", "rgb-420-progressive"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string script = std::string(QV_VOXELS_TEST_DIR) + "/pillowimages.py";
        // The script gets the case name and an output directory, where the test then expects
        // p0.jpg to p2.jpg and expected.raw. Its output goes to writer.log.
        ASSERT_TRUE(QvTest::RunTool("/usr/bin/python3 " + QvTest::Quoted(script) + " " + name + " " +
                                        QvTest::Quoted(dir / "case"),
                                    dir / "writer.log"));
        std::vector<std::string> paths;
        for (int z = 0; z < 3; ++z) paths.push_back((dir / "case" / ("p" + std::to_string(z) + ".jpg")).string());
        DataProvider provider = OpenJPEGs(paths).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        // Neither 37 nor 23 is a multiple of the 8-pixel JPEG block, so the blocks at the right
        // and bottom edges must be cropped.
        EXPECT_EQ(provider.GetSize(), glm::ivec3(37, 23, 3));
        ASSERT_EQ(provider.GetChannelsCount(), 3);
        const std::string expected = QvTest::ReadFileBytes(dir / "case" / "expected.raw");
        // All three planes lie in one file without gaps: 37 * 23 * 3 channels * 3 planes = 7659
        // bytes. The size is asserted first because the loop below indexes the string unchecked.
        ASSERT_EQ(expected.size(), size_t(37) * 23 * 3 * 3);
        for (int z = 0; z < 3; ++z) {
            const Raster plane = ReadPlane(provider, z);
            ASSERT_EQ(plane.GetDataType(), Raster::RGB8);
            int worst = 0;
            for (int y = 0; y < 23; ++y) {
                const uint8_t* row = plane.GetScanLinePtr(y, 0);
                // Row y of plane z starts at (z * 23 + y) * 111; plane 1, row 2 is at 2775. The
                // cast to uint8_t matters where char is signed, as a byte of 200 would otherwise
                // count as -56.
                for (int i = 0; i < 37 * 3; ++i)
                    worst = std::max(worst, std::abs(int(row[i]) - int(uint8_t(expected[(size_t(z) * 23 + y) * 37 * 3 + i]))));
            }
            EXPECT_EQ(worst, 0) << "plane " << z;
        }
    }
}

TEST(JPEGReaderTest, DamagedAndMismatchedFiles) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ScratchDir dir;
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    const std::string a = (dir / "a.jpg").string(), b = (dir / "b.jpg").string(), c = (dir / "c.jpg").string();
    ASSERT_TRUE(QvTest::WriteJpeg(a, 32, 16, 1, Smooth(32, 16, 1, 0)));
    // One row more than the first file is enough to make the slice a mismatch.
    ASSERT_TRUE(QvTest::WriteJpeg(b, 32, 17, 1, Smooth(32, 17, 1, 0)));
    ASSERT_TRUE(QvTest::WriteJpeg(c, 32, 16, 1, Smooth(32, 16, 1, 0)));
    const std::string bytes = QvTest::ReadFileBytes(c);
    QvTest::WriteFileBytes(c, bytes.substr(0, bytes.size() / 2));
    DataProvider provider = OpenJPEGs({a, b, c}).ValueOr({});
    // Opening succeeds although two of the three files are bad, because the first one is good. The
    // others fail one by one as their planes are read.
    ASSERT_TRUE(provider.Valid());
    EXPECT_FALSE(ReadPlane(provider, 1).Valid());
    EXPECT_TRUE(log.Contains("does not match the first file of the stack"));
    log.Clear();
    // libjpeg would fill what is missing with grey: the plane is refused instead, by name.
    EXPECT_FALSE(ReadPlane(provider, 2).Valid());
    EXPECT_TRUE(log.Contains("JPEG file " + c));
    EXPECT_EQ(provider.GetLastError(), c + ": the file ends before its image data do (it is cut short)");
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {32, 8, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("Reading arbitrary block from a sequence of jpegs is not supported"));

    log.Clear();
    // The two bytes that start every JPEG, then filler without any usable segment. The open itself
    // fails here, as it does for a file that does not exist.
    QvTest::WriteFileBytes(dir / "junk.jpg", "\xFF\xD8" + std::string(200, 'j'));
    EXPECT_FALSE(OpenJPEGs({(dir / "junk.jpg").string()}).IsOk());
    EXPECT_TRUE(log.Contains("Could not open the JPEG stack"));
    EXPECT_FALSE(OpenJPEGs({(dir / "none.jpg").string()}).IsOk());
}

}  // namespace
