/*
 * Stands in for a project, a transformation and a host so that the octree driver can be tested
 * without files or a real memory query. Requests go into a queue served by one loader thread,
 * which makes the block, stores it in a cache and completes the ticket the caller was given. One
 * mutex guards queue, pending tickets, cache and flags, and two condition variables signal new
 * work and idleness. Tests steer it by holding the loader, naming absent or undelivered ids, and
 * waiting until it is idle.
 */
#pragma once
// Fakes for octree driver tests: an in-memory project whose loader thread can hold, drop or
// never deliver blocks; a plain transformation; a host with a forced video-memory figure.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "volume/octreedriver/fixedtransformation.h"
#include "volume/octreedriver/octreedriverhost.h"
#include "volume/octreedriver/octreenodes.h"
#include "voxels/projectsampletypes.h"
#include "voxels/raster.h"
#include "projectfileio/project.h"
#include "projectfileio/projectimplinterface.h"

namespace QvTest {

// Model coordinates: the box `bounds`; world = model translated by `offset`, scaled by `scale`.
class BoxTransformation : public FixedTransformation {
public:
    // The matrix is translation times scale, so a point is scaled first and then moved: with
    // offset (1, 0, 0) and scale 2, x = 0.5 ends at 2, not 3.
    explicit BoxTransformation(aabbf bounds, glm::vec3 offset = glm::vec3(0.0f), float scale = 1.0f)
        : FixedTransformation(bounds, glm::scale(glm::translate(glm::mat4(1.0f), offset), glm::vec3(scale)), scale) {}
};

class FakeHost : public EmptyOctreeDriverHost {
public:
    VideoMemoryReport QueryVideoMemory() override { return {m_kib, m_isFree}; }
    void DrawBox(bool, const aabbf&, const glm::vec4&) override { ++m_boxes; }
    // In KiB: 4 << 20 is 4,194,304, that is 4 GiB. Tests change it between Updates to shrink the
    // memory.
    int64_t m_kib = 4 << 20;
    // False: the figure is the whole memory, as most GL drivers report it.
    bool m_isFree = true;
    int m_boxes = 0;
};

// Finest-level voxel (x, y, z) of frame f.
inline uint32_t PhantomValue(int x, int y, int z, int f) { return uint32_t(x * 7 + y * 13 + z * 31 + f * 101) & 0xffffu; }

// Block position (in blocks of its level) of node `id` of a K-ary tree.
inline glm::ivec3 BlockPosition(int64_t id, int K, int& level) {
    level = OctreeNodes::Depth(id, K);
    int64_t j = id - OctreeNodes::FirstNodeOfLevel(K, level);
    glm::ivec3 b(0);
    for (int c = level - 1; c >= 0; --c) {
        const int64_t d = (j / OctreeNodes::Power(K, c)) % K;
        b = b * 2 + glm::ivec3(int(d & 1), int((d >> 1) & 1), K == 8 ? int((d >> 2) & 1) : 0);
    }
    return b;
}

// An in-memory project. Blocks come from `make` (by default the phantom at the finest level
// and a constant above it). A loader thread serves requests one at a time; while held, loads
// wait; ids in `neverDelivered` are taken but never cached; ids in `absent` do not exist.
class FakeProject : public ProjectIO::ProjectImplInterface {
public:
    FakeProject(int K, int height, glm::ivec3 blockSize, ProjectIO::DataType type, int frames,
                ProjectIO::Channels channels = ProjectIO::SingleChannel)
        : m_K(K), m_height(height), m_blockSize(blockSize), m_type(type), m_channels(channels), m_frames(frames) {
        // Started in the constructor body, when the mutex, the queue and the other members the
        // thread uses already exist.
        m_loader = std::thread([this] { Run(); });
    }
    // The thread must be joined here: destroying a std::thread that is still joinable ends the
    // process.
    ~FakeProject() override { Terminate(); }

    // The project shares ownership with the test's own pointer, so the test can go on steering the
    // fake after the driver has been given the handle.
    static ProjectIO::Project Handle(const std::shared_ptr<FakeProject>& fake) {
        return ProjectIO::Project(std::static_pointer_cast<ProjectIO::ProjectImplInterface>(fake));
    }

