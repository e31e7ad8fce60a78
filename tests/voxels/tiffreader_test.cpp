#include "voxels/tiffreader.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "foundation/memorymanagement/bufferpool.h"
#include "voxels/directorydescription.h"
#include "imagefixtures.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::MakePage;
using QvTest::ScratchDir;
using QvTest::TiffPage;
using QvTest::WriteTiff;

// The plane's voxels without the scan-line padding.
std::vector<uint8_t> TiffVoxels(const Raster& r) {
    std::vector<uint8_t> out;
    const size_t line = r.GetScanLineSize();
    for (int z = 0; z < r.GetSize().z; ++z)
        for (int y = 0; y < r.GetSize().y; ++y) {
            const uint8_t* p = r.GetScanLinePtr(y, z);
            out.insert(out.end(), p, p + line);
        }
    return out;
}

Raster ReadTiffPlane(DataProvider& provider, int z, int frame = 0) {
    const glm::ivec3 size = provider.GetSize();
    return provider.ReadBlock({0, 0, z}, {size.x, size.y, 1}, frame);
}

// The same band read straight into places of the caller's, a few voxels apart each, with the
// voxels between the spans dropped: the whole width, spans with gaps before, between and after
// them, and the last column alone. The bytes between the places are left as they were.
void ExpectSpansOfTheBand(DataProvider& provider, int z, int y0, int rows, const std::vector<uint8_t>& band,
                          const std::string& what) {
    const int w = provider.GetSize().x;
    const size_t line = band.size() / size_t(rows);
    const size_t voxel = line / size_t(w);
    const std::vector<std::vector<std::pair<int, int>>> layouts = {
        {{0, w}}, {{1, std::max(1, w / 2 - 1)}, {w / 2 + 1, std::max(1, w - w / 2 - 2)}}, {{w - 1, 1}}};
    for (const auto& layout : layouts) {
        std::vector<std::vector<uint8_t>> places;
        std::vector<IReader::RowSpan> spans;
        for (const auto& [x0, count] : layout) {
            const size_t stride = size_t(count) * voxel + 3;
            places.emplace_back(stride * size_t(rows), uint8_t(0xAB));
            spans.push_back({x0, count, places.back().data(), stride});
        }
        ASSERT_TRUE(provider.ReadRowsInto(y0, rows, z, 0, spans)) << what << ": rows " << y0 << " + " << rows;
        for (size_t k = 0; k < spans.size(); ++k) {
            std::vector<uint8_t> expected(places[k].size(), uint8_t(0xAB));
            const size_t bytes = size_t(spans[k].m_count) * voxel;
            for (int y = 0; y < rows; ++y)
                std::memcpy(expected.data() + size_t(y) * spans[k].m_stride,
                            band.data() + size_t(y) * line + size_t(spans[k].m_x0) * voxel, bytes);
            EXPECT_EQ(places[k], expected) << what << ": rows " << y0 << " + " << rows << ", span from "
                                           << spans[k].m_x0;
        }
    }
}

// Every band of rows the reader is asked for holds those rows of the whole plane: the first
// and last rows, bands across strip and tile edges, and the whole plane as one band.
void ExpectBandsOfThePlane(DataProvider& provider, int z, const std::string& what) {
    const glm::ivec3 size = provider.GetSize();
    const std::vector<uint8_t> whole = TiffVoxels(ReadTiffPlane(provider, z));
    ASSERT_FALSE(whole.empty()) << what;
    const size_t line = whole.size() / size_t(size.y);
    const int h = size.y;
    for (const auto& [y0, rows] : std::initializer_list<std::pair<int, int>>{
             {0, 1}, {h - 1, 1}, {1, std::max(1, h - 2)}, {h / 2, h - h / 2}, {std::min(2, h - 1), std::min(3, h - std::min(2, h - 1))}, {0, h}}) {
        const Raster band = provider.ReadRows(y0, rows, z, 0);
        ASSERT_TRUE(band.Valid()) << what << ": rows " << y0 << " + " << rows;
        EXPECT_EQ(band.GetSize(), glm::ivec3(size.x, rows, 1)) << what;
        const std::vector<uint8_t> expected(whole.begin() + ptrdiff_t(size_t(y0) * line),
                                            whole.begin() + ptrdiff_t(size_t(y0 + rows) * line));
        EXPECT_EQ(TiffVoxels(band), expected) << what << ": rows " << y0 << " + " << rows;
        ExpectSpansOfTheBand(provider, z, y0, rows, expected, what);
    }
}

// Samples `channels` of every pixel of a page, in that order.
std::vector<uint8_t> Pick(const TiffPage& page, const std::vector<int>& channels) {
    const size_t bytes = page.bits / 8;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size_t(page.width) * page.height; ++i)
        for (int c : channels) {
            const uint8_t* s = page.data.data() + (i * page.samples + size_t(c)) * bytes;
            out.insert(out.end(), s, s + bytes);
        }
    return out;
}

std::string Write(const ScratchDir& dir, const std::string& name, const std::vector<TiffPage>& pages) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(WriteTiff(path, pages)) << name;
    return path;
}

