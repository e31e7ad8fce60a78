/*
 * Tests Nd2Reader without real ND2 files by installing a table of library functions that describe
 * and fill planes from a formula. FakeNd2 supplies the attributes, metadata and loop order as text
 * and numbers, and counts how often files are opened and closed and texts freed. The reader turns
 * a z and a frame into a sequence index, which the fake records and builds into the samples it
 * returns. The fake must exist before a file is opened and outlive the reader, whose closing call
 * goes through the table.
 */
#include "voxels/nd2reader.h"

#include <gtest/gtest.h>

#include <glm/vec2.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/nd2sdk.h"
#include "voxels/directorydescription.h"
#include "rastertestutil.h"
#include "support/testsupport.h"

namespace {

// A fake ND2 library: one file name opens; its planes hold Value(sequence index, x, y,
// component) in the attribute's sample size.
struct FakeNd2 {
    std::string path = "stack.nd2";
    std::string attributes = R"({"widthPx": 12, "heightPx": 8, "bitsPerComponentInMemory": 16, "componentCount": 1})";
    std::string metadata = R"({"channels": [{"volume": {"axesCalibration": [0.25, 0.5, 2.0]}}]})";
    // Outermost loop first: with 5 times around 20 planes, frame t and plane z have the index 20t
    // + z.
    std::vector<std::pair<std::string, unsigned>> coordinates = {{"TimeLoop", 5}, {"ZStackLoop", 20}};
    // Sequence indices in the order the reader asked for them, which shows planes it skipped as
    // well as those it read.
    std::vector<unsigned> requested;
    int opened = 0, closed = 0, freed = 0;

    // Sequence 43, x 6, y 4 gives 43000 + 6 + 80 = 43086. Values can exceed the sample size, so
    // tests cast the expected value to the sample type, which keeps the low bits as the stored
    // sample does.
    static uint32_t Value(unsigned sequence, int x, int y, int component) {
        return sequence * 1000u + static_cast<uint32_t>(x + 20 * y + 7 * component);
    }

    // The table entries are plain function pointers and cannot carry an object, so they find the
    // fake here. Only one FakeNd2 may therefore exist at a time. The reference lets the
    // constructor and destructor assign it.
    static FakeNd2*& Current() {
        static FakeNd2* s_current = nullptr;
        return s_current;
    }
    static LIMSTR Copy(const std::string& text) {
        // An empty text becomes a null pointer, which is how a test makes the library deliver no
        // description at all.
        if (text.empty()) return nullptr;
        // Allocated with malloc to match the free() in the table; the caller has to hand the text
        // back through that entry.
        LIMSTR copy = static_cast<LIMSTR>(malloc(text.size() + 1));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }

    // The entries are matched to the members of Nd2Library by position, so their order must follow
    // its declaration.
    static constexpr Nd2Library k_table = {
        [](LIMCSTR path) -> LIMFILEHANDLE {
            if (Current()->path != path) return 0;
            ++Current()->opened;
            return 42;
        },
        [](LIMFILEHANDLE) { ++Current()->closed; },
        [](LIMFILEHANDLE) -> LIMSTR { return Copy(Current()->attributes); },
        [](LIMFILEHANDLE) -> LIMSTR { return Copy(Current()->metadata); },
        [](LIMSTR text) {
            ++Current()->freed;
            free(text);
        },
        [](LIMFILEHANDLE) -> LIMUINT { return static_cast<LIMUINT>(Current()->coordinates.size()); },
        [](LIMFILEHANDLE, LIMUINT i, LIMSTR name, LIMSIZE size) -> LIMUINT {
            std::snprintf(name, size, "%s", Current()->coordinates[i].first.c_str());
            return Current()->coordinates[i].second;
        },
        [](LIMFILEHANDLE, LIMUINT sequence, LIMPICTURE* picture) -> LIMRESULT {
            Current()->requested.push_back(sequence);
            // Rounds up to whole bytes, so 12 bits take (12 + 7) / 8 = 2.
            const unsigned bytes = (picture->uiBitsPerComp + 7) / 8;
            auto* data = static_cast<unsigned char*>(picture->pImageData);
            for (unsigned y = 0; y < picture->uiHeight; ++y)
                for (unsigned x = 0; x < picture->uiWidth; ++x)
                    for (unsigned c = 0; c < picture->uiComponents; ++c) {
                        const uint32_t v = Value(sequence, static_cast<int>(x), static_cast<int>(y), static_cast<int>(c));
                        // Rows are uiWidthBytes apart, which may include padding, while pixels
                        // within a row are packed. Only the first `bytes` bytes of the value are
                        // stored, its low part on a little-endian machine.
                        std::memcpy(data + y * picture->uiWidthBytes + (x * picture->uiComponents + c) * bytes, &v, bytes);
                    }
            return LIM_OK;
        },
    };

