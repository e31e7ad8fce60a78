// Volume sources through the exports: reader exports dispatch on the object whatever class
// their name says, factories whose open failed and providers without a reader answer every
// export cleanly, filters keep their sources alive, series are described, and the type codes
// translate both ways.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bindings/readerexports.h"
#include "foundation/voxels/bossdbreader.h"
#include "foundation/voxels/czireader.h"
#include "foundation/voxels/dicomreader.h"
#include "foundation/voxels/emptyreader.h"
#include "foundation/voxels/hdf5reader.h"
#include "foundation/voxels/jpegreader.h"
#include "foundation/voxels/lifreader.h"
#include "foundation/voxels/nd2reader.h"
#include "foundation/voxels/olympushelpers/framemanager.h"
#include "foundation/voxels/pngreader.h"
#include "foundation/voxels/tiffreader.h"
#include "hostfixture.h"
#include "support/expectassertion.h"

namespace {

namespace fs = std::filesystem;

class ReaderExportsTest : public ExportHost {
protected:
    void SetUp() override {
        ExportHost::SetUp();
        m_folder = fs::path(testing::TempDir()) / ("readerexports_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        fs::remove_all(m_folder);
        ExportHost::TearDown();
    }

    // A 16-bit RGB plane whose voxel (x, y) holds v = x + 10 y + 100 z, 2 v and 3 v, as a
    // reader sees it: the writer puts the raster's last row at the top of the picture, the
    // readers read the top row as row 0.
    std::string WritePlane(const std::string& name, int width, int height, int z) {
        void* size = CSharp_new_ivec3(width, height, 1);
        void* raster = CSharp_Raster_ConstructEmpty__SWIG_0(7, size);
        CSharp_delete_ivec3(size);
        for (int y = 0; y < height; ++y) {
            auto* line = static_cast<uint16_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(raster, height - 1 - y, 0));
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) line[3 * x + c] = static_cast<uint16_t>((c + 1) * (x + 10 * y + 100 * z));
        }
        const std::string path = (m_folder / name).string();
        EXPECT_TRUE(CSharp_WriteTiffFile__SWIG_0(raster, 3, const_cast<char*>(path.c_str()), false));
        CSharp_delete_Raster(raster);
        return path;
    }
    static void* List(const std::vector<std::string>& items) {
        void* list = CSharp_new_StringList__SWIG_0();
        for (const auto& item : items) CSharp_StringList_Add(list, item.c_str());
        return list;
    }
    static std::vector<int> Take(void* vector) {
        if (!vector) return {};
        std::vector<int> v{CSharp_ivec3_x_get(vector), CSharp_ivec3_y_get(vector), CSharp_ivec3_z_get(vector)};
        CSharp_delete_ivec3(vector);
        return v;
    }
    static bool ReadsValid(void* provider, int x, int y, int z) {
        void* offset = CSharp_new_ivec3(0, 0, 0);
        void* size = CSharp_new_ivec3(x, y, z);
        void* raster = CSharp_DataProvider_ReadBlock(provider, offset, size, 0);
        const bool valid = raster && CSharp_Raster_Valid(raster);
        CSharp_delete_Raster(raster);
        CSharp_delete_ivec3(offset);
        CSharp_delete_ivec3(size);
        return valid;
    }

    fs::path m_folder;
};