TEST(TIFFReaderTest, LayoutsAndSampleTypesDeliverWhatWasWritten) {
    ScratchDir dir;
    const struct {
        const char* name;
        TiffPage page;
        Raster::DataType type;
    } cases[] = {
        {"8-bit strips", MakePage(37, 23, 1, 8, 1), Raster::R8},
        {"16-bit", MakePage(37, 23, 1, 16, 2), Raster::R16},
        {"32-bit unsigned", MakePage(19, 7, 1, 32, 3), Raster::R32},
        {"32-bit float", MakePage(19, 7, 1, 32, 4, SAMPLEFORMAT_IEEEFP), Raster::RF},
        {"RGB", MakePage(21, 9, 3, 8, 5), Raster::RGB8},
        {"RGB 16-bit", MakePage(21, 9, 3, 16, 6), Raster::RGB16},
        {"two samples", MakePage(21, 9, 2, 16, 7), Raster::RG16},
        {"tiled", [] { auto p = MakePage(50, 40, 1, 16, 8); p.tile = 16; return p; }(), Raster::R16},
        {"tiled RGB", [] { auto p = MakePage(33, 17, 3, 8, 9); p.tile = 16; return p; }(), Raster::RGB8},
        {"3 rows a strip", [] { auto p = MakePage(30, 10, 1, 8, 10); p.rowsPerStrip = 3; return p; }(), Raster::R8},
        {"LZW", [] { auto p = MakePage(30, 10, 1, 16, 11); p.compression = COMPRESSION_LZW; return p; }(), Raster::R16},
        {"Deflate", [] { auto p = MakePage(30, 10, 3, 8, 12); p.compression = COMPRESSION_ADOBE_DEFLATE; return p; }(), Raster::RGB8},
        {"LZMA", [] { auto p = MakePage(30, 10, 1, 16, 13); p.compression = COMPRESSION_LZMA; return p; }(), Raster::R16},
        // Rows that are the raster's rows: the strips are read straight into the plane.
        {"16-bit 3 rows a strip", [] { auto p = MakePage(32, 10, 1, 16, 14); p.rowsPerStrip = 3; return p; }(), Raster::R16},
        {"big-endian 16-bit", [] { auto p = MakePage(38, 23, 1, 16, 15); p.bigEndian = true; p.rowsPerStrip = 4; return p; }(), Raster::R16},
        {"big-endian float", [] { auto p = MakePage(19, 7, 1, 32, 16, SAMPLEFORMAT_IEEEFP); p.bigEndian = true; return p; }(), Raster::RF},
        {"big-endian RGB 16-bit", [] { auto p = MakePage(22, 9, 3, 16, 17); p.bigEndian = true; return p; }(), Raster::RGB16},
        {"big-endian LZW 16-bit", [] { auto p = MakePage(38, 10, 1, 16, 18); p.bigEndian = true; p.compression = COMPRESSION_LZW; return p; }(), Raster::R16},
        {"bits stored least significant first", [] { auto p = MakePage(38, 9, 1, 16, 19); p.fillOrder = FILLORDER_LSB2MSB; return p; }(), Raster::R16},
    };
    for (const auto& c : cases) {
        DataProvider provider = OpenTIFF(Write(dir, std::string(c.name) + ".tif", {c.page})).ValueOr({});
        ASSERT_TRUE(provider.Valid()) << c.name;
        EXPECT_EQ(provider.GetSize(), glm::ivec3(c.page.width, c.page.height, 1)) << c.name;
        EXPECT_EQ(provider.GetFrameCount(), 1) << c.name;
        EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(1.0f)) << c.name;
        EXPECT_FALSE(provider.HasSupportOfArbitraryReads());
        const Raster plane = ReadTiffPlane(provider, 0);
        ASSERT_TRUE(plane.Valid()) << c.name;
        EXPECT_EQ(plane.GetDataType(), c.type) << c.name;
        EXPECT_EQ(TiffVoxels(plane), c.page.data) << c.name;
        EXPECT_TRUE(provider.HasSupportOfRowReads()) << c.name;
        ExpectBandsOfThePlane(provider, 0, c.name);
    }
    // Spans that overlap, run past the plane, are empty, out of order or have no place, and
    // rows past the plane, are refused without a read.
    DataProvider provider = OpenTIFF(Write(dir, "spans.tif", {MakePage(32, 10, 1, 16, 30)})).ValueOr({});
    std::vector<uint8_t> a(64 * 10), b(64 * 10);
    using Span = IReader::RowSpan;
    for (const std::vector<Span>& spans :
         {std::vector<Span>{{0, 20, a.data(), 64}, {19, 5, b.data(), 64}}, std::vector<Span>{{30, 3, a.data(), 64}},
          std::vector<Span>{{4, 0, a.data(), 64}}, std::vector<Span>{{10, 4, a.data(), 64}, {0, 4, b.data(), 64}},
          std::vector<Span>{{0, 4, nullptr, 64}}, std::vector<Span>{{-1, 4, a.data(), 64}}})
        EXPECT_FALSE(provider.ReadRowsInto(0, 10, 0, 0, spans)) << spans.front().m_x0;
    EXPECT_FALSE(provider.ReadRowsInto(5, 6, 0, 0, {{0, 32, a.data(), 64}}));
    EXPECT_TRUE(provider.ReadRowsInto(5, 5, 0, 0, {{0, 32, a.data(), 64}}));
}

