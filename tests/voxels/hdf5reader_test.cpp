/*
 * Checks HDF5Reader, mostly through the DataProvider that OpenHDF5 returns, on Imaris-layout files
 * written to a scratch directory. A test typically fills in an ImarisFixture, stores it with
 * Write, opens the path and compares metadata, or compares voxels through BoxMatches, which
 * recomputes them from ImarisFixture::Value. Two tests bring in h5dump and h5py as independent
 * judges of the format and are skipped where those are not installed. The damage tests check both
 * what is still returned and which message is logged.
 */
#include "voxels/hdf5reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "imarisfixture.h"
#include "rastertestutil.h"
#include "support/testsupport.h"

namespace {

using QvTest::ImarisFixture;

// Fixtures written to the same directory need different names if their files are to coexist; the
// tests that loop over cases number them for this.
std::string Write(const QvTest::ScratchDir& dir, const ImarisFixture& fixture, const std::string& name = "a.ims") {
    const std::string path = (dir / name).string();
    fixture.Write(path);
    return path;
}

// True when every voxel of the one-channel box equals the fixture's value, or 0 outside
// the stored data (`stored`: the data set's size at that level).
template <typename T>
::testing::AssertionResult BoxMatches(const Raster& box, glm::ivec3 offset, int level, int frame, int channel,
                                      glm::ivec3 stored, int channels = 1, int slot = 0) {
    // A raster without voxels would run the loops zero times and count as a match, so validity is
    // checked first.
    if (!box.Valid()) return ::testing::AssertionFailure() << "invalid raster";
    const glm::ivec3 size = box.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                // From here on p is in the coordinates of the data set at this level, while x, y,
                // z stay relative to the box.
                const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                // With offset.x = -2, the columns x = 0 and 1 lie at p.x = -2 and -1 and must be
                // 0; so must any column with p.x at or past stored.x.
                const bool inside = p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < stored.x && p.y < stored.y && p.z < stored.z;
                const T expected = inside ? static_cast<T>(ImarisFixture::Value(level, frame, channel, p.x, p.y, p.z)) : T(0);
                // The channel picks the expected value in the file, the slot picks the component
                // of the raster. They differ when a selection is active: with only channel 2
                // included, its samples sit in slot 0.
                const T actual = QvTest::Sample<T>(box, x, y, z, slot);
                if (actual != expected)
                    return ::testing::AssertionFailure() << "voxel (" << p.x << ", " << p.y << ", " << p.z << ") level "
                                                         << level << " frame " << frame << " channel " << channel << ": "
                                                         << actual << " != " << expected;
            }
    (void)channels;
    return ::testing::AssertionSuccess();
}

TEST(HDF5ReaderTest, OpensTheImarisLayout) {
    QvTest::ScratchDir dir;
    ImarisFixture fixture;
    fixture.channelNames = {"DAPI", "GFP"};
    fixture.extMin = {0.0f, 0.0f, -5.0f};
    fixture.extMax = {20.0f, 15.0f, 25.0f};
    // A failed open turns into an empty provider here, so the validity check below has to come
    // before any use of the reader.
    DataProvider provider = OpenHDF5(Write(dir, fixture)).ValueOr({});
    ASSERT_TRUE(provider.Valid());
    HDF5Reader* reader = provider.GetNativeHDF5Reader();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->IsOpen());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(40, 30, 20));
    EXPECT_EQ(provider.GetFrameCount(), 2);
    EXPECT_EQ(provider.GetResolutionLayersCount(), 3);
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(provider.GetChannelsCount(), 2);
    EXPECT_TRUE(provider.HasSupportOfArbitraryReads());
    // Extent divided by voxel count on each axis: 20 / 40, 15 / 30 and (25 + 5) / 20.
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 1.5f));
    // The micro sign is the single byte 0xB5, not its two-byte UTF-8 form.
    EXPECT_EQ(reader->GetUnits(), "\xB5m");
    // The names from the file get a prefix that counts from 1.
    EXPECT_EQ(provider.GetChannelNames(), (std::vector<std::string>{"Channel 1: DAPI", "Channel 2: GFP"}));
    EXPECT_NEAR(reader->GetDataRangeUsage(), 127 * 0.003921569f, 1e-6);
}