    Raster MakeBlock(int frame, int id) {
        if (m_make) return m_make(frame, id);
        const auto type = ProjectIO::DataTypeAndChannelToRasterType(m_type, m_channels);
        Raster r = Raster::ConstructEmpty(type, m_blockSize);
        int level = 0;
        const glm::ivec3 b = BlockPosition(id, m_K, level);
        const size_t voxel = r.GetBytesPerVoxel();
        const size_t sample = voxel / size_t(m_channels);
        for (int z = 0; z < m_blockSize.z; ++z)
            for (int y = 0; y < m_blockSize.y; ++y)
                for (int x = 0; x < m_blockSize.x; ++x)
                    for (int c = 0; c < int(m_channels); ++c) {
                        const glm::ivec3 g = b * m_blockSize + glm::ivec3(x, y, z);
                        const uint32_t v = level == m_height ? PhantomValue(g.x, g.y, g.z, frame) + uint32_t(c) : 1u;
                        // Channels are interleaved within a voxel. Only the low bytes of the value
                        // are copied, as a little-endian machine lays them out, so an 8-bit sample
                        // keeps it modulo 256: 300 is stored as 44.
                        std::memcpy(r.GetScanLinePtr(y, z) + x * voxel + c * sample, &v, sample);
                    }
        return r;
    }

    // Holding affects the next pick from the queue; a load already running still finishes.
    void SetHeld(bool held) {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_held = held;
        }
        m_wake.notify_all();
    }
    // Waits until no load is queued or running; false at the deadline.
    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
        std::unique_lock<std::mutex> g(m_mutex);
        // The busy flag covers a load that has left the queue but is not stored yet. While the
        // loader is held with work queued, this can only run into the deadline, so release it
        // first.
        return m_idle.wait_for(g, limit, [this] { return m_queue.empty() && !m_busy; });
    }
    size_t Queued() {
        std::lock_guard<std::mutex> g(m_mutex);
        // Does not include a load that is running, so hold the loader first when an exact count is
        // needed.
        return m_queue.size();
    }
    int Skipped() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_skipped;
    }
    int Loaded() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_loaded;
    }
    void Forget() {
        std::lock_guard<std::mutex> g(m_mutex);
        m_cache.clear();
    }

    // Set these before the first request: the loader thread reads m_make and m_neverDelivered
    // without taking the mutex.
    std::function<Raster(int, int)> m_make;
    std::set<int> m_absent;
    std::set<int> m_neverDelivered;

    // ---- ProjectImplInterface ----
    Raster GetBlock(int frame, int id, bool request, std::function<bool()> stillWanted) override {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            auto it = m_cache.find(std::make_pair(frame, id));
            if (it != m_cache.end() || !request) return it != m_cache.end() ? it->second : Raster();
        }
        // Called after the lock is released, because RequestBlock takes the same non-recursive
        // mutex. The caller gets an empty raster even if the block arrives in between, and finds
        // it on a later call.
        RequestBlock(frame, id, std::move(stillWanted));
        return Raster();
    }
    ProjectIO::BlockTicket RequestBlock(int frame, int id, std::function<bool()> stillWanted) override {
        std::lock_guard<std::mutex> g(m_mutex);
        const auto key = std::make_pair(frame, id);
        auto it = m_cache.find(key);
        if (it != m_cache.end()) return ProjectIO::BlockTicket::MakeReady(it->second);
        if (m_absent.count(id)) return ProjectIO::BlockTicket::MakeFailed("absent");
        // A repeated request for the same frame and node shares the first one's ticket and adds no
        // second load; its own stillWanted check is dropped.
        if (auto pending = m_pending.find(key); pending != m_pending.end()) return pending->second;
        if (m_stop) return ProjectIO::BlockTicket::MakeFailed("stopped");
        ProjectIO::BlockTicket ticket;
        // The map keeps a copy that the loader completes later, so copies of a ticket must share
        // their state. A pending entry and a queued load are always added together.
        m_pending.emplace(key, ticket);
        m_queue.push_back({frame, id, std::move(stillWanted)});
        m_wake.notify_all();
        return ticket;
    }
    bool DoesBlockExist(int id) override { return m_absent.count(id) == 0; }
    void Terminate() override {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_stop) return;
            m_stop = true;
        }
        m_wake.notify_all();
        // Joined outside the lock, since the loader needs the mutex to wake up and see the stop
        // flag. A second call returns early above, so an explicit Terminate followed by the
        // destructor is fine.
        if (m_loader.joinable()) m_loader.join();
    }
    void InitMemoryReservation() override {}
    void Init(ProjectIO::DataType, ProjectIO::Channels, glm::ivec3, int, int) override {}
    void Wait() override {}
    KZ::Status AddBlock(Raster, int, int, MemoryReservation, bool) override {
        return KZ::Status::NotSupported("the fake takes no blocks");
    }
    Raster GetBlockSynchronous(int frame, int id, MemoryReservation, bool) override { return MakeBlock(frame, id); }
    void FinalizeConversion() override {}
    void FreeBlock() override {}
    void UpdateCacheSize() override {}
    ProjectIO::ProjectStatus GetStatus() override { return ProjectIO::PS_VALID; }
    MemoryReserver GetReserver() override { return MemoryReserver([] {}, [] {}); }
    int GetFrameCount() override { return m_frames; }
    int GetPyramidHeight() override { return m_height; }
    int GetTreeK() override { return m_K; }
    glm::ivec3 GetBlockSize() override { return m_blockSize; }
    ProjectIO::Channels GetChannelCount() override { return m_channels; }
    ProjectIO::DataType GetDataType() override { return m_type; }
    std::filesystem::path GetPathToQvgFile() override { return m_qvgPath; }
    // The driver derives its mask file from this path with the extension .qvk. Tests that store
    // masks point it into a scratch directory.
    std::filesystem::path m_qvgPath = "/nonexistent/fake.qvg";
    uint64_t GetCacheSize() override { return 0; }
    void SetMinCacheSize(uint64_t) override {}
    void SetMaxCacheSize(uint64_t) override {}
    uint64_t GetMaxCacheSize() override { return 0; }
    glm::mat4 GetSWCTransform() override { return glm::mat4(1.0f); }
    glm::vec3 GetVoxelSize() override { return m_voxelSize; }
    void CreateIndex() override {}
    std::string GetProjectName() override { return "fake"; }

    glm::vec3 m_voxelSize{1.0f};