TEST(TIFFReaderTest, AlphaBilevelAndChannelChoice) {
    ScratchDir dir;
    {
        // Unassociated alpha is an extra sample: three colour channels are delivered.
        TiffPage rgba = MakePage(11, 5, 4, 8, 1);
        rgba.extraSamples = 1;
        DataProvider provider = OpenTIFF(Write(dir, "rgba.tif", {rgba})).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        EXPECT_EQ(provider.GetChannelsCount(), 3);
        EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, 0)), Pick(rgba, {0, 1, 2}));
    }
    {
        TiffPage rgb = MakePage(11, 5, 3, 8, 2);
        DataProvider provider = OpenTIFF(Write(dir, "rgb.tif", {rgb})).ValueOr({});
        EXPECT_EQ(provider.GetChannelNames(), (std::vector<std::string>{"Channel 1", "Channel 2", "Channel 3"}));
        provider.SetIncludedChannels({2, 0});
        EXPECT_EQ(provider.GetChannelsCount(), 2);
        const Raster plane = ReadTiffPlane(provider, 0);
        EXPECT_EQ(plane.GetDataType(), Raster::RG8);
        EXPECT_EQ(TiffVoxels(plane), Pick(rgb, {2, 0}));  // blue, then red
        ExpectBandsOfThePlane(provider, 0, "chosen channels");
    }
    {
        // One bit a pixel: described as 8 bits, unpacked to 0 and 255.
        TiffPage bilevel;
        bilevel.width = 10;
        bilevel.height = 2;
        bilevel.bits = 1;
        bilevel.data = {0b10110000, 0b01000000, 0b00000001, 0b11000000};
        DataProvider provider = OpenTIFF(Write(dir, "bilevel.tif", {bilevel})).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT8);
        const std::vector<uint8_t> expected = {255, 0, 255, 255, 0, 0, 0, 0, 0, 255,
                                               0,   0, 0,   0,   0, 0, 0, 255, 255, 255};
        EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, 0)), expected);
    }
    {
        // Uncompressed and larger than its unpacked plane would be in a file: still read.
        TiffPage bilevel;
        bilevel.width = 256;
        bilevel.height = 256;
        bilevel.bits = 1;
        for (size_t i = 0; i < 256 * 256 / 8; ++i) bilevel.data.push_back(uint8_t(i * 37));
        DataProvider provider = OpenTIFF(Write(dir, "bilevel256.tif", {bilevel})).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        std::vector<uint8_t> expected;
        for (uint8_t byte : bilevel.data)
            for (int bit = 7; bit >= 0; --bit) expected.push_back((byte >> bit) & 1 ? 255 : 0);
        EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, 0)), expected);
        ExpectBandsOfThePlane(provider, 0, "bilevel");
    }
}

TEST(TIFFReaderTest, UnsupportedFormatsAreRefusedWithTheirReason) {
    ScratchDir dir;
    const struct {
        const char* name;
        TiffPage page;
        const char* message;
    } cases[] = {
        {"signed 32-bit", MakePage(4, 4, 1, 32, 1, SAMPLEFORMAT_INT), "Does not support 32-bit samples of SampleFormat 2"},
        // Signed samples read as unsigned would turn -1000 into 64536: refused, never misread.
        {"signed 16-bit", MakePage(4, 4, 1, 16, 1, SAMPLEFORMAT_INT), "Does not support signed 16-bit samples"},
        {"signed 8-bit", MakePage(4, 4, 1, 8, 1, SAMPLEFORMAT_INT), "Does not support signed 8-bit samples"},
        {"16-bit float", MakePage(4, 4, 1, 16, 1, SAMPLEFORMAT_IEEEFP), "Does not support 16-bit samples of SampleFormat 3"},
        {"12-bit", [] { auto p = MakePage(4, 4, 1, 16, 1); p.bits = 12; p.data.resize(24); return p; }(),
         "Does not support 12 bits per sample"},
        // Every sample is a channel: more than a project's four are refused, never cut down.
        {"6 samples", MakePage(4, 4, 6, 8, 1), "has 6 samples per pixel; a project holds at most 4 channels"},
        {"100 samples", MakePage(4, 4, 100, 8, 1), "has 100 samples per pixel; a project holds at most 4 channels"},
    };
    for (const auto& c : cases) {
        QvTest::LogRecorder log;
        DataProvider provider = OpenTIFF(Write(dir, std::string(c.name) + ".tif", {c.page})).ValueOr({});
        EXPECT_FALSE(provider.Valid()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        TIFFReader reader;
        EXPECT_EQ(reader.OpenFile((dir / (std::string(c.name) + ".tif")).string()).GetCode(), KZ::Status::Code::NotSupported);
    }
    QvTest::LogRecorder log;
    EXPECT_FALSE(OpenTIFF((dir / "missing.tif").string()).IsOk());
    EXPECT_FALSE(OpenTIFFs({}, false).IsOk());
    EXPECT_TRUE(log.Contains("Could not open TIFF file"));
}

TEST(TIFFReaderTest, SeriesStacksAndFrames) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ScratchDir dir;
    std::vector<TiffPage> slices;
    std::vector<std::string> paths;
    for (int z = 0; z < 10; ++z) {
        slices.push_back(MakePage(16, 8, 1, 16, 100 + z));
        paths.push_back(Write(dir, "slice" + std::to_string(z) + ".tif", {slices.back()}));
    }
    {
        DataProvider provider = OpenTIFFs(paths, false).ValueOr({});
        EXPECT_EQ(provider.GetSize(), glm::ivec3(16, 8, 10));
        EXPECT_EQ(provider.GetFrameCount(), 1);
        for (int z : {0, 3, 9}) EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, z)), slices[z].data) << z;
        EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, 13)), slices[3].data);  // z wraps over the files
    }
    {
        DataProvider provider = OpenTIFFs(paths, true).ValueOr({});
        EXPECT_EQ(provider.GetSize(), glm::ivec3(16, 8, 1));
        EXPECT_EQ(provider.GetFrameCount(), 10);
        EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, 0, 7)), slices[7].data);
    }
    // Multi-page files: one file is a stack; several are frames whatever the flag says.
    std::vector<std::vector<TiffPage>> stacks(3);
    std::vector<std::string> stackPaths;
    for (int f = 0; f < 3; ++f) {
        for (int z = 0; z < 6; ++z) stacks[f].push_back(MakePage(12, 5, 1, 8, 10 * f + z));
        stackPaths.push_back(Write(dir, "stack" + std::to_string(f) + ".tif", stacks[f]));
    }
    DataProvider one = OpenTIFF(stackPaths[0]).ValueOr({});
    EXPECT_EQ(one.GetSize(), glm::ivec3(12, 5, 6));
    EXPECT_EQ(one.GetFrameCount(), 1);
    EXPECT_EQ(TiffVoxels(ReadTiffPlane(one, 4)), stacks[0][4].data);
    DataProvider frames = OpenTIFFs(stackPaths, false).ValueOr({});
    EXPECT_EQ(frames.GetSize(), glm::ivec3(12, 5, 6));
    EXPECT_EQ(frames.GetFrameCount(), 3);
    EXPECT_EQ(TiffVoxels(ReadTiffPlane(frames, 5, 2)), stacks[2][5].data);

    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    EXPECT_FALSE(frames.ReadBlock({0, 0, 0}, {6, 5, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("Reading arbitrary block from tiff not supported"));
    // A band of whole rows is no whole plane either; it is read with ReadRows.
    EXPECT_FALSE(frames.ReadBlock({0, 2, 5}, {12, 3, 1}, 1).Valid());
    EXPECT_FALSE(frames.ReadRows(3, 3, 0, 0).Valid());   // past the last row
    EXPECT_FALSE(frames.ReadRows(-1, 2, 0, 0).Valid());  // above the first
    EXPECT_FALSE(frames.ReadRows(2, 0, 0, 0).Valid());   // no rows
    EXPECT_FALSE(frames.ReadRows(0, 2, 6, 0).Valid());   // beyond the pages
    const std::vector<uint8_t> band(stacks[1][5].data.begin() + 2 * 12, stacks[1][5].data.begin() + 5 * 12);
    EXPECT_EQ(TiffVoxels(frames.ReadRows(2, 3, 5, 1)), band);
    EXPECT_FALSE(ReadTiffPlane(frames, 6, 0).Valid());  // beyond the pages
    EXPECT_FALSE(ReadTiffPlane(frames, 0, 3).Valid());  // beyond the frames
}

// A plane without an Orientation tag is read as one that says 1 (top-left), the TIFF
// default: a series mixing the two is one stack; another orientation is not.
TEST(TIFFReaderTest, MissingOrientationMeansTopLeft) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ScratchDir dir;
    std::vector<TiffPage> slices;
    std::vector<std::string> paths;
    for (int z = 0; z < 3; ++z) {
        slices.push_back(MakePage(6, 4, 1, 16, z));
        slices.back().orientation = z == 1 ? ORIENTATION_TOPLEFT : 0;
        paths.push_back(Write(dir, "o" + std::to_string(z) + ".tif", {slices.back()}));
    }
    for (const std::vector<std::string>& order : {paths, std::vector<std::string>{paths[1], paths[0], paths[2]}}) {
        DataProvider provider = OpenTIFFs(order, false).ValueOr({});
        ASSERT_TRUE(provider.Valid());
        for (int z = 0; z < 3; ++z) EXPECT_TRUE(ReadTiffPlane(provider, z).Valid()) << z;
    }
    DataProvider stack = OpenTIFFs(paths, false).ValueOr({});
    EXPECT_EQ(TiffVoxels(ReadTiffPlane(stack, 1)), slices[1].data);
    TiffPage flipped = MakePage(6, 4, 1, 16, 9);
    flipped.orientation = ORIENTATION_BOTLEFT;
    const std::string other = Write(dir, "flipped.tif", {flipped});
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    DataProvider mixed = OpenTIFFs({paths[0], other}, false).ValueOr({});
    EXPECT_FALSE(ReadTiffPlane(mixed, 1).Valid());
    EXPECT_TRUE(log.Contains("inconsistent")) << log.Text();
}

