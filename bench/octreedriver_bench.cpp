// The octree driver's per-frame cost and its uploads (run under xvfb-run).
//
// 1. ms per OctreeDriver::Update with every wanted block already cached, at about 10^3,
//    10^4 and 10^5 cached nodes (a quadtree of 8x8x1 blocks cut at maxLevel), beside a bare
//    recursive walk over the same nodes with the same child boxes and frustum tests.
// 2. Eviction of many blocks in one frame: one heap rebuild per frame (the driver) against one
//    rebuild per evicted block, on the same heap, stamps and count.
// 3. Upload MB/s of VoxelTexture::Upload per voxel type against a plain glTexSubImage3D of the
//    same bytes into an allocated texture of the same format.
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/gl/octreefakes.h"
#include "volume/octreedriver/octreedriver.h"
#include "volume/octreedriver/voxeltexture.h"
#include "rendering/kzfbo/kzglwindow.h"
#include "projectfileio/minheap.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Nodes are numbered level by level, so the children of node a sit at a * K + 1 to a * K + K: with
// K = 4, node 0 has 1 to 4 and node 1 has 5 to 8. No child pointers are read. The result counts a
// itself plus whatever was visited below it.
int Walk(const OctreeNodes::CullState& cull, int a, const aabbf& bounds, int K, int nodes, int levelsLeft) {
    int visited = 1;
    // A node is counted before it is tested, so one that is not refined still adds 1. levelsLeft
    // falls to 1 on the deepest level, which stops the recursion there.
    if (levelsLeft == 1 || !OctreeNodes::IsRefinementNeeded(cull, bounds)) return visited;
    for (int i = 0; i < K && a * K + i + 1 < nodes; ++i)
        visited += Walk(cull, a * K + i + 1, OctreeNodes::ChildBounds(bounds, i, K), K, nodes, levelsLeft - 1);
    return visited;
}

// Fills a driver's cache from a fake project first, then times Update and the bare walk over the
// same tree, so neither figure contains the loading of blocks.
void UpdateFigures() {
    // The walk's cull state below gets the same 1e9; the two must stay equal, or the ratio
    // compares different refinement decisions.
    ConfigManager::SetFloatVariable("blockStop", 1e9f);
    const aabbf box{glm::vec3(-0.5f), glm::vec3(0.5f)};
    QvTest::BoxTransformation transformation(box);
    QvTest::FakeHost host;
    host.m_kib = 16 << 20;
    auto fake = std::make_shared<QvTest::FakeProject>(4, 8, glm::ivec3(8, 8, 1), ProjectIO::UINT8, 1);
    const Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(8, 8, 1));
    // One raster built beforehand answers every request, whatever its arguments, so no block
    // content is generated during the fill.
    fake->m_make = [block](int, int) { return block; };
    std::printf("Update with every wanted block cached (quadtree, 8x8x1 blocks)\n");
    std::printf("%10s %14s %16s %8s\n", "cached", "Update ms", "bare walk ms", "ratio");
    // A quadtree with 6, 8 or 9 full levels has 1365, 21845 or 87381 nodes, from (4^levels - 1) /
    // 3.
    for (const int maxLevel : {6, 8, 9}) {
        ConfigManager::SetIntVariable("maxLevel", maxLevel);
        OctreeDriver driver;
        driver.Init(QvTest::FakeProject::Handle(fake), &transformation, nullptr, nullptr, &host, false);
        driver.SetUseFakeHeadPosition(true);
        driver.SetFakeHeadPosition(glm::vec3(0.0f, -3.0f, 0.0f));
        const int64_t wanted = OctreeNodes::NodeCount(4, maxLevel - 1);
        // Each round asks for blocks and waits for the fake project to go idle, so the next Update
        // can pick up the results. The cap of 200 ends a fill that never reaches the wanted count;
        // the timing then runs with what is cached, and the first printed column shows that
        // number.
        for (int i = 0; i < 200 && driver.GetCachedBlockCount() < wanted; ++i) {
            driver.Update();
            fake->WaitIdle();
        }
        // One more untimed frame takes up whatever the last fill round left over.
        driver.Update();
        const int frames = 20;
        auto start = Clock::now();
        for (int i = 0; i < frames; ++i) driver.Update();
        const double update = Ms(start) / frames;
        OctreeNodes::CullState cull;
        // An identity matrix leaves clip space equal to world space, so the frustum spans -1 to 1
        // on each axis while the box spans only -0.5 to 0.5.
        cull.frustum = Frustum::FromMatrix(glm::mat4(1.0f));  // the unit cube: every node inside
        cull.blockStop = 1e9f;
        // Same point as the driver's fake head position above; change both together.
        cull.eye = glm::vec3(0.0f, -3.0f, 0.0f);
        cull.blockSize = glm::ivec3(8, 8, 1);
        // Summed over all frames and printed, which keeps the walk's result in use so that it
        // cannot be optimised away. Each walk is identical, so dividing by frames gives the count
        // of one.
        int visited = 0;
        start = Clock::now();
        for (int i = 0; i < frames; ++i) visited += Walk(cull, 0, box, 4, driver.GetNodeCount(), maxLevel);
        const double walk = Ms(start) / frames;
        std::printf("%10lld %14.3f %16.3f %8.1f   (walk visited %d)\n", static_cast<long long>(driver.GetCachedBlockCount()),
                    update, walk, update / walk, visited / frames);
    }
}

