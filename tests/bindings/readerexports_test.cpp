// Volume sources through the exports: reader exports dispatch on the object whatever class
// their name says, factories whose open failed and providers without a reader answer every
// export cleanly, filters keep their sources alive, series are described, and the type codes
// translate both ways.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "voxels/dicomtestfile.h"
#include "voxels/imarisfixture.h"
#include "bindings/readerexports.h"
#include "voxels/bossdbreader.h"
#include "voxels/czireader.h"
#include "voxels/dicomreader.h"
#include "voxels/emptyreader.h"
#include "voxels/hdf5reader.h"
#include "voxels/jpegreader.h"
#include "voxels/lifreader.h"
#include "voxels/nd2reader.h"
#include "voxels/olympushelpers/framemanager.h"
#include "voxels/pngreader.h"
#include "voxels/swcgraph.h"
#include "voxels/tiffreader.h"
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
            provider = open();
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

// A box read of a TIFF series (6 x 4 x 3, one frame) outside its extent or frames is refused
// through the host's range callback with the parameter and the reason, whatever export names
// it; it never answers an empty raster, nor another file's plane for a plane past the last.
TEST_F(ReaderExportsTest, BoxesOutsideATIFFSeriesAreRefusedWithTheirReason) {
    void* files = List({WritePlane("s_000.tif", 6, 4, 0), WritePlane("s_001.tif", 6, 4, 1), WritePlane("s_002.tif", 6, 4, 2)});
    void* stack = CSharp_OpenTIFFs(files, false);
    ASSERT_EQ(Take(CSharp_DataProvider_GetSize(stack)), (std::vector<int>{6, 4, 3}));
    struct Case {
        glm::ivec3 offset, size;
        int frame;
        const char* parameter;
        const char* reason;
    };
    const Case cases[] = {
        {{0, 0, 3}, {6, 4, 1}, 0, "offset", "the box of 6 x 4 x 1 voxels at (0, 0, 3) begins outside the volume's 6 x 4 x 3 voxels"},
        {{-1, 0, 0}, {6, 4, 1}, 0, "offset", "at (-1, 0, 0) begins outside"},
        {{0, 0, 0}, {7, 4, 1}, 0, "size", "the box of 7 x 4 x 1 voxels at (0, 0, 0) reaches beyond the volume's 6 x 4 x 3 voxels"},
        {{0, 0, 2}, {6, 4, 2}, 0, "size", "reaches beyond"},
        {{0, 0, 1}, {6, 4, 2147483647}, 0, "size", "reaches beyond"},
        {{0, 0, 0}, {6, 4, 0}, 0, "size", "a box of 6 x 4 x 0 voxels holds none of the volume's 6 x 4 x 3 voxels"},
        {{0, 0, 0}, {6, 4, 1}, 1, "frame", "frame 1 is none of the volume's 1 (from 0)"},
        {{0, 0, 0}, {6, 4, 1}, -1, "frame", "frame -1 is none"},
    };
    using Export = void* (*)(void*, void*, void*, int);
    const Export exports[] = {CSharp_DataProvider_ReadBlock, CSharp_TIFFReader_ReadBlock, CSharp_IReader_ReadBlock__SWIG_0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        glm::ivec3 offset = c.offset, size = c.size;
        for (const Export read : exports) {
            void* block = read(stack, &offset, &size, c.frame);
            EXPECT_EQ(block, nullptr);
            CSharp_delete_Raster(block);
            const std::vector<HostReport> reports = TakeReports();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].kind, "range");
            EXPECT_EQ(reports[0].parameter, c.parameter);
            EXPECT_NE(reports[0].message.find(c.reason), std::string::npos) << reports[0].message;
        }
    }
    // The last plane, whole, still reads: (5, 3) of plane 2 holds 5 + 30 + 200.
    glm::ivec3 offset(0, 0, 2), size(6, 4, 1);
    void* plane = CSharp_DataProvider_ReadBlock(stack, &offset, &size, 0);
    ASSERT_TRUE(plane && CSharp_Raster_Valid(plane));
    EXPECT_EQ(static_cast<uint16_t*>(CSharp_Raster_GetScanLinePtr__SWIG_1(plane, 3, 0))[15], 235);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_Raster(plane);
    CSharp_delete_DataProvider(stack);
    CSharp_delete_StringList(files);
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