TEST(TIFFReaderTest, ImageJHyperstackJoinsChannelPages) {
    ScratchDir dir;
    std::vector<TiffPage> pages;
    for (int i = 0; i < 12; ++i) pages.push_back(MakePage(9, 4, 1, 16, 50 + i));
    for (auto& p : pages) p.description = "ImageJ=1.54f\nimages=12\nchannels=3\nslices=4\nhyperstack=true\n";
    DataProvider provider = OpenTIFF(Write(dir, "hyper.tif", pages)).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(9, 4, 4));
    EXPECT_EQ(provider.GetChannelsCount(), 3);
    const Raster plane = ReadTiffPlane(provider, 2);
    EXPECT_EQ(plane.GetDataType(), Raster::RGB16);
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < 9 * 4; ++i)
        for (int c = 0; c < 3; ++c)
            expected.insert(expected.end(), pages[6 + c].data.begin() + i * 2, pages[6 + c].data.begin() + i * 2 + 2);
    EXPECT_EQ(TiffVoxels(plane), expected);
    ExpectBandsOfThePlane(provider, 2, "hyperstack");
    provider.SetIncludedChannels({2});
    EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, 1)), pages[5].data);

    // Time points in one file, or a description that promises more pages than the file
    // holds, are refused naming the file: never planes in another order, nor empty planes.
    QvTest::DialogScript dialogs;
    const struct {
        const char* file;
        const char* description;
        size_t pages;
        const char* why;
    } refused[] = {
        {"frames.tif", "ImageJ=1.54f\nimages=12\nchannels=3\nslices=2\nframes=2\n", 12, "2 time points in one file"},
        {"short.tif", "images=12\nchannels=3\nslices=4\n", 6, "gives 12 planes, the file holds 6 pages"},
    };
    for (const auto& r : refused) {
        std::vector<TiffPage> some(pages.begin(), pages.begin() + ptrdiff_t(r.pages));
        for (auto& p : some) p.description = r.description;
        QvTest::LogRecorder log;
        EXPECT_FALSE(OpenTIFF(Write(dir, r.file, some)).IsOk()) << r.file;
        EXPECT_TRUE(log.Contains(r.file) && log.Contains(r.why)) << log.Text();
    }
}