// Every reader export of a provider that could not open its source (or of one without a
// reader) answers: size 0, no voxels, lists, counts; nothing crashes or throws.
void ExpectEveryExportAnswers(void* provider, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_NE(provider, nullptr);
    // One whole (empty) plane: stack readers refuse other boxes as arbitrary reads.
    void* box = CSharp_DataProvider_GetSize(provider);
    EXPECT_EQ(CSharp_ivec3_x_get(box) * CSharp_ivec3_y_get(box) * CSharp_ivec3_z_get(box), 0);
    CSharp_ivec3_z_set(box, 1);
    void* offset = CSharp_new_ivec3(0, 0, 0);
    for (void* block : {CSharp_DataProvider_ReadBlock(provider, offset, box, 0),
                        CSharp_DataProvider_ReadBlockAtResolution(provider, offset, box, 0, 1),
                        CSharp_IReader_ReadBlock__SWIG_1(provider, offset, box, 3, 2)}) {
        EXPECT_FALSE(block && CSharp_Raster_Valid(block));
        CSharp_delete_Raster(block);
    }
    CSharp_DataProvider_GetFrameCount(provider);
    CSharp_DataProvider_GetDataType(provider);
    CSharp_DataProvider_GetChannelsCount(provider);
    CSharp_DataProvider_HasSupportOfArbitraryReads(provider);
    CSharp_DataProvider_GetBytesPerVoxel(provider);
    CSharp_DataProvider_GetDataSizeForBlock(provider, box);
    CSharp_DataProvider_GetResolutionLayersCount(provider);
    CSharp_DataProvider_GetNativeHDF5Reader(provider);
    CSharp_delete_vec3(CSharp_DataProvider_GetVoxelDimensions(provider));
    CSharp_delete_vec3(CSharp_IReader_GetVoxelDimensions__SWIG_1(provider, "um"));
    CSharp_delete_StringList(CSharp_DataProvider_GetChannelNames(provider));
    void* included = CSharp_DataProvider_GetIncludedChannels(provider);
    CSharp_DataProvider_SetIncludedChannels(provider, included);
    CSharp_delete_IntList(included);
    CSharp_delete_IReaderPtr(CSharp_DataProvider_GetReader(provider));
    CSharp_delete_ivec3(offset);
    CSharp_delete_ivec3(box);
}

// A factory whose file does not exist, or is not of its format, still returns a provider;
// every export on it, and on a provider without a reader, answers cleanly.
TEST_F(ReaderExportsTest, FailedFactoriesAndEmptyProvidersAnswerCleanly) {
    const std::string missing = (m_folder / "missing.file").string();
    const std::string garbage = (m_folder / "garbage.bin").string();
    {
        std::FILE* f = std::fopen(garbage.c_str(), "wb");
        std::fputs("II*\0 this is not an image", f);
        std::fclose(f);
    }
    for (const std::string& path : {missing, garbage}) {
        void* list = List({path});
        const std::vector<std::pair<const char*, std::function<void*()>>> factories = {
            {"OpenTIFF", [&] { return CSharp_OpenTIFF(path.c_str()); }},
            {"OpenTIFFs", [&] { return CSharp_OpenTIFFs(list, false); }},
            {"OpenPNGs", [&] { return CSharp_OpenPNGs(list); }},
            {"OpenJPEGs", [&] { return CSharp_OpenJPEGs(list); }},
            {"OpenDICOMs", [&] { return CSharp_OpenDICOMs(list); }},
            {"OpenHDF5", [&] { return CSharp_OpenHDF5(path.c_str()); }},
            {"OpenLIF", [&] { return CSharp_OpenLIF(path.c_str()); }},
            {"OpenOlympus", [&] { return CSharp_OpenOlympus(path.c_str()); }},
            {"OpenCZI", [&] { return CSharp_OpenCZI(path.c_str()); }},
            {"OpenNd2", [&] { return CSharp_OpenNd2(path.c_str()); }},
        };
        for (const auto& [name, open] : factories) {
            void* provider = nullptr;
            {
                // The HDF5 reader reports a file it cannot open as an assertion too.
                QvTest::ExpectAssertion hdf5(std::string(name) == "OpenHDF5");
                provider = open();
            }
            EXPECT_TRUE(CSharp_DataProvider_Valid(provider)) << name;
            // The readers of one-file-per-plane stacks report any read of an empty stack as
            // an assertion (a read they do not support); it still answers an empty raster.
            const std::string reader = name;
            const bool stack = reader == "OpenPNGs" || reader == "OpenJPEGs";
            {
                QvTest::ExpectAssertion emptyStack(stack);
                ExpectEveryExportAnswers(provider, reader + " " + path);
            }
            // The filters over it answer as cleanly.
            void* converted = CSharp_ConvertTo8Bit(provider);
            void* extracted = CSharp_Invert(converted);
            QvTest::ExpectAssertion emptyStack(stack);
            ExpectEveryExportAnswers(extracted, reader + " filtered");
            CSharp_delete_DataProvider(extracted);
            CSharp_delete_DataProvider(converted);
            CSharp_delete_DataProvider(provider);
        }
        CSharp_delete_StringList(list);
    }
    void* nothing = CSharp_new_DataProvider__SWIG_0();
    EXPECT_FALSE(CSharp_DataProvider_Valid(nothing));
    void* reader = CSharp_DataProvider_GetReader(nothing);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(*static_cast<IReaderPtr*>(reader), nullptr);
    CSharp_delete_IReaderPtr(reader);
    ExpectEveryExportAnswers(nothing, "no reader");
    CSharp_delete_DataProvider(nothing);
    // Argument errors are all the host heard of (no application errors from the readers).
    for (const HostReport& report : TakeReports()) EXPECT_NE(report.kind, "application") << report.message;
}