// The file's spot groups and filaments as a new CountVector and Graph, also through a
// reader handle of another class name; a reader whose file did not open gives empty ones.
TEST_F(ReaderExportsTest, HDF5SpotsAndFilaments) {
    QvTest::ImarisFixture fixture;
    fixture.size = {6, 5, 4};
    fixture.levels = 1;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.extMin = {-1.0f, 0.0f, 0.0f};
    fixture.spots = {{{1, 2, 3, 0.5f}, {4, 5, 6, 0.5f}}, {}, {{7, 8, 9, 1}}};
    fixture.filaments = {{{{0, 0, 0, 1, 9}, {1, 0, 0, 2, 9}}, {{0, 1}}, true},
                         {{{5, 5, 5, 4, 9}, {6, 5, 5, 5, 9}, {7, 5, 5, 6, 9}}, {{0, 1}, {1, 2}}, true}};
    const std::string path = (m_folder / "scene.ims").string();
    fixture.Write(path);

    void* reader = CSharp_new_HDF5Reader();
    CSharp_HDF5Reader_OpenFile(reader, path.c_str());
    void* counts = CSharp_HDF5Reader_GetCounts(reader);
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(CSharp_CountVector_size(counts), 3u);
    const std::vector<size_t> sizes = {2, 0, 1};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(static_cast<const std::vector<glm::vec3>*>(CSharp_CountVector_getitem(counts, k))->size(), sizes[k]);
    const auto& first = *static_cast<const std::vector<glm::vec3>*>(CSharp_CountVector_getitem(counts, 0));
    EXPECT_EQ(first[1], glm::vec3(5.0f, 5.0f, 6.0f));  // shifted by -ExtMin
    // The list is the host's: a copy of a group outlives it.
    auto* copy = static_cast<std::vector<glm::vec3>*>(CSharp_CountVector_getitemcopy(counts, 2));
    CSharp_delete_CountVector(counts);
    ASSERT_EQ(copy->size(), 1u);
    EXPECT_EQ((*copy)[0], glm::vec3(8.0f, 8.0f, 9.0f));
    delete copy;

    // Through the handle under the reader interface's name: the same object answers.
    void* graph = CSharp_HDF5Reader_GetSWCGraph(CSharp_HDF5Reader_SWIGUpcast(reader));
    ASSERT_NE(graph, nullptr);
    const auto& g = *static_cast<const SWCP::Graph*>(graph);
    ASSERT_EQ(g.vertices.size(), 5u);
    EXPECT_DOUBLE_EQ(g.vertices[2].x, 6.0);
    EXPECT_FLOAT_EQ(g.vertices[4].radius, 6.0f);
    ASSERT_EQ(g.edges.size(), 3u);
    EXPECT_EQ(g.edges[2].idParent, 3);
    EXPECT_EQ(g.edges[2].idChild, 4);
    CSharp_delete_Graph(graph);
    CSharp_delete_HDF5Reader(reader);
    EXPECT_TRUE(TakeReports().empty());

    // A reader whose file did not open, and a null handle.
    void* unopened = CSharp_new_HDF5Reader();
    // A missing file is bad input, answered without an assertion.
    CSharp_HDF5Reader_OpenFile(unopened, (m_folder / "absent.ims").string().c_str());
    void* none = CSharp_HDF5Reader_GetCounts(unopened);
    void* empty = CSharp_HDF5Reader_GetSWCGraph(unopened);
    EXPECT_EQ(CSharp_CountVector_size(none), 0u);
    EXPECT_TRUE(static_cast<const SWCP::Graph*>(empty)->vertices.empty());
    EXPECT_NE(s_log.find("without an open file"), std::string::npos) << s_log;
    CSharp_delete_CountVector(none);
    CSharp_delete_Graph(empty);
    CSharp_delete_HDF5Reader(unopened);
    EXPECT_EQ(CSharp_HDF5Reader_GetCounts(nullptr), nullptr);
    EXPECT_EQ(CSharp_HDF5Reader_GetSWCGraph(nullptr), nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null HDF5Reader");
}

// The header record of a DICOM file our test writes: every field the exports read equals the
// record the reader filled; the setters write the record; the vector fields are the record's
// own; the pixel bytes reach a host's byte vector.
TEST_F(ReaderExportsTest, DICOMFileInfoFields) {
    using QvTest::DicomTestFile;
    DicomTestFile f(DicomTestFile::Encoding::ExplicitLittle, true, std::string("1.2.840.10008.1.2.1") + '\0');
    f.Add(0x0008, 0x0022, "DA", "20261216")
        .Add(0x0008, 0x0032, "TM", "195230")
        .Add(0x0008, 0x0060, "CS", "MR")
        .Add(0x0008, 0x1030, "LO", "Knee")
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
    std::string pixels;
    for (int i = 0; i < 3 * 2 * 2; ++i) pixels += static_cast<char>(i * 7 + 1);
    f.AddImage(3, 2, pixels);
    const std::string path = (m_folder / "knee.dcm").string();
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(f.Bytes().data(), 1, f.Bytes().size(), out);
        std::fclose(out);
    }
    DICOMFileInfo expected;
    ASSERT_TRUE(DICOMReader().GetDICOMFileInfo(path, expected));

    void* reader = CSharp_new_DICOMReader();
    void* info = CSharp_new_DICOMFileInfo__SWIG_0();
    ASSERT_TRUE(CSharp_DICOMReader_GetDICOMFileInfo(reader, path.c_str(), info));
    auto& record = *static_cast<DICOMFileInfo*>(info);
    // Numbers and flags: the export's answer, the record's field, and a value set through the
    // export that the record then holds.
    struct Number {
        const char* name;
        std::function<double()> get;
        std::function<void()> set;
        double engine, after, afterSet;
    };
    const std::vector<Number> numbers = {
        {"m_bSigned", [&] { return CSharp_DICOMFileInfo_m_bSigned_get(info); },
         [&] { CSharp_DICOMFileInfo_m_bSigned_set(info, false); }, double(expected.m_bSigned), 0,
         double(record.m_bSigned)},
        {"m_fBias", [&] { return CSharp_DICOMFileInfo_m_fBias_get(info); },
         [&] { CSharp_DICOMFileInfo_m_fBias_set(info, 3.5f); }, expected.m_fBias, 3.5, 0},
        {"m_fScale", [&] { return CSharp_DICOMFileInfo_m_fScale_get(info); },
         [&] { CSharp_DICOMFileInfo_m_fScale_set(info, 0.25f); }, expected.m_fScale, 0.25, 0},
        {"m_fWindowWidth", [&] { return CSharp_DICOMFileInfo_m_fWindowWidth_get(info); },
         [&] { CSharp_DICOMFileInfo_m_fWindowWidth_set(info, 9.0f); }, expected.m_fWindowWidth, 9, 0},
        {"m_fWindowCenter", [&] { return CSharp_DICOMFileInfo_m_fWindowCenter_get(info); },
         [&] { CSharp_DICOMFileInfo_m_fWindowCenter_set(info, 8.0f); }, expected.m_fWindowCenter, 8, 0},
        {"m_fSliceLocation", [&] { return CSharp_DICOMFileInfo_m_fSliceLocation_get(info); },
         [&] { CSharp_DICOMFileInfo_m_fSliceLocation_set(info, 7.0f); }, expected.m_fSliceLocation, 7, 0},
        {"m_iComponentCount", [&] { return CSharp_DICOMFileInfo_m_iComponentCount_get(info); },
         [&] { CSharp_DICOMFileInfo_m_iComponentCount_set(info, 3); }, double(expected.m_iComponentCount), 3, 0},
        {"m_iSeries", [&] { return CSharp_DICOMFileInfo_m_iSeries_get(info); },
         [&] { CSharp_DICOMFileInfo_m_iSeries_set(info, 11); }, double(expected.m_iSeries), 11, 0},
        {"m_iAllocated", [&] { return CSharp_DICOMFileInfo_m_iAllocated_get(info); },
         [&] { CSharp_DICOMFileInfo_m_iAllocated_set(info, 8); }, double(expected.m_iAllocated), 8, 0},
        {"m_iStored", [&] { return CSharp_DICOMFileInfo_m_iStored_get(info); },
         [&] { CSharp_DICOMFileInfo_m_iStored_set(info, 7); }, double(expected.m_iStored), 7, 0},
        {"m_iPlanarConfig", [&] { return CSharp_DICOMFileInfo_m_iPlanarConfig_get(info); },
         [&] { CSharp_DICOMFileInfo_m_iPlanarConfig_set(info, 1); }, double(expected.m_iPlanarConfig), 1, 0},
        {"m_bIsBigEndian", [&] { return CSharp_DICOMFileInfo_m_bIsBigEndian_get(info); },
         [&] { CSharp_DICOMFileInfo_m_bIsBigEndian_set(info, true); }, double(expected.m_bIsBigEndian), 1, 0},
        {"m_bIsJPEGEncoded", [&] { return CSharp_DICOMFileInfo_m_bIsJPEGEncoded_get(info); },
         [&] { CSharp_DICOMFileInfo_m_bIsJPEGEncoded_set(info, true); }, double(expected.m_bIsJPEGEncoded), 1, 0},
        {"m_isJ2K", [&] { return CSharp_DICOMFileInfo_m_isJ2K_get(info); },
         [&] { CSharp_DICOMFileInfo_m_isJ2K_set(info, true); }, double(expected.m_isJ2K), 1, 0},
        {"m_iImageIndex", [&] { return CSharp_DICOMFileInfo_m_iImageIndex_get(info); },
         [&] { CSharp_DICOMFileInfo_m_iImageIndex_set(info, 5); }, double(expected.m_iImageIndex), 5, 0},
        {"m_hasImageIndex", [&] { return CSharp_DICOMFileInfo_m_hasImageIndex_get(info); },
         [&] { CSharp_DICOMFileInfo_m_hasImageIndex_set(info, false); }, double(expected.m_hasImageIndex), 0, 0},
        {"m_iDataSize", [&] { return CSharp_DICOMFileInfo_m_iDataSize_get(info); },
         [&] { CSharp_DICOMFileInfo_m_iDataSize_set(info, 4); }, double(expected.m_iDataSize), 4, 0},
    };
    // The file set the fields this test relies on to values a default record does not have.
    EXPECT_TRUE(expected.m_bSigned);
    EXPECT_EQ(expected.m_iSeries, 7);
    EXPECT_TRUE(expected.m_hasImageIndex);
    for (const Number& n : numbers) {
        EXPECT_EQ(n.get(), n.engine) << n.name;
        n.set();
        EXPECT_EQ(n.get(), n.after) << n.name;
    }
    EXPECT_FLOAT_EQ(record.m_fBias, 3.5f);
    EXPECT_EQ(record.m_iSeries, 11);
    EXPECT_FALSE(record.m_hasImageIndex);

    // Texts: a new host string each; a set text is the record's.
    const std::vector<std::tuple<const char*, std::function<const char*()>, std::string>> texts = {
        {"date", [&] { return CSharp_DICOMFileInfo_m_strAcquDate_get(info); }, "20261216"},
        {"time", [&] { return CSharp_DICOMFileInfo_m_strAcquTime_get(info); }, "195230"},
        {"modality", [&] { return CSharp_DICOMFileInfo_m_strModality_get(info); }, "MR"},
        {"description", [&] { return CSharp_DICOMFileInfo_m_strDesc_get(info); }, "Knee"},
        {"file", [&] { return CSharp_DICOMFileInfo_m_strFileName_get(info); }, path},
    };
    for (const auto& [name, get, text] : texts) EXPECT_EQ(Text(get()), text) << name;
    EXPECT_EQ(expected.m_strAcquDate, "20261216");
    CSharp_DICOMFileInfo_m_strModality_set(info, "CT");
    EXPECT_EQ(record.m_strModality, "CT");

    // The vector fields are the record's own: written through, they change the record.
    void* size = CSharp_DICOMFileInfo_m_ivSize_get(info);
    EXPECT_EQ(Take(CSharp_new_ivec3(CSharp_ivec3_x_get(size), CSharp_ivec3_y_get(size), CSharp_ivec3_z_get(size))),
              (std::vector<int>{3, 2, 1}));
    CSharp_ivec3_z_set(size, 9);
    EXPECT_EQ(record.m_ivSize, glm::ivec3(3, 2, 9));
    void* aspect = CSharp_DICOMFileInfo_m_fvfAspect_get(info);
    EXPECT_EQ(*static_cast<glm::vec3*>(aspect), expected.m_fvfAspect);
    void* position = CSharp_new_vec3(1.0f, 2.0f, 3.0f);
    CSharp_DICOMFileInfo_m_fvPatientPosition_set(info, position);
    EXPECT_EQ(record.m_fvPatientPosition, glm::vec3(1.0f, 2.0f, 3.0f));
    CSharp_delete_vec3(position);
    // A null vector is refused, not read.
    CSharp_DICOMFileInfo_m_fvPatientPosition_set(info, nullptr);
    EXPECT_EQ(record.m_fvPatientPosition, glm::vec3(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(TakeReports().size(), 1u);

    // The pixel bytes into a host's byte vector; a part of them; the offset.
    EXPECT_EQ(CSharp_DICOMFileInfo_GetDataSize(info), 4u);  // set above
    CSharp_DICOMFileInfo_m_iDataSize_set(info, static_cast<unsigned>(pixels.size()));
    EXPECT_EQ(CSharp_DICOMFileInfo_GetOffsetToData(info), expected.m_iOffsetToData);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(CSharp_DICOMFileInfo_GetData__SWIG_0(info, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), pixels);
    std::vector<uint8_t> part(4, 0);
    ASSERT_TRUE(CSharp_DICOMFileInfo_GetData__SWIG_1(info, &part, 4, 2));
    EXPECT_EQ(std::string(part.begin(), part.end()), pixels.substr(2, 4));
    CSharp_DICOMFileInfo_SetOffsetToData(info, expected.m_iOffsetToData + 2);
    EXPECT_EQ(record.m_iOffsetToData, expected.m_iOffsetToData + 2);
    EXPECT_FALSE(CSharp_DICOMFileInfo_GetData__SWIG_0(info, nullptr));
    EXPECT_FALSE(CSharp_DICOMReader_GetDICOMFileInfo(reader, path.c_str(), nullptr));
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "std::vector< uint8_t > & type is null");
    EXPECT_EQ(reports[1].message, "DICOMFileInfo & type is null");
    CSharp_delete_DICOMFileInfo(info);
    CSharp_delete_DICOMReader(reader);
}

// The decoded image's description: its fields, and a pixel address the host stores is only
// viewed (the record does not free it: a checked build would report a bad free).
TEST_F(ReaderExportsTest, DICOMDescriptionFieldsAndMaxKey) {
    void* description = CSharp_new_DICOMReader_Description();
    CSharp_DICOMReader_Description_m_width_set(description, 640);
    CSharp_DICOMReader_Description_m_height_set(description, 480);
    CSharp_DICOMReader_Description_m_depth_set(description, 3);
    CSharp_DICOMReader_Description_m_bitDepth_set(description, 12);
    CSharp_DICOMReader_Description_m_colorchannels_set(description, 3);
    CSharp_DICOMReader_Description_m_dataType_set(description, 1);
    CSharp_DICOMReader_Description_m_channels_set(description, 3);
    const auto& d = *static_cast<DICOMReader::Description*>(description);
    EXPECT_EQ(d.m_width, 640);
    EXPECT_EQ(d.m_height, 480);
    EXPECT_EQ(d.m_depth, 3);
    EXPECT_EQ(d.m_bitDepth, 12);
    EXPECT_EQ(d.m_colorchannels, 3);
    EXPECT_EQ(d.m_dataType, ProjectIO::UINT16);
    EXPECT_EQ(d.m_channels, ProjectIO::ThreeChannels);
    EXPECT_EQ(CSharp_DICOMReader_Description_m_width_get(description), 640);
    EXPECT_EQ(CSharp_DICOMReader_Description_m_colorchannels_get(description), 3);
    EXPECT_EQ(CSharp_DICOMReader_Description_m_dataType_get(description), 1);
    EXPECT_EQ(CSharp_DICOMReader_Description_m_pData_get(description), nullptr);
    unsigned char pixels[16] = {7};
    CSharp_DICOMReader_Description_m_pData_set(description, pixels);
    EXPECT_EQ(CSharp_DICOMReader_Description_m_pData_get(description), pixels);
    CSharp_delete_DICOMReader_Description(description);
    EXPECT_EQ(pixels[0], 7);

    EXPECT_EQ(CSharp_MAX_KEY_get(), 1024);
    EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