TEST(TIFFReaderTest, ManyThreadsReadOneReader) {
    ScratchDir dir;
    std::vector<TiffPage> pages;
    for (int z = 0; z < 24; ++z) pages.push_back(MakePage(64, 32, 1, 16, z));
    DataProvider stack = OpenTIFF(Write(dir, "stack.tif", pages)).ValueOr({});
    std::vector<std::string> paths;
    for (int z = 0; z < 24; ++z) paths.push_back(Write(dir, "s" + std::to_string(z) + ".tif", {pages[z]}));
    DataProvider series = OpenTIFFs(paths, false).ValueOr({});

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < 24; ++i) {
                    const int z = (i + t * 5) % 24;
                    if (TiffVoxels(ReadTiffPlane(stack, z)) != pages[z].data) ++wrong;
                    if (TiffVoxels(ReadTiffPlane(series, z)) != pages[z].data) ++wrong;
                }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

size_t OpenFileCount() {
    size_t count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

TEST(TIFFReaderTest, PoolOfOpenFilesStaysBounded) {
    ScratchDir dir;
    const TiffPage page = MakePage(4, 4, 1, 8, 1);
    std::vector<std::string> paths;
    for (int z = 0; z < 150; ++z) paths.push_back(Write(dir, "p" + std::to_string(z) + ".tif", {page}));
    DataProvider series = OpenTIFFs(paths, false).ValueOr({});
    const size_t before = OpenFileCount();
    for (int z = 0; z < 150; ++z) ASSERT_TRUE(ReadTiffPlane(series, z).Valid());
    EXPECT_LE(OpenFileCount(), before + 101);
    EXPECT_GE(OpenFileCount(), before + 40);  // re-reads do not reopen: files stay pooled
}

// Patches the value of a one-value entry of the first directory of a little-endian file.
void PatchEntry(std::string& bytes, uint16_t tag, uint32_t value) {
    uint32_t ifd;
    memcpy(&ifd, bytes.data() + 4, 4);
    uint16_t count;
    memcpy(&count, bytes.data() + ifd, 2);
    for (uint16_t i = 0; i < count; ++i) {
        char* entry = bytes.data() + ifd + 2 + 12 * i;
        uint16_t entryTag, type;
        memcpy(&entryTag, entry, 2);
        memcpy(&type, entry + 2, 2);
        if (entryTag != tag) continue;
        if (type == TIFF_SHORT) {
            const uint16_t v = uint16_t(value);
            memcpy(entry + 8, &v, 2);
        } else {
            memcpy(entry + 8, &value, 4);
        }
        return;
    }
    ADD_FAILURE() << "no tag " << tag;
}

TEST(TIFFReaderTest, DamagedAndChangingFilesLogAndGiveEmptyPlanes) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    ScratchDir dir;
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    const TiffPage page = MakePage(40, 30, 1, 16, 3);
    const std::string good = Write(dir, "good.tif", {page});
    const std::string bytes = QvTest::ReadFileBytes(good);

    // Cut in half: the directory at the end is gone.
    QvTest::WriteFileBytes(dir / "cut.tif", bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(OpenTIFF((dir / "cut.tif").string()).IsOk());
    EXPECT_TRUE(log.Contains("Could not open TIFF file"));

    // A strip that runs past the end of the file.
    std::string pastEnd = bytes;
    PatchEntry(pastEnd, TIFFTAG_STRIPOFFSETS, uint32_t(bytes.size() - 100));
    QvTest::WriteFileBytes(dir / "strip.tif", pastEnd);
    DataProvider damaged = OpenTIFF((dir / "strip.tif").string()).ValueOr({});
    ASSERT_TRUE(damaged.Valid());
    log.Clear();
    EXPECT_FALSE(ReadTiffPlane(damaged, 0).Valid());
    // The reader says why once, in its status; the caller reports it.
    EXPECT_EQ(damaged.GetLastStatus().GetCode(), KZ::Status::Code::Corrupt);
    EXPECT_NE(damaged.GetLastError().find((dir / "strip.tif").string() + ": "), std::string::npos)
        << damaged.GetLastError();
    EXPECT_FALSE(log.Contains("Error while reading tiff")) << log.Text();
    EXPECT_NE(damaged.GetLastError().find("cannot be decoded"), std::string::npos) << damaged.GetLastError();

    // A header that claims a plane of 1.8 GB in a file of a few kilobytes: refused at once.
    std::string huge = bytes;
    PatchEntry(huge, TIFFTAG_IMAGEWIDTH, 30000);
    PatchEntry(huge, TIFFTAG_IMAGELENGTH, 30000);
    QvTest::WriteFileBytes(dir / "huge.tif", huge);
    log.Clear();
    EXPECT_FALSE(OpenTIFF((dir / "huge.tif").string()).IsOk());
    EXPECT_TRUE(log.Contains("cannot come from the file " + (dir / "huge.tif").string() + " of")) << log.Text();

    // Extra samples the plane does not count make a strip of 800 MB in a file of a few
    // kilobytes: refused at opening, as the stored plane counts every sample.
    TiffPage extra = MakePage(64, 16, 200, 8, 4);
    std::fill(extra.data.begin(), extra.data.end(), 0);
    extra.extraSamples = 197;
    extra.extraKinds.assign(197, uint16_t(EXTRASAMPLE_ASSOCALPHA));
    extra.rowsPerStrip = 16;
    extra.compression = COMPRESSION_LZW;
    std::string wide = QvTest::ReadFileBytes(Write(dir, "extra.tif", {extra}));
    PatchEntry(wide, TIFFTAG_IMAGELENGTH, 65535);
    PatchEntry(wide, TIFFTAG_ROWSPERSTRIP, 65535);
    QvTest::WriteFileBytes(dir / "extra.tif", wide);
    log.Clear();
    EXPECT_FALSE(OpenTIFF((dir / "extra.tif").string()).IsOk());
    EXPECT_TRUE(log.Contains("A plane of 64x65535 cannot come from the file " + (dir / "extra.tif").string()))
        << log.Text();

    // A series with a plane of another size, and a file that vanishes after opening.
    std::vector<std::string> paths;
    for (int z = 0; z < 4; ++z)
        paths.push_back(Write(dir, "v" + std::to_string(z) + ".tif", {MakePage(z == 2 ? 41 : 40, 30, 1, 16, z)}));
    DataProvider series = OpenTIFFs(paths, false).ValueOr({});
    std::filesystem::remove(paths[3]);
    log.Clear();
    EXPECT_TRUE(ReadTiffPlane(series, 1).Valid());
    EXPECT_FALSE(ReadTiffPlane(series, 2).Valid());
    EXPECT_TRUE(log.Contains("is inconsistent"));
    EXPECT_NE(series.GetLastError().find("v2.tif differs in size"), std::string::npos) << series.GetLastError();
    EXPECT_FALSE(ReadTiffPlane(series, 3).Valid());
    EXPECT_EQ(series.GetLastStatus().GetCode(), KZ::Status::Code::IOError) << series.GetLastStatus().ToString();
    // The reason names the file, for the user to mend.
    EXPECT_NE(series.GetLastError().find("v3.tif is not a readable TIFF file"), std::string::npos)
        << series.GetLastError();
}

// A little-endian 16-bit grey file of one strip whose directory comes before the voxels, as
// some writers store it: cutting the file short then leaves the directory readable.
std::string DirectoryFirstTiff(uint16_t width, uint16_t height, const std::vector<uint8_t>& voxels) {
    std::string bytes("II*\0\x08\0\0\0", 8);
    auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    const uint32_t dataOffset = 128;
    const std::pair<uint16_t, uint32_t> entries[] = {
        {TIFFTAG_IMAGEWIDTH, width},     {TIFFTAG_IMAGELENGTH, height},   {TIFFTAG_BITSPERSAMPLE, 16},
        {TIFFTAG_COMPRESSION, 1},        {TIFFTAG_PHOTOMETRIC, 1},        {TIFFTAG_STRIPOFFSETS, dataOffset},
        {TIFFTAG_SAMPLESPERPIXEL, 1},    {TIFFTAG_ROWSPERSTRIP, height},  {TIFFTAG_STRIPBYTECOUNTS, uint32_t(voxels.size())},
    };
    put16(uint16_t(std::size(entries)));
    for (const auto& [tag, value] : entries) {
        const bool isLong = tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS;
        put16(tag);
        put16(isLong ? TIFF_LONG : TIFF_SHORT);
        put32(1);
        put32(value);  // a short sits in the low bytes, little-endian
    }
    put32(0);
    bytes.resize(dataOffset, '\0');
    bytes.append(reinterpret_cast<const char*>(voxels.data()), voxels.size());
    return bytes;
}

// A file that shrinks after the reader has opened it (another program rewriting it) gives an
// error for the plane, never a crash: nothing of a file is mapped.
TEST(TIFFReaderTest, FilesCutShortAfterOpeningGiveErrors) {
    ScratchDir dir;
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    std::vector<TiffPage> pages;
    for (int z = 0; z < 3; ++z) pages.push_back(MakePage(256, 256, 1, 16, 40 + z));
    const std::vector<std::string> paths = {Write(dir, "c0.tif", {pages[0]}), Write(dir, "c1.tif", {pages[1]})};
    DataProvider series = OpenTIFFs(paths, false).ValueOr({});
    const std::string stackPath = Write(dir, "stack.tif", pages);
    DataProvider stack = OpenTIFF(stackPath).ValueOr({});
    ASSERT_TRUE(series.Valid());
    ASSERT_TRUE(stack.Valid());
    // Read once, so the files stay open in the reader's pool.
    EXPECT_EQ(TiffVoxels(ReadTiffPlane(series, 0)), pages[0].data);
    EXPECT_EQ(TiffVoxels(ReadTiffPlane(stack, 0)), pages[0].data);

    for (const std::string& path : {paths[0], paths[1], stackPath})
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 3);
    log.Clear();
    EXPECT_FALSE(ReadTiffPlane(series, 0).Valid());
    EXPECT_NE(series.GetLastError().find("c0.tif"), std::string::npos) << series.GetLastError();
    EXPECT_FALSE(ReadTiffPlane(series, 1).Valid());
    EXPECT_FALSE(ReadTiffPlane(stack, 2).Valid());
    EXPECT_NE(stack.GetLastError().find(stackPath), std::string::npos) << stack.GetLastError();

    // The directory stays, the voxels go: the strip reads short.
    const TiffPage page = MakePage(256, 64, 1, 16, 50);
    QvTest::WriteFileBytes(dir / "first.tif", DirectoryFirstTiff(256, 64, page.data));
    DataProvider first = OpenTIFF((dir / "first.tif").string()).ValueOr({});
    ASSERT_TRUE(first.Valid());
    EXPECT_EQ(TiffVoxels(ReadTiffPlane(first, 0)), page.data);
    std::filesystem::resize_file(dir / "first.tif", 128 + page.data.size() / 2);
    log.Clear();
    EXPECT_FALSE(ReadTiffPlane(first, 0).Valid());
    EXPECT_NE(first.GetLastError().find("cannot be decoded"), std::string::npos) << first.GetLastError();
    // Read straight into a caller's places, the rows past the cut fail alike.
    std::vector<uint8_t> place(page.data.size());
    EXPECT_FALSE(first.ReadRowsInto(0, 64, 0, 0, {{0, 256, place.data(), 512}}));
    EXPECT_NE(first.GetLastError().find("first.tif"), std::string::npos) << first.GetLastError();
}