// Both heaps get the same ids and read the same stamps, so they differ only in how often they are
// rebuilt.
void EvictionFigures() {
    std::printf("\nEvicting many blocks in one frame (heap of 100000 entries)\n");
    std::printf("%10s %18s %22s %8s\n", "evicted", "one rebuild ms", "rebuild per block ms", "ratio");
    std::vector<int64_t> stamps(100000);
    // The fixed seed gives the same stamps on each run.
    std::mt19937_64 random(7);
    for (auto& s : stamps) s = int64_t(random() % 1000000);
    for (const int evict : {100, 1000, 10000}) {
        ProjectIO::MinHeap a, b;
        // The heaps hold ids and look the stamps up through this pointer. Changing a stamp
        // therefore upsets the order of entries already pushed until Rebuild is called.
        a.values = b.values = &stamps;
        for (uint64_t i = 0; i < stamps.size(); ++i) {
            a.Push(i);
            b.Push(i);
        }
        // Stamps refreshed after the pushes, as a traversal does.
        for (auto& s : stamps) s = int64_t(random() % 1000000);
        uint64_t id = 0, checksumA = 0, checksumB = 0;
        auto start = Clock::now();
        // One rebuild is enough here because no stamp changes during the pops that follow; its
        // cost belongs to the timed span.
        a.Rebuild();
        for (int i = 0; i < evict && a.Top(id); ++i) {
            a.Pop();
            // Equal stamps may come out under different ids, so the stamps are summed and not the
            // ids: a tie then causes no mismatch.
            checksumA += uint64_t(stamps[id]);
        }
        const double once = Ms(start);
        start = Clock::now();
        for (int i = 0; i < evict; ++i) {
            // For 10000 evictions this runs 10000 times, on a heap that shrinks from 100000
            // entries to 90001.
            b.Rebuild();
            if (!b.Top(id)) break;
            b.Pop();
            checksumB += uint64_t(stamps[id]);
        }
        const double each = Ms(start);
        std::printf("%10d %18.3f %22.3f %8.1f%s\n", evict, once, each, each / once,
                    checksumA == checksumB ? "" : "   (orders differ!)");
    }
}

// One row of the upload table: format and pixelType describe the raster's bytes in memory,
// internalFormat the storage the plain texture is allocated with.
struct TypeCase {
    const char* name;
    Raster::DataType type;
    GLenum internalFormat, format, pixelType;
};