    FakeNd2() {
        // Set before the table is installed, because its entries use this pointer without checking
        // it.
        Current() = this;
        m_previous = SetNd2Library(&k_table);
    }
    ~FakeNd2() {
        // The previous library goes back first, so no call can reach the fake's entries once the
        // pointer is null.
        SetNd2Library(m_previous);
        Current() = nullptr;
    }

private:
    const Nd2Library* m_previous = nullptr;
};

TEST(Nd2ReaderTest, StandInOpensNothingAndSaysSo) {
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "a.nd2", std::string(256, 'x'));
    QvTest::LogRecorder log;
    // No FakeNd2 exists here, so the reader works with the library that is installed by default.
    Nd2Reader reader;
    EXPECT_FALSE(reader.IsOpen());
    (void)reader.OpenFile((dir / "a.nd2").string());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(log.Contains("The ND2 library could not open"));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
    log.Clear();
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {4, 4, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("without an open file"));
}

TEST(Nd2ReaderTest, PictureRowsAreAlignedAndReleased) {
    LIMPICTURE picture;
    // A row of 5 pixels with 3 components of 2 bytes is 30 bytes and is padded to 32; the return
    // value is the size of all 3 rows.
    EXPECT_EQ(Lim_InitPicture(&picture, 5, 3, 16, 3), 32u * 3u);
    EXPECT_EQ(picture.uiWidthBytes, 32u);
    ASSERT_NE(picture.pImageData, nullptr);
    Lim_DestroyPicture(&picture);
    EXPECT_EQ(picture.pImageData, nullptr);
    // These dimensions ask for 2^20 x 2^20 x 16 bytes, or 2^44. A return of 0 means that no
    // picture was made.
    EXPECT_EQ(Lim_InitPicture(&picture, 1u << 20, 1u << 20, 32, 4), 0u);  // refused, not allocated
}

