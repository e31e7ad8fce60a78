// The octree driver's exports without a window: block offsets of path codes, both block tables
// (arities that do not branch are refused instead of recursing once per entry), the mask-block
// records' field addresses, the driver's ready flags, the mask reader over a project's painted
// masks and the null arguments the host can pass.
#include <climits>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "storage/conversiondriver/conversiongeometry.h"
#include "volume/octreedriver/maskblock.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/voxeltexture.h"
#include "hostfixture.h"
#include "projectfileio/index.h"
#include "projectfileio/maskoctreefile.h"
#include "projectfileio/project.h"
#include "support/testsupport.h"

namespace {

using NodeTable = std::map<int, glm::ivec4>;
using LeafTable = std::map<glm::ivec3, int, Conversion::comparator>;

class OctreeExportsTest : public ExportHost {
protected:
    // A new project with the block size set, as a conversion sets it.
    void* ProjectWithBlocks(int side) {
        void* folder = CSharp_new_path(const_cast<char*>(m_dir.Path().string().c_str()));
        void* project = CSharp_CreateProject__SWIG_1(folder, const_cast<char*>("offsets"));
        CSharp_delete_path(folder);
        void* size = CSharp_new_ivec3(side, side, side);
        CSharp_Project_Init(project, 0, 1, size, 1, 3);
        CSharp_delete_ivec3(size);
        return project;
    }
    static glm::vec3 Take(void* vec3) {
        const glm::vec3 value(CSharp_vec3_x_get(vec3), CSharp_vec3_y_get(vec3), CSharp_vec3_z_get(vec3));
        CSharp_delete_vec3(vec3);
        return value;
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_F(OctreeExportsTest, BlockOffsetsAddEachLevelsStepForTheBitsOfThePath) {
    void* project = ProjectWithBlocks(64);
    ASSERT_EQ(CSharp_Project_GetTreeK(project), 8);
    struct Case {
        int levels, path;
        glm::vec3 offset;
    };
    const Case cases[] = {
        // Path 9 holds the x bit of both levels: the coarser adds 128, the finer 64.
        {2, 9, {192, 0, 0}},
        {2, 1, {64, 0, 0}},
        {2, 2, {0, 64, 0}},
        {2, 4, {0, 0, 64}},
        {2, 8 * 7, {128, 128, 128}},
        {3, 64 + 8 + 1, {448, 0, 0}},
        {0, 9, {0, 0, 0}},
        {-3, 9, {0, 0, 0}},
        // Digits deeper than an int holds are not read.
        {40, INT_MAX, {64.0f * 1023, 64.0f * 1023, 64.0f * 1023}},
        // A level count near INT_MAX looped once per level (minutes) and overflowed.
        {INT_MAX, 9, {192, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("levels " + std::to_string(c.levels) + ", path " + std::to_string(c.path));
        EXPECT_EQ(Take(CSharp_GetBlockOffset(project, 12345u, c.levels, c.path)), c.offset);
    }
    // A quadtree splits x and y only: z never moves.
    for (int path : {4, 4 * 4 + 4, 0x7fff})
        EXPECT_EQ(ProjectIO::GetBlockOffset(glm::ivec3(64), 4, 8, path).z, 0.0f) << path;
    EXPECT_EQ(ProjectIO::GetBlockOffset(glm::ivec3(64), 4, 2, 12 + 3), glm::vec3(128 + 64, 128 + 64, 0));
    CSharp_delete_Project(project);

    EXPECT_EQ(CSharp_GetBlockOffset(nullptr, 0, 2, 9), nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null ProjectIO::Project");
}

TEST_F(OctreeExportsTest, NodeTableHoldsEveryNodeBelowTheLimitAtItsDepth) {
    NodeTable table;
    void* origin = CSharp_new_ivec3(0, 0, 0);
    CSharp_FillTable__SWIG_1(8, &table, 0, 0, origin, 9);
    ASSERT_EQ(table.size(), 9u);
    EXPECT_EQ(table[0], glm::ivec4(0, 0, 0, 0));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(table[i + 1], glm::ivec4(i & 1, (i >> 1) & 1, (i >> 2) & 1, 1)) << i;
    // Node 1 (below the limit) has children 9 to 16 at depth 2 around its corner; nodes 2 to
    // 8 (whose children would be 17 and up) have none.
    table.clear();
    CSharp_FillTable__SWIG_1(8, &table, 0, 0, origin, 10);
    EXPECT_EQ(table.size(), 17u);
    EXPECT_EQ(table[9], glm::ivec4(0, 0, 0, 2));
    EXPECT_EQ(table[16], glm::ivec4(1, 1, 1, 2));
    EXPECT_EQ(table.count(17), 0u);
    table.clear();
    CSharp_FillTable__SWIG_1(8, &table, 0, 0, origin, 1);
    EXPECT_EQ(table.size(), 1u);
    CSharp_delete_ivec3(origin);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(OctreeExportsTest, LeafTableMapsEachLeafCornerToItsPath) {
    LeafTable table;
    void* origin = CSharp_new_ivec3(0, 0, 0);
    CSharp_FillTable__SWIG_0(8, &table, 0, 0, origin, 9, 128);
    ASSERT_EQ(table.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(table[glm::ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1) * 64], i + 1) << i;
    table.clear();
    CSharp_FillTable__SWIG_0(4, &table, 0, 0, origin, 5, 128);
    ASSERT_EQ(table.size(), 4u);
    for (const auto& [corner, path] : table) EXPECT_EQ(corner.z, 0) << path;
    CSharp_delete_ivec3(origin);
}

// Arity 1 made one level (and one stack frame) per entry: a large limit from the host
// overflowed the stack. Such a request is refused, naming the argument, the table untouched.
TEST_F(OctreeExportsTest, TablesRefuseArgumentsThatDoNotMakeATree) {
    struct Case {
        int K, index, depth;
        const char* refused;
    };
    const Case cases[] = {
        {1, 0, 0, "K"}, {0, 0, 0, "K"}, {-8, 0, 0, "K"}, {9, 0, 0, "K"}, {INT_MAX, 0, 0, "K"},
        {8, -1, 0, "index"}, {8, INT_MIN, 0, "index"}, {8, 0, -1, "depth"},
    };
    void* origin = CSharp_new_ivec3(0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE("K " + std::to_string(c.K) + ", index " + std::to_string(c.index) + ", depth " +
                     std::to_string(c.depth));
        NodeTable nodes;
        LeafTable leaves;
        CSharp_FillTable__SWIG_1(c.K, &nodes, c.index, c.depth, origin, INT_MAX);
        CSharp_FillTable__SWIG_0(c.K, &leaves, c.index, c.depth, origin, INT_MAX, 1 << 20);
        EXPECT_TRUE(nodes.empty());
        EXPECT_TRUE(leaves.empty());
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 2u);
        for (const HostReport& report : reports) {
            EXPECT_EQ(report.kind, "range");
            EXPECT_EQ(report.parameter, c.refused);
        }
        // The engine's own functions refuse them too (the Python module reaches those).
        EXPECT_FALSE(ProjectIO::FillTable(c.K, nodes, c.index, c.depth, glm::ivec3(0), INT_MAX));
        EXPECT_FALSE(Conversion::FillTable(c.K, leaves, c.index, c.depth, glm::ivec3(0), INT_MAX, 1 << 20));
    }
    // Arity 2 at the edge of int: 31 levels deep at most, and no index past INT_MAX.
    NodeTable nodes;
    CSharp_FillTable__SWIG_1(2, &nodes, (INT_MAX - 1) / 2, 0, origin, INT_MAX);
    EXPECT_FALSE(nodes.empty());
    for (const auto& entry : nodes) EXPECT_GE(entry.first, 0);
    CSharp_delete_ivec3(origin);

    CSharp_FillTable__SWIG_1(8, nullptr, 0, 0, origin, 9);
    CSharp_FillTable__SWIG_0(8, nullptr, 0, 0, origin, 9, 64);
    CSharp_FillTable__SWIG_1(8, &nodes, 0, 0, nullptr, 9);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, "std::map< int,glm::ivec4,std::less< int > > & type is null");
    EXPECT_EQ(reports[1].message, "std::map< glm::ivec3,int,comparator > & type is null");
    EXPECT_EQ(reports[2].message, "Attempt to dereference null glm::ivec3");
}

// Both block records (the octree driver's mask block and the mask reader's block): the getters
// answer addresses inside the record, the raster set shares the host's voxel bytes, a null value
// is reported with the record unchanged, a null record is a host error for a getter.
TEST_F(OctreeExportsTest, BlockRecordFieldsAreAddressesInsideTheRecord) {
    struct Record {
        const char* name;
        void* (*make)();
        void (*free)(void*);
        void* (*offset)(void*);
        void (*setOffset)(void*, void*);
        void* (*raster)(void*);
        void (*setRaster)(void*, void*);
    };
    const Record records[] = {
        {"MaskBlock", CSharp_new_MaskBlock, CSharp_delete_MaskBlock, CSharp_MaskBlock_offset_get,
         CSharp_MaskBlock_offset_set, CSharp_MaskBlock_raster_get, CSharp_MaskBlock_raster_set},
        {"Block", CSharp_new_Block, CSharp_delete_Block, CSharp_Block_offset_get, CSharp_Block_offset_set,
         CSharp_Block_raster_get, CSharp_Block_raster_set},
    };
    for (const Record& record : records) {
        SCOPED_TRACE(record.name);
        void* block = record.make();
        auto& offset = *static_cast<glm::vec3*>(record.offset(block));
        auto& raster = *static_cast<Raster*>(record.raster(block));
        EXPECT_EQ(offset, glm::vec3(0.0f));
        EXPECT_FALSE(raster.Valid());
        CSharp_vec3_x_set(&offset, 32.0f);
        EXPECT_EQ(*static_cast<glm::vec3*>(record.offset(block)), glm::vec3(32, 0, 0));
        void* given = CSharp_new_vec3(1, 2, 3);
        record.setOffset(block, given);
        CSharp_delete_vec3(given);
        EXPECT_EQ(offset, glm::vec3(1, 2, 3));
        void* size = CSharp_new_ivec3(4, 4, 4);
        void* voxels = CSharp_Raster_ConstructEmpty__SWIG_0(0, size);
        record.setRaster(block, voxels);
        EXPECT_EQ(raster.GetScanLinePtr(0, 0), static_cast<Raster*>(voxels)->GetScanLinePtr(0, 0));
        CSharp_delete_Raster(voxels);
        CSharp_delete_ivec3(size);
        // A null value dereferenced the host's null: reported now, the record unchanged.
        record.setRaster(block, nullptr);
        record.setOffset(block, nullptr);
        EXPECT_EQ(TakeReportMessages(),
                  (std::vector<std::string>{"Attempt to dereference null Raster", "Attempt to dereference null glm::vec3"}));
        EXPECT_EQ(offset, glm::vec3(1, 2, 3));
        EXPECT_EQ(raster.GetSize(), glm::ivec3(4, 4, 4));
        // A null record: the setters do nothing, the getters report.
        void* other = CSharp_new_vec3(5, 5, 5);
        record.setOffset(nullptr, other);
        CSharp_delete_vec3(other);
        EXPECT_TRUE(TakeReports().empty());
        EXPECT_EQ(record.offset(nullptr), nullptr);
        EXPECT_EQ(record.raster(nullptr), nullptr);
        EXPECT_EQ(TakeReports().size(), 2u);
        record.free(block);
    }
}

TEST_F(OctreeExportsTest, ReadyFlagsAndSettingsReadBackWithoutAProject) {
    void* driver = CSharp_new_OctreeDriver();
    using Set = void (*)(void*, unsigned int);
    using Get = unsigned int (*)(void*);
    struct Flag {
        const char* name;
        Set set;
        Get get;
    };
    const Flag flags[] = {
        {"coloc ready", CSharp_OctreeDriver_SetIsColocReady, CSharp_OctreeDriver_GetIsColocReady},
        {"histogram ready", CSharp_OctreeDriver_SetIsHistogramReady, CSharp_OctreeDriver_GetIsHistogramReady},
        {"intensity list ready", CSharp_OctreeDriver_SetIsIntensityListReady, CSharp_OctreeDriver_GetIsIntensityListReady},
        {"head clipping", CSharp_OctreeDriver_SetUseHeadClipping, CSharp_OctreeDriver_GetUseHeadClipping},
        {"coloc", CSharp_OctreeDriver_SetCalculateColoc, CSharp_OctreeDriver_GetCalculateColoc},
        {"intensity vs distance", CSharp_OctreeDriver_SetGetIntenVsDis, CSharp_OctreeDriver_GetGetIntenVsDis},
        {"orthogonal patches", CSharp_OctreeDriver_EnableOrthogonalPatches, CSharp_OctreeDriver_GetIsOrthogonalPatchesEnabled},
    };
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        flag.set(driver, 1);
        EXPECT_EQ(flag.get(driver), 1u);
        flag.set(driver, 0);
        EXPECT_EQ(flag.get(driver), 0u);
    }
    CSharp_OctreeDriver_SetResolutionMode(driver, 1);
    EXPECT_TRUE(CSharp_OctreeDriver_GetIsLevelFixed(driver));
    // No cut planes in use yet; a mask grid outside the tree is an empty texture.
    EXPECT_EQ(CSharp_OctreeDriver_GetCutPlaneCount(driver), 0);
    EXPECT_EQ(CSharp_OctreeDriver_GetNodeByID(driver, -1), nullptr);
    void* grid = CSharp_OctreeDriver_GetMaskOctreeVoxelGrid(driver, 12);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(static_cast<VoxelTexture*>(grid)->GetID(), 0u);
    CSharp_delete_VoxelTexture(grid);
    EXPECT_TRUE(TakeReports().empty());

    CSharp_OctreeDriver_SetRoi(driver, nullptr, nullptr);
    CSharp_OctreeDriver_ReduceCacheByIDs(driver, nullptr);
    CSharp_OctreeDriver_SetCutPlaneObject__SWIG_1(driver, nullptr);
    EXPECT_FALSE(CSharp_OctreeDriver_CanKeyFramingProceed(nullptr));
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null glm::vec3");
    EXPECT_EQ(reports[1].message, "std::set< uint64_t > const & type is null");
    EXPECT_EQ(reports[2].message, "glm::vec4 const & type is null");
    EXPECT_EQ(reports[3].message, "Attempt to dereference null OctreeDriver");
    CSharp_delete_OctreeDriver(driver);
}

// A driver bound to no project has no mask file: the host's saving loop finds nothing to do and
// reads nothing, and ids outside its (empty) tree are refused before any parent is computed.
TEST_F(OctreeExportsTest, MaskSavingLoopWithoutAMaskFileAnswersEmpty) {
    void* driver = CSharp_new_OctreeDriver();
    CSharp_OctreeDriver_SetIsSavingMaskBlock(driver, 1);
    EXPECT_EQ(CSharp_OctreeDriver_GetNextMaskBlockToSave(driver, 1), -1);
    EXPECT_FALSE(CSharp_OctreeDriver_AppendMaskBlock(driver, 0));
    EXPECT_EQ(CSharp_OctreeDriver_GetOctreeBlockOffsetByID(driver, 0), -1);
    void* block = CSharp_OctreeDriver_GetMaskBlockFromFile(driver, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(CSharp_Raster_Valid(block));
    CSharp_delete_Raster(block);
    for (auto get : {CSharp_OctreeDriver_GetUpdatedMaskIDs, CSharp_OctreeDriver_GetBlockIDsForDownSample}) {
        auto* ids = static_cast<std::unordered_set<int>*>(get(driver));
        ASSERT_NE(ids, nullptr);
        EXPECT_TRUE(ids->empty());
        delete ids;
    }
    CSharp_OctreeDriver_ClearBlockIDsForDownSample(driver);
    EXPECT_TRUE(TakeReports().empty());

    // Binding and down-sampling use the frame thread: refused here, as a null set is.
    std::unordered_set<int> nodes{INT_MAX};
    CSharp_OctreeDriver_DownSampleMaskBlocks(driver, &nodes, 0);
    CSharp_OctreeDriver_DownSampleMaskBlocks(driver, nullptr, 0);
    CSharp_OctreeDriver_Init(driver, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].message.find("OctreeDriver_DownSampleMaskBlocks"), std::string::npos) << reports[0].message;
    EXPECT_EQ(reports[1].message, "Attempt to dereference null std::unordered_set< int >");
    EXPECT_EQ(reports[2].message, "Attempt to dereference null ProjectIO::Project");
    CSharp_delete_OctreeDriver(driver);
}

// A project whose painted masks the engine's own mask writer stored: blocks 0 (the root) and 3
// (level 1, the block at y 8) of 8^3 voxels, each voxel 100 * block + (index % 50) + 1.
class MaskReaderExportsTest : public OctreeExportsTest {
protected:
    static constexpr int k_side = 8;
    static uint16_t Voxel(int block, int index) { return uint16_t(100 * block + index % 50 + 1); }
    void SetUp() override {
        OctreeExportsTest::SetUp();
        void* folder = CSharp_new_path(const_cast<char*>(m_dir.Path().string().c_str()));
        m_project = CSharp_CreateProject__SWIG_1(folder, const_cast<char*>("masks"));
        CSharp_delete_path(folder);
        m_size = CSharp_new_ivec3(k_side, k_side, k_side);
        CSharp_Project_Init(m_project, ProjectIO::UINT16, ProjectIO::SingleChannel, m_size, 1, 1);
        const std::filesystem::path qvg = static_cast<ProjectIO::Project*>(m_project)->GetPathToQvgFile();
        MaskOctree masks(ProjectIO::MaskOctreePathFor(qvg), MaskOctreeLayout{glm::ivec3(k_side), 8, 1, 1});
        for (int block : {0, 3}) {
            Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(k_side));
            auto* voxels = reinterpret_cast<uint16_t*>(raster.GetBuffer().get());
            for (int i = 0; i < k_side * k_side * k_side; ++i) voxels[i] = Voxel(block, i);
            ASSERT_TRUE(masks.SaveMaskBlock(0, block, raster));
        }
        m_reader = CSharp_new_MaskOctreeReader();
    }
    void TearDown() override {
        CSharp_delete_MaskOctreeReader(m_reader);
        CSharp_delete_ivec3(m_size);
        CSharp_delete_Project(m_project);
        OctreeExportsTest::TearDown();
    }
    void Init(int pyramidHeight = 1) {
        CSharp_MaskOctreeReader_Init(m_reader, m_project, ProjectIO::UINT16, ProjectIO::SingleChannel, m_size, 1,
                                     pyramidHeight);
    }
    // The block's voxel at (x, y, z), or -1 when the raster is not valid.
    static int At(const Raster& raster, int x, int y, int z) {
        if (!raster.Valid()) return -1;
        return reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(y, z))[x];
    }
    static Raster TakeRaster(void* handle) {
        Raster raster = *static_cast<Raster*>(handle);
        CSharp_delete_Raster(handle);
        return raster;
    }

    void* m_project = nullptr;
    void* m_size = nullptr;
    void* m_reader = nullptr;
};

// Blocks by path and by point, offsets and a box across two levels' blocks, read back as the
// writer stored them. A block never painted, a time point or path beyond the int range, and any
// point that is no place in the volume answer empty, quietly.
TEST_F(MaskReaderExportsTest, ReadsWhatTheMaskWriterStored) {
    void* reservation = CSharp_new_MemoryReservation();
    Raster before = TakeRaster(CSharp_MaskOctreeReader_GetBlock(m_reader, 0, 3, reservation));
    EXPECT_FALSE(before.Valid()) << "not opened yet";
    Init();
    const Raster three = TakeRaster(CSharp_MaskOctreeReader_GetBlock(m_reader, 0, 3, reservation));
    EXPECT_EQ(At(three, 0, 0, 0), Voxel(3, 0));
    EXPECT_EQ(At(three, 7, 7, 7), Voxel(3, 511));
    for (unsigned path : {5u, 9u, 0x80000003u}) EXPECT_EQ(At(TakeRaster(CSharp_MaskOctreeReader_GetBlock(m_reader, 0, path, reservation)), 0, 0, 0), -1) << path;
    EXPECT_EQ(At(TakeRaster(CSharp_MaskOctreeReader_GetBlock(m_reader, 0x80000000u, 3, reservation)), 0, 0, 0), -1);
    CSharp_delete_MemoryReservation(reservation);

    struct PointCase {
        int level;
        glm::vec3 point;
        int firstVoxel;  // -1: no block
        glm::vec3 offset;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PointCase points[] = {
        {1, {1, 9, 1}, Voxel(3, 0), {0, 8, 0}},
        {1, {1, 1, 1}, -1, {0, 0, 0}},  // block 1: never painted
        {0, {3, 3, 3}, Voxel(0, 0), {0, 0, 0}},
        {2, {1, 9, 1}, -1, {0, 0, 0}},  // below the tree
        {-1, {1, 9, 1}, -1, {0, 0, 0}},
        {1, {nan, 9, 1}, -1, {0, 0, 0}},
        {1, {1, inf, 1}, -1, {0, 0, 0}},
        {1, {1, 9, -1e30f}, -1, {0, 0, 0}},
    };
    for (const PointCase& c : points) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.point.x << "," << c.point.y << "," << c.point.z);
        void* point = CSharp_new_vec3(c.point.x, c.point.y, c.point.z);
        void* block = CSharp_MaskOctreeReader_GetBlockByPoint(m_reader, 0, c.level, point);
        CSharp_delete_vec3(point);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(At(*static_cast<Raster*>(CSharp_Block_raster_get(block)), 0, 0, 0), c.firstVoxel);
        EXPECT_EQ(*static_cast<glm::vec3*>(CSharp_Block_offset_get(block)), c.offset);
        CSharp_delete_Block(block);
    }
    // The offset of a level's block by its code there (block 3 is level 1's code 2); the time
    // point does not change it.
    for (unsigned timepoint : {0u, 7u, 0xffffffffu})
        EXPECT_EQ(Take(CSharp_MaskOctreeReader_GetBlockOffset(m_reader, timepoint, 1, 2)), glm::vec3(0, 8, 0));
    EXPECT_EQ(Take(CSharp_MaskOctreeReader_GetBlockOffset(m_reader, 0, 1, 7)), glm::vec3(8, 8, 8));