// A series described from one of its files, opened as a stack through the filters; a plane
// of another size is refused on its own while the others still read; a missing reference
// file describes nothing.
TEST_F(ReaderExportsTest, SeriesMissingAndMixedSizes) {
    const std::string first = WritePlane("stack_000.tif", 6, 4, 0);
    WritePlane("stack_001.tif", 6, 4, 1);
    WritePlane("stack_002.tif", 6, 4, 2);
    void* series = CSharp_new_DirectoryDescription();
    CSharp_DirectoryDescription_InspectByReferenceFile(series, first.c_str());
    EXPECT_EQ(CSharp_DirectoryDescription_GetFileType(series), 3);
    void* files = CSharp_DirectoryDescription_GetFileList(series);
    ASSERT_EQ(CSharp_StringList_size(files), 3u);
    void* stack = CSharp_OpenTIFFs(files, false);
    EXPECT_EQ(Take(CSharp_DataProvider_GetSize(stack)), (std::vector<int>{6, 4, 3}));
    EXPECT_EQ(CSharp_DataProvider_GetChannelsCount(stack), 3);
    // A channel the stack does not have is refused before a filter is made.
    EXPECT_EQ(CSharp_ExtractChannel(stack, 3), nullptr);
    EXPECT_EQ(TakeReports().at(0).parameter, "channel");
    EXPECT_EQ(CSharp_DataProvider_GetDataType(stack), 1);

    // The second channel of plane 2 at (5, 3): 2 * (5 + 30 + 200).
    void* second = CSharp_ExtractChannel(stack, 1);
    CSharp_delete_DataProvider(stack);  // the filter keeps the stack's reader
    void* offset = CSharp_new_ivec3(0, 0, 2);
    void* size = CSharp_new_ivec3(6, 4, 1);
    void* plane = CSharp_DataProvider_ReadBlock(second, offset, size, 0);
    ASSERT_TRUE(CSharp_Raster_Valid(plane));
    EXPECT_EQ(CSharp_Raster_GetDataType(plane), 1);
    EXPECT_EQ(static_cast<uint16_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(plane, 3, 0))[5], 470);
    CSharp_delete_Raster(plane);
    CSharp_delete_DataProvider(second);

    // The middle file replaced by one of another width.
    fs::remove(m_folder / "stack_001.tif");
    WritePlane("stack_001.tif", 7, 4, 1);
    void* mixed = CSharp_OpenTIFFs(files, false);
    EXPECT_EQ(Take(CSharp_DataProvider_GetSize(mixed)), (std::vector<int>{6, 4, 3}));
    void* at = CSharp_new_ivec3(0, 0, 1);
    {
        QvTest::ExpectAssertion inconsistent;  // the reader reports the odd file as broken data
        void* odd = CSharp_DataProvider_ReadBlock(mixed, at, size, 0);
        EXPECT_FALSE(odd && CSharp_Raster_Valid(odd));
        CSharp_delete_Raster(odd);
    }
    void* good = CSharp_DataProvider_ReadBlock(mixed, offset, size, 0);
    EXPECT_TRUE(CSharp_Raster_Valid(good));
    CSharp_delete_Raster(good);
    CSharp_delete_ivec3(at);
    CSharp_delete_DataProvider(mixed);
    CSharp_delete_StringList(files);
    CSharp_delete_ivec3(offset);
    CSharp_delete_ivec3(size);

    // The series' missing files give a provider of size 0.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    CSharp_DirectoryDescription_InspectByReferenceFile(series, first.c_str());
    void* none = CSharp_DirectoryDescription_GetFileList(series);
    EXPECT_EQ(CSharp_StringList_size(none), 0u);
    CSharp_delete_StringList(none);
    CSharp_delete_DirectoryDescription(series);
}