// A plane read takes from the buffer pool only the plane's own buffer: the file's bytes go
// straight into it, so a series read plane after plane reuses one buffer and keeps no other.
TEST(TIFFReaderTest, PlaneReadsReuseThePlaneBufferAndKeepNoOther) {
    ScratchDir dir;
    std::vector<std::string> paths;
    std::vector<TiffPage> pages;
    for (int z = 0; z < 6; ++z) {
        pages.push_back(MakePage(1024, 1024, 1, 16, 60 + z));
        paths.push_back(Write(dir, "m" + std::to_string(z) + ".tif", {pages.back()}));
    }
    DataProvider series = OpenTIFFs(paths, false).ValueOr({});
    ASSERT_TRUE(series.Valid());
    BufferPool::Trim();
    const unsigned char* first = nullptr;
    for (int z = 0; z < 6; ++z) {
        const Raster plane = ReadTiffPlane(series, z);
        ASSERT_TRUE(plane.Valid());
        EXPECT_EQ(TiffVoxels(plane), pages[size_t(z)].data) << z;
        if (!first) first = plane.GetBuffer().get();
        EXPECT_EQ(plane.GetBuffer().get(), first) << z;
    }
    EXPECT_EQ(BufferPool::GetIdleBytes(), uint64_t(2) << 20);
}