TEST(HDF5ReaderTest, GeometryComesFromTheTextAttributes) {
    QvTest::ScratchDir dir;
    ImarisFixture fixture;
    fixture.levels = 1;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.unit = "nm";
    fixture.extMin = {0.0f, 0.0f, -5.0f};
    fixture.extMax = {8.0f, 6.0f, 25.0f};
    // The texts with the white space around numbers that the integer reading skips.
    fixture.size = {16, 12, 60};
    fixture.imageAttributes = {{"X", "16"}, {"Y", " 12"}, {"Z", "60 "}};
    fixture.spots = {{{1.0f, 2.0f, 3.0f, 0.5f}}};
    DataProvider provider = OpenHDF5(Write(dir, fixture)).ValueOr({});
    HDF5Reader* reader = provider.GetNativeHDF5Reader();
    EXPECT_EQ(provider.GetSize(), glm::ivec3(16, 12, 60));
    // The extents 8, 6 and 30 over 16, 12 and 60 voxels all give 0.5, so a count misread because
    // of its white space would show here as well as in the size.
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.5f));
    EXPECT_EQ(reader->GetUnits(), "nm");
    const auto counts = reader->GetCounts();
    ASSERT_EQ(counts.size(), 1u);
    ASSERT_EQ(counts[0].size(), 1u);
    // Only z moves, since the other two minima are 0: 3 - (-5) = 8. The radius of the spot is not
    // part of the result.
    EXPECT_EQ(counts[0][0], glm::vec3(1.0f, 2.0f, 8.0f));  // shifted by -ExtMin
}

TEST(HDF5ReaderTest, LevelCountIsConsecutiveAndCapped) {
    QvTest::ScratchDir dir;
    // Pairs of levels written and levels reported: ten levels in the file come back as 8, smaller
    // counts unchanged.
    for (const auto& [levels, expected] : std::vector<std::pair<int, int>>{{5, 5}, {10, 8}, {1, 1}}) {
        ImarisFixture fixture;
        fixture.size = {8, 8, 8};
        fixture.levels = levels;
        fixture.frames = 1;
        fixture.channels = 1;
        fixture.chunk = 0;
        DataProvider provider = OpenHDF5(Write(dir, fixture, "l" + std::to_string(levels) + ".ims")).ValueOr({});
        EXPECT_EQ(provider.GetResolutionLayersCount(), expected) << levels;
    }
}