// Every reader keeps its IReader first, so a handle of any reader is an IReader handle; an
// export named after one reader class runs the object's own operation.
TEST_F(ReaderExportsTest, ReaderExportsDispatchOnTheObject) {
    auto atStart = [](auto* reader) {
        const bool same = static_cast<void*>(static_cast<IReader*>(reader)) == static_cast<void*>(reader);
        delete reader;
        return same;
    };
    EXPECT_TRUE(atStart(new TIFFReader));
    EXPECT_TRUE(atStart(new PNGReader));
    EXPECT_TRUE(atStart(new JPEGReader));
    EXPECT_TRUE(atStart(new DICOMReader));
    EXPECT_TRUE(atStart(new HDF5Reader));
    EXPECT_TRUE(atStart(new LIFReader));
    EXPECT_TRUE(atStart(new CZIReader));
    EXPECT_TRUE(atStart(new OlympusReader));
    EXPECT_TRUE(atStart(new Nd2Reader));
    EXPECT_TRUE(atStart(new BossDBReader));
    EXPECT_TRUE(atStart(new EmptyReader));
    EXPECT_TRUE(atStart(new DataProvider));

    void* size = CSharp_new_ivec3(7, 5, 3);
    void* empty = CSharp_new_EmptyReader__SWIG_1(size, 2, 1, 4);
    EXPECT_EQ(Take(CSharp_TIFFReader_GetSize(empty)), (std::vector<int>{7, 5, 3}));
    EXPECT_EQ(CSharp_PNGReader_GetChannelsCount(empty), 2);
    EXPECT_EQ(CSharp_CZIReader_GetFrameCount(empty), 4);
    EXPECT_EQ(CSharp_IReader_GetBytesPerVoxel(CSharp_EmptyReader_SWIGUpcast(empty)), 4u);
    CSharp_delete_IReader(empty);

    const std::string path = WritePlane("one.tif", 3, 2, 0);
    void* tiff = CSharp_new_TIFFReader();
    CSharp_TIFFReader_OpenFile(tiff, path.c_str());
    EXPECT_EQ(Take(CSharp_HDF5Reader_GetSize(tiff)), (std::vector<int>{3, 2, 1}));
    CSharp_delete_TIFFReader(tiff);

    void* frames = CSharp_OpenEmptyReader__SWIG_2(size, 1, 0);
    EXPECT_EQ(CSharp_DataProvider_GetFrameCount(frames), 1);
    CSharp_delete_DataProvider(frames);
    CSharp_delete_ivec3(size);
}