private:
    struct Load {
        int frame, id;
        std::function<bool()> stillWanted;
    };
    void Run() {
        std::unique_lock<std::mutex> g(m_mutex);
        for (;;) {
            m_wake.wait(g, [this] { return m_stop || (!m_held && !m_queue.empty()); });
            if (m_stop) break;
            Load load = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            // The check and the block are run without the mutex, so other threads can queue
            // requests meanwhile. The pending entry stays in place until the load is done, so a
            // duplicate request still finds its ticket.
            g.unlock();
            const bool wanted = !load.stillWanted || load.stillWanted();
            Raster block;
            if (wanted && !m_neverDelivered.count(load.id)) block = MakeBlock(load.frame, load.id);
            // Releases whatever the check captured while the mutex is free and before the ticket
            // is completed.
            load.stillWanted = nullptr;
            g.lock();
            const auto pending = m_pending.find({load.frame, load.id});
            // The entry is sure to exist: it was added with the load, and only this thread erases
            // entries. Once it is gone, a block that was not delivered can be requested and queued
            // afresh.
            const ProjectIO::BlockTicket ticket = pending->second;
            m_pending.erase(pending);
            if (!wanted) ++m_skipped;
            if (block.Valid()) {
                m_cache[{load.frame, load.id}] = block;
                ++m_loaded;
                ticket.SetReady(block);
            } else {
                ticket.SetFailed(wanted ? "never delivered" : "no longer wanted");
            }
            // Cleared after the ticket is settled and under the same lock, so a successful
            // WaitIdle means that the tickets of finished loads have their result.
            m_busy = false;
            if (m_queue.empty()) m_idle.notify_all();
        }
        // Dropped loads still release their checks' references, and fail their tickets.
        m_queue.clear();
        for (auto& [key, ticket] : m_pending) ticket.SetFailed("stopped");
        m_pending.clear();
        m_busy = false;
        m_idle.notify_all();
    }

    int m_K, m_height;
    glm::ivec3 m_blockSize;
    ProjectIO::DataType m_type;
    ProjectIO::Channels m_channels;
    int m_frames;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Load> m_queue;
    std::map<std::pair<int, int>, ProjectIO::BlockTicket> m_pending;
    std::map<std::pair<int, int>, Raster> m_cache;
    bool m_held = false, m_stop = false, m_busy = false;
    int m_skipped = 0, m_loaded = 0;
    std::thread m_loader;
};

}  // namespace QvTest