void UploadFigures() {
    // The 32-bit integer rows name 16-bit storage, since OpenGL has no 32-bit normalised colour
    // formats; their uploads include a conversion of each value.
    const TypeCase cases[] = {
        {"R8", Raster::R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
        {"R16", Raster::R16, GL_R16, GL_RED, GL_UNSIGNED_SHORT},
        {"R32", Raster::R32, GL_R16, GL_RED, GL_UNSIGNED_INT},
        {"RG8", Raster::RG8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
        {"RG16", Raster::RG16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT},
        {"RG32", Raster::RG32, GL_RG16, GL_RG, GL_UNSIGNED_INT},
        {"RGB8", Raster::RGB8, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {"RGB16", Raster::RGB16, GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT},
        {"RGB32", Raster::RGB32, GL_RGB16, GL_RGB, GL_UNSIGNED_INT},
        {"RGBA8", Raster::RGBA8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {"RGBA16", Raster::RGBA16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
        {"RGBA32", Raster::RGBA32, GL_RGBA16, GL_RGBA, GL_UNSIGNED_INT},
        {"RF", Raster::RF, GL_R32F, GL_RED, GL_FLOAT},
        {"RGF", Raster::RGF, GL_RG32F, GL_RG, GL_FLOAT},
        {"RGBF", Raster::RGBF, GL_RGB32F, GL_RGB, GL_FLOAT},
        {"RGBAF", Raster::RGBAF, GL_RGBA32F, GL_RGBA, GL_FLOAT},
        {"RHF", Raster::RHF, GL_R16F, GL_RED, GL_HALF_FLOAT},
        {"RGHF", Raster::RGHF, GL_RG16F, GL_RG, GL_HALF_FLOAT},
        {"RGBHF", Raster::RGBHF, GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
        {"RGBAHF", Raster::RGBAHF, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    };
    const glm::ivec3 size(64);
    std::printf("\nUploads of 64^3 blocks\n");
    std::printf("%8s %14s %20s %8s\n", "type", "Upload MB/s", "glTexSubImage3D MB/s", "ratio");
    for (const TypeCase& c : cases) {
        const Raster raster = Raster::ConstructEmpty(c.type, size);
        const double mb = double(raster.GetDataSize()) / (1024.0 * 1024.0);
        // Aims at about 64 MiB per type: an R8 block is 0.25 MiB and gets 256 rounds, an RGBAF
        // block is 4 MiB and gets 16. The minimum of 4 matters only for blocks above 16 MiB.
        const int rounds = std::max(4, int(64.0 / mb));
        VoxelTexture texture;
        texture.Create();
        // An untimed first upload keeps first-use costs out of the figure, as the glTexImage3D
        // call does for the plain texture.
        texture.Upload(raster);
        glFinish();
        auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) texture.Upload(raster);
        // Uploads may still be queued when the calls return, so the clock is read only after the
        // GPU has finished them. The glFinish before the start keeps earlier work out in the same
        // way.
        glFinish();
        const double ours = mb * rounds / (Ms(start) / 1000.0);

        GLuint plain = 0;
        glGenTextures(1, &plain);
        glBindTexture(GL_TEXTURE_3D, plain);
        glTexImage3D(GL_TEXTURE_3D, 0, c.internalFormat, size.x, size.y, size.z, 0, c.format, c.pixelType, nullptr);
        // Rows of 64 voxels are multiples of 4 bytes for every type here (64 for R8, 192 for
        // RGB8), so no row padding is assumed. A width of 63 in R8 would make OpenGL step 64 bytes
        // per row and no longer match packed data.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glFinish();
        start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, size.x, size.y, size.z, c.format, c.pixelType,
                            raster.GetBuffer().get());
        glFinish();
        const double reference = mb * rounds / (Ms(start) / 1000.0);
        glBindTexture(GL_TEXTURE_3D, 0);
        glDeleteTextures(1, &plain);
        std::printf("%8s %14.0f %20.0f %8.2f\n", c.name, ours, reference, ours / reference);
    }
}

}  // namespace

int main() {
    KZ::GLWindowSettings settings;
    settings.width = 256;
    settings.height = 256;
    auto window = KZ::GLWindow::Create(settings);
    if (!window) {
        std::fprintf(stderr, "No OpenGL context: run under xvfb-run\n");
        return 1;
    }
    // The upload figures call OpenGL directly, so the context has to be current before they run,
    // and window must outlive them.
    window->MakeCurrent();
    UpdateFigures();
    EvictionFigures();
    UploadFigures();
    BenchConditions::PrintLoad();
    return 0;
}