    // A box from y 4 to 11: its upper half is block 3's lower half, its lower half unpainted.
    void* corner = CSharp_new_vec3(0, 4, 0);
    void* size = CSharp_new_vec3(8, 8, 8);
    const Raster box = TakeRaster(CSharp_MaskOctreeReader_GetCustomBlock(m_reader, 0, 1, corner, size));
    ASSERT_TRUE(box.Valid());
    EXPECT_EQ(box.GetSize(), glm::ivec3(8));
    EXPECT_EQ(At(box, 2, 3, 5), 0);
    EXPECT_EQ(At(box, 2, 4, 5), Voxel(3, 2 + 8 * (0 + 8 * 5)));
    EXPECT_EQ(At(box, 7, 7, 7), Voxel(3, 7 + 8 * (3 + 8 * 7)));
    // A size that is no number of voxels holds nothing.
    for (float bad : {nan, inf, -inf, 1e30f}) {
        CSharp_vec3_y_set(size, bad);
        EXPECT_EQ(At(TakeRaster(CSharp_MaskOctreeReader_GetCustomBlock(m_reader, 0, 1, corner, size)), 0, 0, 0), -1)
            << bad;
    }
    CSharp_delete_vec3(corner);
    CSharp_delete_vec3(size);
    EXPECT_TRUE(TakeReports().empty());
}

// A host's pyramid height far beyond any tree: a point at such a level is answered at once
// (the block address was computed level by level) and reads nothing.
TEST_F(MaskReaderExportsTest, ALevelBeyondAnyTreeAnswersAtOnce) {
    Init(INT_MAX);
    void* point = CSharp_new_vec3(1, 9, 1);
    for (int level : {11, 1000, INT_MAX}) {
        void* block = CSharp_MaskOctreeReader_GetBlockByPoint(m_reader, 0, level, point);
        EXPECT_FALSE(static_cast<Raster*>(CSharp_Block_raster_get(block))->Valid()) << level;
        CSharp_delete_Block(block);
    }
    CSharp_delete_vec3(point);
}

TEST_F(MaskReaderExportsTest, NullArgumentsAreReportedInTheHostsWording) {
    void* point = CSharp_new_vec3(1, 1, 1);
    CSharp_MaskOctreeReader_Init(m_reader, nullptr, 1, 1, m_size, 1, 1);
    CSharp_MaskOctreeReader_Init(m_reader, m_project, 1, 1, nullptr, 1, 1);
    EXPECT_EQ(CSharp_MaskOctreeReader_GetBlock(m_reader, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CSharp_MaskOctreeReader_GetBlockByPoint(m_reader, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CSharp_MaskOctreeReader_GetCustomBlock(m_reader, 0, 0, nullptr, point), nullptr);
    EXPECT_EQ(CSharp_MaskOctreeReader_GetCustomBlock(m_reader, 0, 0, point, nullptr), nullptr);
    EXPECT_EQ(CSharp_MaskOctreeReader_GetBlockOffset(nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(TakeReportMessages(), (std::vector<std::string>{"Attempt to dereference null ProjectIO::Project",
                                                             "Attempt to dereference null glm::ivec3",
                                                             "Attempt to dereference null MemoryReservation",
                                                             "glm::vec3 const & type is null",
                                                             "glm::vec3 const & type is null",
                                                             "glm::vec3 const & type is null",
                                                             "Attempt to dereference null ProjectIO::MaskOctreeReader"}));
    CSharp_delete_vec3(point);
}

}  // namespace