// Planes come in reused buffers that hold an earlier plane's bytes: whatever the layout, a
// plane's line padding and the channels no page fills must still read as zeros.
TEST(TIFFReaderTest, PlanesInReusedBuffersHoldNoOldBytes) {
    ScratchDir dir;
    const struct {
        const char* name;
        TiffPage page;
        std::vector<int> channels;  // empty: all
    } cases[] = {
        {"odd-width grey", MakePage(1023, 1100, 1, 8, 70), {}},
        {"odd-width RGB, two channels", MakePage(1023, 600, 3, 8, 71), {2, 0}},
        {"odd-width tiles", [] { auto p = MakePage(1023, 1100, 1, 8, 72); p.tile = 64; return p; }(), {}},
        {"odd-width LZW", [] { auto p = MakePage(1023, 1100, 1, 8, 73); p.compression = COMPRESSION_LZW; return p; }(), {}},
    };
    for (const auto& c : cases) {
        DataProvider provider = OpenTIFF(Write(dir, std::string(c.name) + ".tif", {c.page})).ValueOr({});
        ASSERT_TRUE(provider.Valid()) << c.name;
        if (!c.channels.empty()) provider.SetIncludedChannels(c.channels);
        // Leaves one dirty buffer of the plane's size class idle, for the read to take.
        BufferPool::Trim();
        const uint64_t bytes = uint64_t(c.page.width + 1) * c.page.height * c.page.samples;
        std::memset(BufferPool::Acquire(bytes, false).get(), 0xAB, size_t(bytes));
        const Raster plane = ReadTiffPlane(provider, 0);
        ASSERT_TRUE(plane.Valid()) << c.name;
        const std::vector<uint8_t> expected = c.channels.empty() ? c.page.data : Pick(c.page, c.channels);
        EXPECT_EQ(TiffVoxels(plane), expected) << c.name;
        const size_t line = plane.GetScanLineSize();
        size_t dirty = 0;
        for (int y = 0; y < plane.GetSize().y; ++y)
            for (size_t i = line; i < plane.GetScanLineSizeAligned(); ++i) dirty += plane.GetScanLinePtr(y, 0)[i] != 0;
        EXPECT_EQ(dirty, 0u) << c.name;
    }
}

}  // namespace

namespace {

// The whole road: one chosen file of a numbered series, its description, then the stack.
TEST(TIFFReaderTest, ChosenFileOfASeriesOpensTheWholeStack) {
    ScratchDir dir;
    std::vector<TiffPage> pages;
    for (int z = 0; z < 12; ++z) pages.push_back(MakePage(20, 10, 1, 16, 300 + z));
    for (int z : {7, 2, 11, 0, 5, 9, 1, 3, 10, 4, 8, 6})  // written out of order
        Write(dir, "cells_t1_z" + std::to_string(z) + ".tif", {pages[z]});
    DirectoryDescription description;
    description.InspectByReferenceFile((dir / "cells_t1_z5.tif").string());
    ASSERT_EQ(description.GetFileType(), DirectoryDescription::TIFF);
    EXPECT_EQ(description.GetTemplateString(), "cells_t1_z<0>");
    DataProvider provider = OpenTIFFs(description.GetFileList(), false).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(20, 10, 12));
    for (int z = 0; z < 12; ++z) EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, z)), pages[z].data) << z;
}

}  // namespace