// Every level, frame and channel, read as boxes that cross the data set's edges, from 8
// threads at once on one shared reader.
TEST(HDF5ReaderTest, EightThreadsReadEveryLevel) {
    QvTest::ScratchDir dir;
    ImarisFixture fixture;
    // Odd sizes do not halve evenly, so the rounding of the level sizes matters.
    fixture.size = {37, 29, 21};
    fixture.levels = 4;
    fixture.frames = 3;
    fixture.channels = 3;
    // The data sets are made larger than the image size. The padding holds fixture values too, and
    // reads that reach into it must return them rather than zeros.
    fixture.padding = 3;
    fixture.chunk = 8;
    DataProvider provider = OpenHDF5(Write(dir, fixture)).ValueOr({});
    ASSERT_EQ(provider.GetResolutionLayersCount(), 4);
    IReaderPtr reader = provider.GetReader();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 6; ++round) {
                // The 8 threads times 6 rounds reach all 12 pairs of level and frame, with
                // neighbouring threads on different levels at the same round. Thread 5 in round 2
                // reads level 7 % 4 = 3 and frame (2 + 2) % 3 = 1.
                const int level = (i + round) % 4, frame = (i / 2 + round) % 3;
                // The zero region begins after the padding, so the padding belongs to the stored
                // size.
                const glm::ivec3 stored = ImarisFixture::LevelSize(fixture.size, level) + glm::ivec3(fixture.padding);
                // The subtractions let some boxes start before the data: thread 0 in round 0
                // starts at (-2, -1, 0). Others run past the far edge: thread 7 in round 1 reads
                // level 0 from x = 34 to 44, where 40 columns are stored.
                const glm::ivec3 offset((i * 5 + round) % stored.x - 2, (i * 3) % stored.y - 1, round % stored.z);
                const glm::ivec3 size(11, 7, 5);
                // Each read wraps the reader in a provider of its own, so the reader is the object
                // under test for sharing, not the provider.
                DataProvider mine(reader);
                const Raster box = mine.ReadBlockAtResolution(offset, size, frame, level);
                // Three channels of 16 bits must arrive as RGB16. With any other type the slots
                // below could not be sampled as uint16_t, so the round is counted as failed and
                // left.
                if (box.GetDataType() != Raster::RGB16) {
                    ++failures;
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    const auto match = BoxMatches<uint16_t>(box, offset, level, frame, c, stored, 3, c);
                    if (!match) {
                        ADD_FAILURE() << match.message();
                        ++failures;
                    }
                }
            }
        });
    // The threads hold references to the locals of this test, so they must all end before the
    // counter is read and before those locals go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(HDF5ReaderTest, BoxesAgreeWithH5dump) {
    // A nonzero exit status covers a missing program too, since the shell reports that as a
    // failure.
    if (std::system("h5dump --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "h5dump is not installed";
    QvTest::ScratchDir dir;
    ImarisFixture fixture;
    // Four-byte little-endian samples make the dump easy to compare: one voxel is exactly one
    // uint32_t.
    fixture.sampleType = H5T_STD_U32LE;
    const std::string path = Write(dir, fixture);
    const std::string dump = (dir / "box.bin").string();
    struct Box {
        int level, frame, channel;
        glm::ivec3 offset, size;
    };
    for (const Box& b : {Box{0, 1, 1, {3, 4, 5}, {9, 6, 4}}, Box{1, 0, 0, {0, 0, 0}, {20, 15, 10}},
                         Box{2, 1, 0, {2, 1, 1}, {5, 6, 3}}}) {
        const std::string dataSet = "/DataSet/ResolutionLevel " + std::to_string(b.level) + "/TimePoint " +
                                    std::to_string(b.frame) + "/Channel " + std::to_string(b.channel) + "/Data";
        // h5dump takes start and count in storage order, slowest axis first, so the vectors are
        // written as z, y, x. The first box, offset (3, 4, 5) and size (9, 6, 4), becomes -s
        // '5,4,3' -c '4,6,9'. The -b LE option writes raw samples instead of text.
        const std::string command = "h5dump -d '" + dataSet + "' -s '" + std::to_string(b.offset.z) + "," +
                                    std::to_string(b.offset.y) + "," + std::to_string(b.offset.x) + "' -c '" +
                                    std::to_string(b.size.z) + "," + std::to_string(b.size.y) + "," +
                                    std::to_string(b.size.x) + "' -b LE -o '" + dump + "' '" + path + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string bytes = QvTest::ReadFileBytes(dump);
        // The first box must give 4 * 9 * 6 * 4 = 864 bytes. The check also keeps the copies below
        // inside the buffer.
        ASSERT_EQ(bytes.size(), 4u * b.size.x * b.size.y * b.size.z);
        HDF5Reader reader;
        ASSERT_TRUE(reader.OpenFile(path).IsOk());
        // Note the order of the last three arguments: frame, channel, level.
        const Raster box = reader.ReadBlockOfChannel(b.offset, b.size, b.frame, b.channel, b.level);
        ASSERT_EQ(box.GetDataType(), Raster::R32);
        size_t i = 0;
        // The dump runs with x fastest, then y, then z. The loops must nest in this order because
        // i simply advances 4 bytes per voxel.
        for (int z = 0; z < b.size.z; ++z)
            for (int y = 0; y < b.size.y; ++y)
                for (int x = 0; x < b.size.x; ++x, i += 4) {
                    uint32_t expected;
                    std::memcpy(&expected, bytes.data() + i, 4);
                    ASSERT_EQ(QvTest::Sample<uint32_t>(box, x, y, z), expected) << x << "," << y << "," << z;
                }
    }
}

// A file written by another writer (h5py), with the attribute forms it writes: Imaris
// character arrays, variable-length strings and fixed-length string scalars.
TEST(HDF5ReaderTest, ReadsWhatH5pyWrites) {
    // The probe names the same interpreter as the run below, because another python3 on the path
    // might have different modules.
    if (std::system("/usr/bin/python3 -c 'import h5py' >/dev/null 2>&1") != 0) GTEST_SKIP() << "h5py is not installed";
    QvTest::ScratchDir dir;
    // The data formula in the script has to stay equal to ImarisFixture::Value, since BoxMatches
    // judges the result by it. Shapes are in z, y, x order, so (10, 18, 24) is an image 24 wide,
    // 18 high and 10 deep.
    const std::string script = R"(
import sys, numpy as np, h5py
with h5py.File(sys.argv[1], 'w') as f:
    size = (10, 18, 24)
    for l in range(2):
        shape = tuple((s + (1 << l) - 1) >> l for s in size)
        z, y, x = np.indices(shape)
        for t in range(2):
            for c in range(2):
                g = f.create_group('DataSet/ResolutionLevel %d/TimePoint %d/Channel %d' % (l, t, c))
                g.create_dataset('Data', data=(x + 3 * y + 7 * z + 11 * c + 13 * t + 17 * l).astype('uint16'),
                                 chunks=(4, 8, 8), compression='gzip')
    image = f.create_group('DataSetInfo/Image')
    image.attrs['X'] = np.frombuffer(b'24', dtype='S1')
    image.attrs['Y'] = '18'
    image.attrs['Z'] = np.bytes_(b'10')
    image.attrs['Unit'] = 'um'
    for i, v in enumerate(('0', '0', '-2')):
        image.attrs['ExtMin%d' % i] = np.frombuffer(v.encode(), dtype='S1')
    for i, v in enumerate(('12', '9', '18')):
        image.attrs['ExtMax%d' % i] = np.frombuffer(v.encode(), dtype='S1')
    f.create_group('DataSetInfo/TimeInfo').attrs['FileTimePoints'] = np.frombuffer(b'2', dtype='S1')
    f.create_group('DataSetInfo/Channel 0').attrs['Name'] = 'GFP'
    f.create_group('DataSetInfo/Channel 1').attrs['Name'] = np.frombuffer(b'RFP', dtype='S1')
)";
    QvTest::WriteFileBytes(dir / "write.py", script);
    const std::string path = (dir / "h5py.ims").string();
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir / "write.py").string() + "' '" + path + "'").c_str()), 0);
    DataProvider provider = OpenHDF5(path).ValueOr({});
    EXPECT_EQ(provider.GetSize(), glm::ivec3(24, 18, 10));
    EXPECT_EQ(provider.GetFrameCount(), 2);
    EXPECT_EQ(provider.GetResolutionLayersCount(), 2);
    // 12 / 24, 9 / 18 and (18 + 2) / 10; the last one needs the negative ExtMin2 to be read
    // correctly.
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f));
    // The file says 'um'; the reader turns it into the micro sign form.
    EXPECT_EQ(provider.GetNativeHDF5Reader()->GetUnits(), "\xB5m");
    EXPECT_EQ(provider.GetChannelNames(), (std::vector<std::string>{"Channel 1: GFP", "Channel 2: RFP"}));
    for (int level = 0; level < 2; ++level) {
        const glm::ivec3 stored = ImarisFixture::LevelSize({24, 18, 10}, level);
        // On level 1 only 12 x 9 x 5 voxels are stored, so this box, with y from 3 to 10, also
        // checks that rows 9 and 10 are filled with zeros.
        const Raster box = provider.ReadBlockAtResolution({2, 3, 1}, {9, 8, 4}, 1, level);
        ASSERT_EQ(box.GetDataType(), Raster::RG16);
        for (int c = 0; c < 2; ++c) EXPECT_TRUE(BoxMatches<uint16_t>(box, {2, 3, 1}, level, 1, c, stored, 2, c));
    }
}