TEST(Nd2ReaderTest, FakeLibraryDrivesTheReader) {
    FakeNd2 fake;
    {
        DataProvider provider = OpenNd2("stack.nd2").ValueOr({});
        auto* reader = static_cast<Nd2Reader*>(provider.GetReader().get());
        ASSERT_TRUE(reader->IsOpen());
        // The two texts are the attributes and the metadata; a lower count would mean the reader
        // leaks one.
        EXPECT_EQ(fake.freed, 2);  // both texts handed back
        EXPECT_EQ(provider.GetSize(), glm::ivec3(12, 8, 20));
        EXPECT_EQ(provider.GetFrameCount(), 5);
        EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.25f, 0.5f, 2.0f));
        EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
        EXPECT_EQ(provider.GetChannelsCount(), 1);
        EXPECT_FALSE(provider.HasSupportOfArbitraryReads());
        EXPECT_TRUE(reader->IsTimeFirst());

        // A quarter plane of planes 3 and 4 of frame 2: sequence indices z + 20t.
        const Raster box = provider.ReadBlock({6, 4, 3}, {6, 4, 2}, 2);
        ASSERT_EQ(box.GetDataType(), Raster::R16);
        // Frame 2 starts at 2 x 20 = 40, so planes 3 and 4 are 43 and 44. Nothing else is fetched,
        // although the box covers a quarter of each plane.
        EXPECT_EQ(fake.requested, (std::vector<unsigned>{43, 44}));
        for (int s = 0; s < 2; ++s)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x)
                    ASSERT_EQ(QvTest::Sample<uint16_t>(box, x, y, s), uint16_t(FakeNd2::Value(43 + s, 6 + x, 4 + y, 0)));
        // Beyond the plane and beyond the stack stays zero.
        fake.requested.clear();
        const Raster edge = provider.ReadBlock({10, 0, 19}, {4, 2, 2}, 0);
        // Plane 20 does not exist in this frame. Its index would be 20, the first plane of frame
        // 1, so asking for it would return data from another time.
        EXPECT_EQ(fake.requested, std::vector<unsigned>{19});
        EXPECT_EQ(QvTest::Sample<uint16_t>(edge, 1, 1, 0), uint16_t(FakeNd2::Value(19, 11, 1, 0)));
        // Column 2 of the box is x = 12, one past the plane's width.
        EXPECT_EQ(QvTest::Sample<uint16_t>(edge, 2, 1, 0), 0);
        EXPECT_EQ(QvTest::Sample<uint16_t>(edge, 1, 1, 1), 0);
    }
    // Checked after the inner scope, since the file is closed when the provider and its reader go
    // away.
    EXPECT_EQ(fake.closed, 1);
}

TEST(Nd2ReaderTest, LoopOrderGivesTheSequenceIndex) {
    struct Case {
        std::vector<std::pair<std::string, unsigned>> coordinates;
        glm::ivec2 zAndFrames;
        bool timeFirst;
        int z, frame;
        unsigned sequence;
    };
    // For z 7 and frame 3, time outside gives 3 x 20 + 7 = 67 and z outside gives 7 x 5 + 3 = 38.
    // A loop that is not listed counts as 1, and time is taken as first unless both loops are
    // present with z outside. The XYPosLoop adds neither planes nor frames.
    const std::vector<Case> cases = {
        {{{"TimeLoop", 5}, {"ZStackLoop", 20}}, {20, 5}, true, 7, 3, 67},
        {{{"ZStackLoop", 20}, {"TimeLoop", 5}}, {20, 5}, false, 7, 3, 38},
        {{{"ZStackLoop", 30}}, {30, 1}, true, 9, 0, 9},
        {{{"TimeLoop", 12}}, {1, 12}, true, 0, 11, 11},
        {{{"XYPosLoop", 4}, {"TimeLoop", 3}}, {1, 3}, true, 0, 2, 2},
    };
    for (const Case& c : cases) {
        FakeNd2 fake;
        fake.coordinates = c.coordinates;
        // Declared after the fake, so it is destroyed first and can still close its file through
        // the fake's table.
        Nd2Reader reader;
        (void)reader.OpenFile("stack.nd2");
        EXPECT_EQ(reader.GetSize().z, c.zAndFrames.x);
        EXPECT_EQ(reader.GetFrameCount(), c.zAndFrames.y);
        EXPECT_EQ(reader.IsTimeFirst(), c.timeFirst);
        EXPECT_EQ(reader.SequenceIndex(c.z, c.frame), c.sequence);
    }
}