namespace {

// Unspecified extra samples are data, each a channel; alpha is left out; a pixel of more
// data samples than a project holds is refused, as is alpha before data.
TEST(TIFFReaderTest, UnspecifiedExtraSamplesAreChannels) {
    ScratchDir dir;
    const uint16_t u = EXTRASAMPLE_UNSPECIFIED, a = EXTRASAMPLE_ASSOCALPHA;
    const struct {
        const char* name;
        uint16_t samples;
        std::vector<uint16_t> kinds;
        std::vector<int> channels;  // the samples delivered; empty: refused
        const char* message;
    } cases[] = {
        {"grey and 3 unspecified", 4, {u, u, u}, {0, 1, 2, 3}, ""},
        {"grey, 1 unspecified and alpha", 3, {u, a}, {0, 1}, ""},
        {"RGB and alpha", 4, {a}, {0, 1, 2}, ""},
        {"grey and 5 unspecified", 6, {u, u, u, u, u}, {}, "has 6 samples per pixel; a project holds at most 4"},
        {"alpha before data", 3, {a, u}, {}, "extra data samples after an alpha sample"},
    };
    for (const auto& c : cases) {
        TiffPage page = MakePage(7, 5, c.samples, 16, 3);
        page.extraSamples = uint16_t(c.kinds.size());
        page.extraKinds = c.kinds;
        QvTest::LogRecorder log;
        DataProvider provider = OpenTIFF(Write(dir, std::string(c.name) + ".tif", {page})).ValueOr({});
        if (c.channels.empty()) {
            EXPECT_FALSE(provider.Valid()) << c.name;
            EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
            continue;
        }
        ASSERT_TRUE(provider.Valid()) << c.name << ": " << log.Text();
        EXPECT_EQ(int(provider.GetChannelsCount()), int(c.channels.size())) << c.name;
        EXPECT_EQ(TiffVoxels(ReadTiffPlane(provider, 0)), Pick(page, c.channels)) << c.name;
    }
}

// The size of a voxel as a page states it: ImageJ's unit and spacing over the resolution
// tags' unit; a page that states none, or no length unit, has none.
TEST(TIFFReaderTest, PhysicalVoxelSizeFromResolutionAndImageJ) {
    ScratchDir dir;
    const std::string micro = "\xCE\xBCm";
    const struct {
        const char* name;
        float xResolution, yResolution;
        uint16_t unit;
        std::string description;
        glm::vec3 size;  // (0, 0, 0): none
        std::string expectedUnit;
    } cases[] = {
        {"ImageJ microns", 4.0f, 2.0f, RESUNIT_NONE, "ImageJ=1.53t\nimages=1\nunit=micron\nspacing=2.5\n", {0.25f, 0.5f, 2.5f}, micro},
        {"ImageJ escaped micro sign", 2.0f, 2.0f, RESUNIT_NONE, "ImageJ=1.53t\nunit=\\u00B5m\n", {0.5f, 0.5f, 0.5f}, micro},
        {"ImageJ centimetres", 10.0f, 10.0f, RESUNIT_NONE, "ImageJ=1.53t\nunit=cm\nspacing=0.5\n", {1.0f, 1.0f, 5.0f}, "mm"},
        {"ImageJ pixels", 2.0f, 2.0f, RESUNIT_NONE, "ImageJ=1.53t\nunit=pixel\n", {}, ""},
        {"centimetres", 100.0f, 50.0f, RESUNIT_CENTIMETER, "", {0.1f, 0.2f, 0.1f}, "mm"},
        {"inches", 254.0f, 254.0f, RESUNIT_INCH, "", {0.1f, 0.1f, 0.1f}, "mm"},
        {"no unit", 2.0f, 2.0f, RESUNIT_NONE, "", {}, ""},
        {"no resolution", 0.0f, 0.0f, 0, "", {}, ""},
    };
    for (const auto& c : cases) {
        TiffPage page = MakePage(6, 4, 1, 8, 1);
        page.xResolution = c.xResolution;
        page.yResolution = c.yResolution;
        page.resolutionUnit = c.unit;
        page.description = c.description;
        DataProvider provider = OpenTIFF(Write(dir, std::string(c.name) + ".tif", {page})).ValueOr({});
        ASSERT_TRUE(provider.Valid()) << c.name;
        const PhysicalVoxelSize physical = provider.GetPhysicalVoxelSize();
        EXPECT_EQ(physical.unit, c.expectedUnit) << c.name;
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(physical.size[a], c.size[a], 1e-5f) << c.name << " axis " << a;
    }
}

// One Deflate strip per plane read in bands, in order, backwards and interleaved with another
// plane of the file: every band holds its rows.
TEST(TIFFReaderTest, OneCompressedStripPerPlaneReadInBands) {
    ScratchDir dir;
    std::vector<TiffPage> pages;
    for (int seed : {1, 2}) {
        TiffPage page = MakePage(40, 96, 1, 16, seed);
        page.compression = COMPRESSION_ADOBE_DEFLATE;
        page.rowsPerStrip = 96;
        pages.push_back(page);
    }
    DataProvider provider = OpenTIFF(Write(dir, "strip.tif", pages)).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    const size_t line = 40 * 2;
    auto expectBand = [&](int z, int y0, int rows) {
        const Raster band = provider.ReadRows(y0, rows, z, 0);
        ASSERT_TRUE(band.Valid()) << z << ": " << y0 << " + " << rows;
        const std::vector<uint8_t>& data = pages[size_t(z)].data;
        EXPECT_EQ(TiffVoxels(band), std::vector<uint8_t>(data.begin() + ptrdiff_t(y0 * line),
                                                         data.begin() + ptrdiff_t((y0 + rows) * line)))
            << z << ": " << y0 << " + " << rows;
    };
    for (int y = 0; y < 96; y += 16) expectBand(0, y, 16);
    for (int y = 80; y >= 0; y -= 16) expectBand(1, y, 16);
    for (int y = 0; y < 96; y += 32) {
        expectBand(0, y, 32);
        expectBand(1, y + 8, 8);
    }
    ExpectBandsOfThePlane(provider, 1, "one strip");
}

}  // namespace