TEST(HDF5ReaderTest, SampleTypes) {
    QvTest::ScratchDir dir;
    const std::vector<std::pair<hid_t, ProjectIO::DataType>> cases = {
        {H5T_STD_U8LE, ProjectIO::UINT8}, {H5T_STD_U32LE, ProjectIO::UINT32}, {H5T_IEEE_F32LE, ProjectIO::FLOAT}};
    int n = 0;
    for (const auto& [type, expected] : cases) {
        ImarisFixture fixture;
        fixture.size = {6, 5, 4};
        fixture.levels = 1;
        fixture.frames = 1;
        fixture.channels = 1;
        fixture.sampleType = type;
        DataProvider provider = OpenHDF5(Write(dir, fixture, "t" + std::to_string(n++) + ".ims")).ValueOr({});
        EXPECT_EQ(provider.GetDataType(), expected);
        const Raster box = provider.ReadBlock({1, 1, 1}, {4, 3, 2}, 0);
        // The sample type of the comparison must follow the data type of the file, because
        // BoxMatches reads raw samples without converting them.
        if (expected == ProjectIO::UINT8) {
            EXPECT_TRUE(BoxMatches<uint8_t>(box, {1, 1, 1}, 0, 0, 0, fixture.size));
        } else if (expected == ProjectIO::UINT32) {
            EXPECT_TRUE(BoxMatches<uint32_t>(box, {1, 1, 1}, 0, 0, 0, fixture.size));
        } else {
            EXPECT_EQ(box.GetDataType(), Raster::RF);
            // Box voxel (2, 1, 1) plus the offset (1, 1, 1) is voxel (3, 2, 2) of the file.
            EXPECT_EQ(QvTest::Sample<float>(box, 2, 1, 1), float(ImarisFixture::Value(0, 0, 0, 3, 2, 2)));
        }
    }
}