// A filter keeps its source's reader when the host deletes the source; the reader lives as
// long as a provider or an IReaderPtr shares it.
TEST_F(ReaderExportsTest, FiltersAndReaderPointersKeepReadersAlive) {
    void* size = CSharp_new_ivec3(4, 4, 2);
    void* source = CSharp_OpenEmptyReader__SWIG_1(size, 1, 0, 1);
    void* inverted = CSharp_Invert(source);
    void* shared = CSharp_DataProvider_GetReader(source);
    std::weak_ptr<IReader> watch = *static_cast<IReaderPtr*>(shared);
    CSharp_delete_DataProvider(source);
    EXPECT_TRUE(ReadsValid(inverted, 4, 4, 2));
    void* offset = CSharp_new_ivec3(0, 0, 0);
    void* block = CSharp_DataProvider_ReadBlock(inverted, offset, size, 0);
    EXPECT_EQ(static_cast<uint8_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(block, 3, 1))[3], 255);
    CSharp_delete_Raster(block);
    CSharp_delete_ivec3(offset);
    CSharp_delete_DataProvider(inverted);
    EXPECT_FALSE(watch.expired());
    CSharp_delete_IReaderPtr(shared);
    EXPECT_TRUE(watch.expired());

    void* a = CSharp_OpenEmptyReader__SWIG_2(size, 1, 1);
    void* both = CSharp_Combine2(a, a);
    EXPECT_EQ(CSharp_DataProvider_GetChannelsCount(both), 2);
    EXPECT_EQ(CSharp_Combine3(a, nullptr, a), nullptr);
    EXPECT_EQ(TakeReports().at(0).message, "Attempt to dereference null DataProvider");
    CSharp_delete_DataProvider(both);
    CSharp_delete_DataProvider(a);
    CSharp_delete_ivec3(size);
}

// The type codes both ways over the whole table, and -1 outside it.
TEST_F(ReaderExportsTest, TypeCodesBothWays) {
    const int table[5][4] = {{0, 3, 6, 9}, {1, 4, 7, 10}, {2, 5, 8, 11}, {16, 17, 18, 19}, {12, 13, 14, 15}};
    for (int type = 0; type < 5; ++type)
        for (int channels = 1; channels <= 4; ++channels) {
            const int raster = table[type][channels - 1];
            EXPECT_EQ(CSharp_DataTypeAndChannelToRasterType(type, channels), raster);
            int backType = -9, backChannels = -9;
            CSharp_RasterTypeToDataTypeAndChannel(raster, &backType, &backChannels);
            EXPECT_EQ(backType, type);
            EXPECT_EQ(backChannels, channels);
        }
    for (auto [type, channels] : {std::pair{0, 5}, {7, 1}, {0, 0}, {-1, 2}})
        EXPECT_EQ(CSharp_DataTypeAndChannelToRasterType(type, channels), -1) << type << "," << channels;
    for (int raster : {20, -1, 1000}) {
        int backType = 0, backChannels = 0;
        CSharp_RasterTypeToDataTypeAndChannel(raster, &backType, &backChannels);
        EXPECT_EQ(backType, -1);
        EXPECT_EQ(backChannels, -1);
    }
    int channels = 0;
    CSharp_RasterTypeToDataTypeAndChannel(0, nullptr, &channels);
    EXPECT_EQ(TakeReports().at(0).message, "ProjectIO::DataType & type is null");
    const std::vector<std::pair<int, std::string>> names = {
        {0, "8-Bit"}, {1, "16-Bit"}, {2, "32-Bit"}, {3, "Half-Float"}, {4, "Float"}, {5, ""}, {-1, ""}};
    for (const auto& [type, name] : names) EXPECT_EQ(Text(CSharp_GetDataTypeAsString(type)), name) << type;
}

// The combined provider of a Core without projects has opened nothing; it answers cleanly.
TEST_F(ReaderExportsTest, CombinedProviderOfACoreWithoutProjects) {
    void* core = CSharp_new_Core__SWIG_0();
    void* combined = CSharp_GetCombinedDataProvider(core);
    EXPECT_TRUE(CSharp_DataProvider_Valid(combined));
    ExpectEveryExportAnswers(combined, "combined");
    CSharp_delete_DataProvider(combined);
    CSharp_delete_Core(core);
    EXPECT_EQ(CSharp_GetCombinedDataProvider(nullptr), nullptr);
    EXPECT_EQ(TakeReports().at(0).message, "Core & type is null");
}

}  // namespace