TEST(Nd2ReaderTest, SampleFormats) {
    struct Case {
        int bits, components;
        ProjectIO::DataType type;
        Raster::DataType raster;
    };
    // 12-bit samples arrive in two bytes and read as UINT16, while 32 bits are taken as FLOAT.
    // Five components fit no raster format here, so a single channel is delivered.
    for (const Case& c : {Case{8, 1, ProjectIO::UINT8, Raster::R8}, Case{12, 1, ProjectIO::UINT16, Raster::R16},
                          Case{16, 3, ProjectIO::UINT16, Raster::RGB16}, Case{32, 1, ProjectIO::FLOAT, Raster::RF},
                          Case{8, 5, ProjectIO::UINT8, Raster::R8}}) {
        FakeNd2 fake;
        fake.attributes = R"({"widthPx": 6, "heightPx": 4, "bitsPerComponentInMemory": )" + std::to_string(c.bits) +
                          R"(, "componentCount": )" + std::to_string(c.components) + "}";
        // The library now returns null for the metadata, and the voxel size falls back to 1.
        fake.metadata.clear();
        DataProvider provider = OpenNd2("stack.nd2").ValueOr({});
        EXPECT_EQ(provider.GetDataType(), c.type) << c.bits;
        EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(1.0f));
        const Raster plane = provider.ReadBlock({0, 0, 0}, {6, 4, 1}, 0);
        ASSERT_EQ(plane.GetDataType(), c.raster) << c.bits << "/" << c.components;
        if (c.raster == Raster::RGB16) {
            EXPECT_EQ(QvTest::Sample<uint16_t>(plane, 2, 1, 0, 2), uint16_t(FakeNd2::Value(0, 2, 1, 2)));
        }
        if (c.components == 5) {  // one channel delivered: the first component of each pixel
            // Pixel (3, 2) must give 3 + 40 = 43. The reader has to step over five components per
            // pixel, or it would pick up a sample of another pixel.
            EXPECT_EQ(QvTest::Sample<uint8_t>(plane, 3, 2, 0), uint8_t(FakeNd2::Value(0, 3, 2, 0)));
        }
    }
}

// The folder probe takes a file for ND2 when the library opens it, also where its planes are
// too large to read (the reader then refuses it naming why), and not when the library does not.
TEST(Nd2ReaderTest, TheProbeTakesWhatTheLibraryOpens) {
    QvTest::ScratchDir dir;
    const std::string file = (dir / "stack.nd2").string();
    QvTest::WriteFileBytes(file, std::string(64, 'x'));
    const struct {
        const char* name;
        // The one path the fake accepts. In the last case it differs from the probed file, so the
        // library refuses although the file is on disk.
        std::string opens;
        std::string attributes;  // empty: the fake's own
        DirectoryDescription::FileType type;
    } cases[] = {
        {"read", file, "", DirectoryDescription::ND2},
        {"planes too large", file, R"({"widthPx": 2000000, "heightPx": 8, "bitsPerComponentInMemory": 16})",
         DirectoryDescription::ND2},
        {"refused by the library", "other.nd2", "", DirectoryDescription::Invalid},
    };
    for (const auto& c : cases) {
        FakeNd2 fake;
        fake.path = c.opens;
        // The second case announces a width of 2,000,000. Opening the handle still succeeds, and
        // that alone decides the file type.
        if (!c.attributes.empty()) fake.attributes = c.attributes;
        QvTest::LogRecorder log;
        DirectoryDescription description;
        description.InspectByReferenceFile(file);
        EXPECT_EQ(description.GetFileType(), c.type) << c.name;
    }
}

TEST(Nd2ReaderTest, DamagedDescriptionsReadAsZeros) {
    FakeNd2 fake;
    fake.attributes = "{not json";
    fake.metadata = R"({"channels": []})";
    QvTest::LogRecorder log;
    DataProvider provider = OpenNd2("stack.nd2").ValueOr({});
    // Width and height come from the unreadable attributes and are 0, but the 20 planes come from
    // the loop coordinates and survive.
    EXPECT_EQ(provider.GetSize(), glm::ivec3(0, 0, 20));
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(1.0f));
    const Raster r = provider.ReadBlock({0, 0, 0}, {4, 4, 1}, 0);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(QvTest::Sample<uint16_t>(r, 1, 1, 0), 0);
    // The zeros are the untouched raster: with an empty plane size the reader never asks the
    // library for a picture.
    EXPECT_TRUE(fake.requested.empty());
}

}  // namespace