TEST(HDF5ReaderTest, ChannelsAreCappedAndSelectable) {
    QvTest::ScratchDir dir;
    ImarisFixture fixture;
    fixture.size = {8, 6, 4};
    fixture.levels = 1;
    fixture.frames = 3;
    fixture.channels = 5;
    fixture.channelNames = {"a", "b", "c", "d", "e"};
    DataProvider provider = OpenHDF5(Write(dir, fixture)).ValueOr({});
    // Five channels are stored but four are offered, as many as an RGBA raster can hold; channel
    // "e" is left out.
    EXPECT_EQ(provider.GetChannelsCount(), 4);
    const Raster all = provider.ReadBlock({0, 0, 0}, {8, 6, 4}, 1);
    ASSERT_EQ(all.GetDataType(), Raster::RGBA16);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(BoxMatches<uint16_t>(all, {0, 0, 0}, 0, 1, c, fixture.size, 4, c));

    // The index counts from 0 in the file, so 2 is channel "c". The name checked below shows that
    // the "Channel n" prefix counts within the selection instead.
    provider.SetIncludedChannels({2});
    EXPECT_EQ(provider.GetChannelsCount(), 1);
    const Raster two = provider.ReadBlock({1, 0, 0}, {5, 6, 4}, 2);
    ASSERT_EQ(two.GetDataType(), Raster::R16);
    // The expected values come from channel 2 of the file, but the default slot 0 is sampled, as
    // the raster has just one component.
    EXPECT_TRUE(BoxMatches<uint16_t>(two, {1, 0, 0}, 0, 2, 2, fixture.size));
    EXPECT_EQ(provider.GetChannelNames(), std::vector<std::string>{"Channel 1: c"});

    // A frame past the end reads as zeros.
    const Raster past = provider.ReadBlock({0, 0, 0}, {4, 4, 4}, 3);
    ASSERT_TRUE(past.Valid());
    // Frames 0 to 2 exist. This voxel is nonzero in every stored frame, because its position alone
    // adds 1 + 3 + 7, so a 0 cannot come from a neighbouring frame.
    EXPECT_EQ(QvTest::Sample<uint16_t>(past, 1, 1, 1), 0);

    // An empty list lifts the selection and brings back the first four channels; it does not mean
    // no channels.
    provider.SetIncludedChannels({});
    EXPECT_EQ(provider.GetChannelsCount(), 4);
}

TEST(HDF5ReaderTest, FilamentsJoinOneGraphWithUniqueIds) {
    QvTest::ScratchDir dir;
    ImarisFixture fixture;
    fixture.levels = 1;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.extMin = {-1.0f, 0.0f, 0.0f};
    // Each filament numbers its vertices from 0. The empty one in the middle must neither add
    // vertices nor upset the numbering of the next.
    fixture.filaments = {{{{0, 0, 0, 1, 9}, {1, 0, 0, 2, 9}, {2, 0, 0, 3, 9}}, {{0, 1}, {1, 2}}, true},
                         {{}, {}, false},
                         {{{5, 5, 5, 4, 9}, {6, 5, 5, 5, 9}}, {{0, 1}}, true}};
    fixture.spots = {{{0, 0, 0, 1}, {1, 1, 1, 1}}, {}};
    DataProvider provider = OpenHDF5(Write(dir, fixture)).ValueOr({});
    HDF5Reader* reader = provider.GetNativeHDF5Reader();
    const SWCP::Graph graph = reader->GetSWCGraph();
    ASSERT_EQ(graph.vertices.size(), 5u);
    // An id is the position in the joined list: the first filament takes 0 to 2, so the third
    // starts at 3.
    EXPECT_EQ(graph.vertices[3].id, 3);
    EXPECT_DOUBLE_EQ(graph.vertices[3].x, 6.0);  // 5 + 1 from ExtMin0 = -1
    EXPECT_FLOAT_EQ(graph.vertices[4].radius, 5.0f);
    ASSERT_EQ(graph.edges.size(), 3u);
    // The segment {0, 1} of the third filament is shifted by the 3 vertices before it and becomes
    // 3 to 4.
    EXPECT_EQ(graph.edges[2].idParent, 3);
    EXPECT_EQ(graph.edges[2].idChild, 4);
    EXPECT_TRUE(graph.rootIDs.empty());
    const auto counts = reader->GetCounts();
    // A spot group without spots keeps its place as an empty list, so indices still match the
    // groups of the file.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].size(), 2u);
    EXPECT_TRUE(counts[1].empty());
}

// Damaged scene groups: what cannot be read is left out with its path in the log, the rest
// is still read, and nothing joins vertices of another filament.
TEST(HDF5ReaderTest, DamagedSceneGroupsAreLeftOutClearly) {
    // Writes a table of two rows of `columns` floats named `name` in `group`.
    auto table = [](hid_t file, const char* group, const char* name, hsize_t columns) {
        hid_t parent = H5Gopen2(file, group, H5P_DEFAULT);
        const hsize_t dims[2] = {2, columns};
        const std::vector<float> values(2 * columns, 1.0f);
        hid_t space = H5Screate_simple(2, dims, nullptr);
        hid_t set = H5Dcreate2(parent, name, H5T_IEEE_F32LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        // All handles are closed here. HDF5 keeps a file open while objects in it are open, and
        // the caller closes the file and opens it again for reading.
        H5Dclose(set);
        H5Sclose(space);
        H5Gclose(parent);
    };
    struct Case {
        const char* name;
        std::function<void(hid_t file)> damage;
        // The results expected after the damage: spot groups returned, spots in the first group,
        // and vertices and segments of the joined graph.
        size_t countGroups, firstGroupSpots, vertices, edges;
        const char* message;
    };
    // The undamaged filaments hold 3 + 2 vertices and 2 + 1 usable segments, hence 5 and 3. Losing
    // the vertex table of the second filament takes its segment along and leaves 3 and 2. A spot
    // group without coordinates stays as an empty list, while a table in place of a group is not
    // counted at all.
    const std::vector<Case> cases = {
        {"segment past its group", nullptr, 2, 2, 5, 3, "Filaments0/Graphs: 1 segments name vertices outside its 3"},
        {"spots without coordinates",
         [](hid_t file) { H5Ldelete(file, "/Scene/Content/Points0/CoordsXYZR", H5P_DEFAULT); }, 2, 0, 5, 3,
         "/Scene/Content/Points0/CoordsXYZR is missing"},
        {"vertices of four columns",
         [&](hid_t file) {
             H5Ldelete(file, "/Scene/Content/Filaments1/Graphs/Vertices", H5P_DEFAULT);
             table(file, "/Scene/Content/Filaments1/Graphs", "Vertices", 4);
         },
         2, 2, 3, 2, "/Scene/Content/Filaments1/Graphs/Vertices is not a table of 5 columns"},
        {"a spot group that is a table",
         [&](hid_t file) {
             H5Ldelete(file, "/Scene/Content/Points1", H5P_DEFAULT);
             table(file, "/Scene/Content", "Points1", 4);
         },
         1, 2, 5, 3, "/Scene/Content/Points1 is not a group"},
    };
    QvTest::ScratchDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImarisFixture fixture;
        fixture.size = {6, 5, 4};
        fixture.levels = 1;
        fixture.frames = 1;
        fixture.channels = 1;
        // The first filament's last segment names vertex 3 of a group of 3 (0 to 2).
        fixture.filaments = {{{{0, 0, 0, 1, 9}, {1, 0, 0, 2, 9}, {2, 0, 0, 3, 9}}, {{0, 1}, {1, 2}, {2, 3}}, true},
                             {{{5, 5, 5, 4, 9}, {6, 5, 5, 5, 9}}, {{0, 1}}, true}};
        fixture.spots = {{{0, 0, 0, 1}, {1, 1, 1, 1}}, {{2, 2, 2, 1}}};
        const std::string path = Write(dir, fixture, "s" + std::to_string(n++) + ".ims");
        // The first case has no damage function: the bad segment that the fixture itself writes is
        // its damage, and the other cases carry it too.
        if (c.damage) {
            hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
            ASSERT_GE(file, 0);
            c.damage(file);
            H5Fclose(file);
        }
        DataProvider provider = OpenHDF5(path).ValueOr({});
        HDF5Reader* reader = provider.GetNativeHDF5Reader();
        ASSERT_TRUE(reader && reader->IsOpen());
        // Recording starts after the open, so that the message is looked for in what the two scene
        // calls below report.
        QvTest::LogRecorder log;
        const auto counts = reader->GetCounts();
        const SWCP::Graph graph = reader->GetSWCGraph();
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // This must stop the test on a mismatch, because the next line indexes the first group.
        ASSERT_EQ(counts.size(), c.countGroups);
        EXPECT_EQ(counts[0].size(), c.firstGroupSpots);
        EXPECT_EQ(graph.vertices.size(), c.vertices);
        // The count is what catches a segment {2, 3} that was kept: with five joined vertices,
        // index 3 exists but belongs to the other filament, so the range checks below would accept
        // it.
        ASSERT_EQ(graph.edges.size(), c.edges);
        for (const SWCP::Edge& edge : graph.edges) {
            EXPECT_LT(edge.idParent, static_cast<int64_t>(graph.vertices.size()));
            EXPECT_LT(edge.idChild, static_cast<int64_t>(graph.vertices.size()));
        }
    }
}

TEST(HDF5ReaderTest, DamagedLayoutsAreRefusedClearly) {
    struct Case {
        const char* name;
        // Paths the fixture leaves out of the file, followed by image attributes that replace its
        // own; the value "<absent>" stands for an attribute that is not written.
        std::vector<std::string> omit;
        std::map<std::string, std::string> attributes;
        const char* message;
    };
    // The messages must name the object or attribute and, for an unusable text, quote it.
    // 99999999999 is a number, but it does not fit a 32-bit int.
    const std::vector<Case> cases = {
        {"no DataSet", {"DataSet"}, {}, "\"DataSet\" is missing"},
        {"no DataSetInfo", {"DataSetInfo"}, {}, "\"DataSetInfo\" is missing"},
        {"no Image", {"DataSetInfo/Image"}, {}, "\"DataSetInfo/Image\" is missing"},
        {"no Data", {"Data"}, {}, "Channel 0/Data\" is missing"},
        {"X not a number", {}, {{"X", "abc"}}, "size attribute X (\"abc\") is not a positive number"},
        {"Y negative", {}, {{"Y", "-3"}}, "size attribute Y (\"-3\") is not a positive number"},
        {"Z out of range", {}, {{"Z", "99999999999"}}, "size attribute Z"},
        {"Z missing", {}, {{"Z", "<absent>"}}, "size attribute Z is missing"},
    };
    QvTest::ScratchDir dir;
    int n = 0;
    for (const Case& c : cases) {
        ImarisFixture fixture;
        fixture.size = {6, 5, 4};
        fixture.levels = 1;
        fixture.frames = 1;
        fixture.channels = 1;
        fixture.omit = c.omit;
        fixture.imageAttributes = c.attributes;
        const std::string path = Write(dir, fixture, "d" + std::to_string(n++) + ".ims");
        QvTest::LogRecorder log;
        // The reader is used directly rather than through OpenHDF5, so that its state after the
        // failed open can be examined.
        HDF5Reader reader;
        EXPECT_FALSE(reader.OpenFile(path).IsOk()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        EXPECT_FALSE(reader.IsOpen());
        // A refused file leaves nothing half set, not even the size, although some of the
        // attributes were readable.
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
        // Without this the search below would also look through the messages of the failed open.
        log.Clear();
        EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {2, 2, 2}, 0).Valid()) << c.name;
        EXPECT_TRUE(log.Contains("without an open file"));
    }
}

TEST(HDF5ReaderTest, LongAttributesAreReadWhole) {
    QvTest::ScratchDir dir;
    ImarisFixture fixture;
    fixture.size = {6, 5, 4};
    fixture.levels = 1;
    fixture.frames = 1;
    fixture.channels = 1;
    const std::string longName = std::string(1500, 'n') + "END";
    fixture.channelNames = {longName};
    // Cutting the text after 1024 characters would leave only spaces for X and lose its digit. The
    // unit is exactly 1024 long to test that boundary, and the END in the channel name shows
    // whether its tail arrived.
    fixture.imageAttributes = {{"X", std::string(1030, ' ') + "6"}, {"Unit", std::string(1024, 'u')}};
    DataProvider provider = OpenHDF5(Write(dir, fixture)).ValueOr({});
    EXPECT_EQ(provider.GetSize(), glm::ivec3(6, 5, 4));
    EXPECT_EQ(provider.GetChannelNames(), std::vector<std::string>{"Channel 1: " + longName});
    EXPECT_EQ(provider.GetNativeHDF5Reader()->GetUnits(), std::string(1024, 'u'));
}

TEST(HDF5ReaderTest, UnopenedReaderRefusesCalls) {
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "not.ims", "this is not an HDF5 file");
    QvTest::DialogScript dialogs;
    QvTest::LogRecorder log;
    // No open is attempted on this one: every getter must answer with a zero or empty value, and
    // the read with an invalid raster.
    HDF5Reader never;
    EXPECT_EQ(never.GetSize(), glm::ivec3(0));
    EXPECT_EQ(never.GetVoxelDimensions(), glm::vec3(0.0f));
    EXPECT_EQ(never.GetUnits(), "");
    EXPECT_FALSE(never.ReadBlock({0, 0, 0}, {1, 1, 1}, 0, 0).Valid());
    EXPECT_TRUE(never.GetChannelNames().empty());
    EXPECT_TRUE(never.GetCounts().empty());
    EXPECT_TRUE(never.GetSWCGraph().vertices.empty());
    EXPECT_EQ(never.GetDataRangeUsage(), 0.0f);

    // A file that is not HDF5 is bad input: refused with its reason, no assertion beside it.
    HDF5Reader reader;
    EXPECT_FALSE(reader.OpenFile((dir / "not.ims").string()).IsOk());
    EXPECT_TRUE(dialogs.Requests().empty());
    // The error holds the file name as well as the reason.
    EXPECT_NE(reader.GetLastError().find("not.ims: cannot be opened as an HDF5 file"), std::string::npos)
        << reader.GetLastError();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {1, 1, 1}, 0).Valid());
    // The reader remembers why the open failed and repeats it in the error of a later read, so the
    // cause is not lost to a caller that ignored the first result.
    EXPECT_NE(reader.GetLastError().find("read without an open file (it cannot be opened as an HDF5 file"),
              std::string::npos)
        << reader.GetLastError();
}

// The call is static, so neither a file nor a reader object is needed.
TEST(HDF5ReaderTest, TheLibraryBuildIsThreadSafe) {
    // Debian's serial build is made thread-safe; the reader still works without that guard
    // (one process-wide lock), but the figure is worth seeing when the package changes.
    EXPECT_TRUE(HDF5Reader::LibraryIsThreadSafe());
}

}  // namespace
