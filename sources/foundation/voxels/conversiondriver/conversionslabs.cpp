// Leaves of a plane-wise conversion that never exist whole. A work item reads a few planes
// and, for every leaf of its strip, copies that slab of the leaf into a scratch buffer of its
// worker, LZ4-compresses it as one piece of the leaf's record (lz4joined.h) and down-samples
// it straight into the parent. The leaf's last piece joins the pieces into its record.
//
// So no leaf buffer is ever made: fresh memory, which on virtual machines costs more than
// the work done on it, is taken only for the compressed pieces and the inner blocks, and the
// buffer pool hands those back to the next strip.
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <glm/common.hpp>

#include "foundation/memorymanagement/bufferpool.h"
#include "foundation/voxels/conversiondriver/conversiondriverimpl.h"
#include "kzframework/kzcommon.h"
#include "projectfileio/lz4joined.h"
#include "projectfileio/record.h"

namespace {

// Strips whose leaves are alive at once: one is read while the one before is finished.
constexpr int k_stripsInFlight = 2;

std::string Text(const glm::ivec3& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

}  // namespace

// One leaf whose pieces are compressed as their planes arrive.
struct ConversionDriverImpl::PieceLeaf {
    struct Span {
        uint64_t at = 0;  // where in m_packed
        uint64_t size = 0;
        uint64_t last = ProjectIO::k_lz4LastUnknown;
    };
    int m_path = 0;
    glm::ivec3 m_grid{0};
    std::shared_ptr<InnerBlock> m_parent;  // none for a tree of one block
    int m_octant = 0;
    std::shared_ptr<unsigned char> m_packed;  // the compressed pieces, in the order they finish
    uint64_t m_capacity = 0;
    std::atomic<uint64_t> m_used{0};
    std::vector<Span> m_spans;  // per piece
    std::atomic<int> m_pending{0};                       // pieces still to come
    MemoryReservation m_reservation;
};

struct ConversionDriverImpl::PieceStrip {
    int m_frame = 0;
    int m_layer = 0;
    std::vector<std::shared_ptr<PieceLeaf>> m_leaves;
    uint64_t m_planeReserve = 0;
};

int ConversionDriverImpl::PiecePlanes() const {
    // About one LZ4 piece of bytes, and always whole 2x2x2 cells along z.
    const uint64_t plane = Raster::ComputeDataSize(m_rasterType, glm::ivec3(m_blockSize.x, m_blockSize.y, 1));
    const uint64_t planes = plane > 0 ? ProjectIO::k_lz4PieceBytes / plane : 0;
    return int(std::clamp<uint64_t>(planes & ~uint64_t(1), 2, uint64_t(m_blockSize.z)));
}

void ConversionDriverImpl::ProcessImagePiecewise(int frame) {
    const int L = m_levelCount;
    const int W = m_paddedSize.x;
    const int H = m_paddedSize.y;
    const int D = m_blockSize.z;
    const uint64_t V = m_bytesPerVoxel;

    const uint64_t minimal = GetMinimalNeededRAM();
    Conversion::LeafTable table;
    Conversion::FillTable(8, table, 0, 0, glm::ivec3(0), m_blockCountPerFrame, 1 << L);

    const Conversion::StripPlan plan = Conversion::PlanStrips(W, H, D, V, StripBudget(), L);
    const uint64_t blockBytes = Conversion::BlockBytes(m_blockSize, V);
    int E = plan.m_halvings;
    // A strip covers at most the target bytes of leaves (or one row of them), which bounds the
    // leaves whose compressed pieces wait at once; each plane is read once per strip, and a
    // read costs more than the leaves' pieces take, so strips are wide.
    while (E < L && (uint64_t(1) << (2 * L - E)) * blockBytes > m_stripTargetBytes) ++E;
    const int rowsPerStrip = 1 << (L - E);
    const int leavesPerStrip = rowsPerStrip << L;
    m_project.SetMinCacheSize(plan.m_layerBytes + minimal);

    const int P = PiecePlanes();
    const int pieces = (D + P - 1) / P;
    const uint64_t pieceBound = ProjectIO::Lz4PieceBound(uint64_t(P) * (blockBytes / uint64_t(D)));
    // The compressed pieces, and the record they are joined into.
    const uint64_t leafReserve = uint64_t(pieces) * pieceBound + ProjectIO::k_payloadPrefixSize + blockBytes;
    ComputeInnerOverhangs();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_building.clear();
    }
    const std::shared_ptr<LeafGate> gate = m_leafGate;

    for (int i = 0; i < (1 << L) && !Failed(); ++i) {
        for (int s = 0; s < (1 << E) && !Failed(); ++s) {
            {
                std::unique_lock<std::mutex> lock(gate->m_mutex);
                gate->m_released.wait(lock, [&] {
                    return gate->m_alive + leavesPerStrip <= k_stripsInFlight * leavesPerStrip || Failed();
                });
                if (Failed()) break;
            }
            auto strip = std::make_shared<PieceStrip>();
            strip->m_frame = frame;
            strip->m_layer = i;
            strip->m_planeReserve = 2 * uint64_t(W) * uint64_t(H) * V;
            for (int by = 0; by < rowsPerStrip && !Failed(); ++by) {
                for (int bx = 0; bx < (1 << L) && !Failed(); ++bx) {
                    const glm::ivec3 grid(bx, by + s * rowsPerStrip, i);
                    const auto it = table.find(grid);
                    if (it == table.end()) {
                        Fail("leaf " + Text(grid) + " is not part of the tree.");
                        break;
                    }
                    // Reserved here, on the scheduling thread, like every parent it needs:
                    // the workers never wait for memory that another of them holds.
                    auto leaf = std::make_shared<PieceLeaf>();
                    leaf->m_reservation = Reserve(leafReserve, "one block");
                    if (Failed()) break;
                    leaf->m_path = it->second;
                    leaf->m_grid = grid;
                    leaf->m_capacity = uint64_t(pieces) * pieceBound;
                    leaf->m_packed = BufferPool::Acquire(leaf->m_capacity, false);
                    if (!leaf->m_packed) {
                        Fail("the compressed pieces of a block could not be allocated.");
                        break;
                    }
                    leaf->m_spans.assign(size_t(pieces), {});
                    leaf->m_pending = pieces;
                    for (int p = it->second; p > 0;)
                        if (!EnsureInnerBlock(p = (p - 1) / 8, frame)) break;
                    if (Failed()) break;
                    if (leaf->m_path > 0) {
                        const int parent = (leaf->m_path - 1) / 8;
                        leaf->m_octant = leaf->m_path - 8 * parent - 1;
                        std::lock_guard<std::mutex> lock(m_mutex);
                        const auto found = m_building.find(parent);
                        if (found != m_building.end()) leaf->m_parent = found->second;
                    }
                    if (leaf->m_path > 0 && !leaf->m_parent) {
                        Fail("inner block of leaf " + std::to_string(leaf->m_path) + " was not prepared.");
                        break;
                    }
                    {
                        std::lock_guard<std::mutex> lock(gate->m_mutex);
                        ++gate->m_alive;
                    }
                    strip->m_leaves.push_back(leaf);
                }
            }
            if (Failed()) break;
            for (int q = 0; q < pieces; ++q) Post([this, strip, q] { PieceTask(strip, q); });
        }
    }
    m_taskManager.WaitUntilIdle();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_building.clear();
}

void ConversionDriverImpl::PieceTask(const std::shared_ptr<PieceStrip>& strip, int q) {
    const glm::ivec3 source = m_dataSize;
    const int P = PiecePlanes();
    const int j0 = q * P;
    const int count = std::min(P, m_blockSize.z - j0);
    const size_t V = size_t(m_bytesPerVoxel);
    const int z0 = strip->m_layer * m_blockSize.z + j0;
    // A strip wholly below the source's last row is padding in every plane.
    const bool below = strip->m_leaves.front()->m_grid.y * m_blockSize.y >= source.y;
    const int readable = below ? 0 : std::clamp(source.z - z0, 0, count);

    std::vector<Raster> planes(static_cast<size_t>(readable));
    MemoryReservation reservation;
    if (readable > 0) {
        reservation = Reserve(strip->m_planeReserve * uint64_t(readable), "the planes of one piece");
        if (Failed()) return;
    }
    const int readFrame = m_project.GetStatus() == ProjectIO::PS_CONVERTING ? strip->m_frame : 0;
    for (int j = 0; j < readable; ++j) {
        Raster& plane = planes[size_t(j)];
        plane = m_input.ReadBlock(glm::ivec3(0, 0, z0 + j), glm::ivec3(source.x, source.y, 1), readFrame);
        if (!plane.Valid() || plane.GetSize() != glm::ivec3(source.x, source.y, 1) || plane.GetDataType() != m_rasterType) {
            FailRead("plane " + std::to_string(z0 + j) + " of frame " + std::to_string(readFrame));
            return;
        }
    }

    // The slab of one leaf, in the leaf's own byte layout; kept by the worker for every piece.
    const glm::ivec3 slabSize(m_blockSize.x, m_blockSize.y, count);
    const uint64_t slabBytes = Raster::ComputeDataSize(m_rasterType, slabSize);
    thread_local std::vector<unsigned char> t_slab;
    thread_local std::vector<unsigned char> t_compressed;
    if (t_slab.size() < slabBytes) t_slab.resize(size_t(slabBytes));
    const uint64_t bound = ProjectIO::Lz4PieceBound(slabBytes);
    if (t_compressed.size() < bound) t_compressed.resize(size_t(bound));
    Raster slab = Raster::ConstructFromData(m_rasterType, slabSize,
                                            std::shared_ptr<unsigned char>(t_slab.data(), [](unsigned char*) {}));
    const size_t line = slab.GetScanLineSizeAligned();
    const glm::ivec3 half = m_blockSize / 2;

    for (const std::shared_ptr<PieceLeaf>& leaf : strip->m_leaves) {
        if (Failed()) return;
        const int x0 = leaf->m_grid.x * m_blockSize.x;
        const int y0 = leaf->m_grid.y * m_blockSize.y;
        // Voxels of each line that lie inside the source; the rest of the line is padding.
        const size_t inside = size_t(std::clamp(source.x - x0, 0, m_blockSize.x)) * V;
        for (int j = 0; j < count; ++j) {
            for (int y = 0; y < m_blockSize.y; ++y) {
                unsigned char* target = slab.GetScanLinePtr(y, j);
                size_t copied = 0;
                if (j < readable && y0 + y < source.y && inside > 0) {
                    std::memcpy(target, planes[size_t(j)].GetScanLinePtr(y0 + y, 0) + size_t(x0) * V, inside);
                    copied = inside;
                }
                std::memset(target + copied, 0, line - copied);
            }
        }
        uint64_t last = ProjectIO::k_lz4LastUnknown;
        const uint64_t size = ProjectIO::CompressLz4Piece(t_slab.data(), slabBytes, t_compressed.data(), bound, &last);
        const uint64_t at = leaf->m_used.fetch_add(size);
        if (size > 0 && at + size <= leaf->m_capacity) {
            std::memcpy(leaf->m_packed.get() + at, t_compressed.data(), size_t(size));
            leaf->m_spans[size_t(q)] = {at, size, last};
        }
        if (const std::shared_ptr<InnerBlock>& parent = leaf->m_parent) {
            // The whole leaf's edge rule, in the slab's own planes.
            const glm::ivec3 bit(leaf->m_octant & 1, (leaf->m_octant >> 1) & 1, (leaf->m_octant >> 2) & 1);
            glm::ivec3 edge = OctantEdge(*parent, leaf->m_octant);
            const int pairedZ = std::clamp(half.z - edge.z, 0, half.z);
            edge.z = count / 2 - std::clamp(pairedZ - j0 / 2, 0, count / 2);
            if (!slab.DownSample2XInto(parent->m_result, bit * half + glm::ivec3(0, 0, j0 / 2), edge, parent->m_majority)) {
                Fail("inner block " + std::to_string(parent->m_path) + " could not be down-sampled.");
                return;
            }
        }
        if (leaf->m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1) FinishPieceLeaf(*strip, *leaf);
    }
}

void ConversionDriverImpl::FinishPieceLeaf(const PieceStrip& strip, PieceLeaf& leaf) {
    const uint64_t u = Raster::ComputeDataSize(m_rasterType, m_blockSize);
    const uint64_t slabBytes = u / uint64_t(m_blockSize.z) * uint64_t(PiecePlanes());
    std::vector<ProjectIO::Lz4Piece> pieces;
    uint64_t total = 0;
    for (const PieceLeaf::Span& span : leaf.m_spans) {
        if (span.size == 0) {
            Fail("a piece of block " + std::to_string(leaf.m_path) + " could not be compressed.");
            return;
        }
        pieces.push_back({leaf.m_packed.get() + span.at, span.size, span.last});
        total += span.size;
    }
    // Joined, the block is never longer than its pieces; past the raw size it is stored raw.
    // Records take buffers of the pieces' size class (which holds a raw block too): each
    // goes on to the next leaf's pieces or record, where a size of its own would be fresh.
    std::shared_ptr<unsigned char> payload;
    uint64_t joined = 0;
    if (total < u) {
        payload = BufferPool::Acquire(leaf.m_capacity, false);
        if (payload) joined = ProjectIO::JoinLz4Pieces(pieces, payload.get() + ProjectIO::k_payloadPrefixSize, total);
    }
    int32_t c = int32_t(joined);
    if (joined == 0 || joined >= u) {
        // The voxels stored as they are, decoded again from their pieces.
        c = -1;
        payload = BufferPool::Acquire(std::max(leaf.m_capacity, ProjectIO::k_payloadPrefixSize + u), false);
    }
    if (!payload) {
        Fail("the record of block " + std::to_string(leaf.m_path) + " could not be allocated.");
        return;
    }
    unsigned char* body = payload.get() + ProjectIO::k_payloadPrefixSize;
    if (c < 0) {
        for (size_t k = 0; k < pieces.size(); ++k) {
            const uint64_t begin = uint64_t(k) * slabBytes;
            const int expected = int(std::min(slabBytes, u - begin));
            if (LZ4_decompress_safe(reinterpret_cast<const char*>(pieces[k].data), reinterpret_cast<char*>(body + begin),
                                    int(pieces[k].size), expected) != expected) {
                Fail("a piece of block " + std::to_string(leaf.m_path) + " did not decode again.");
                return;
            }
        }
    }
    const int32_t raw = int32_t(u);
    std::memcpy(payload.get(), &c, 4);
    std::memcpy(payload.get() + 4, &raw, 4);
    const uint64_t bytes = ProjectIO::k_payloadPrefixSize + (c < 0 ? u : joined);
    leaf.m_packed.reset();
    RecordOverhang(leaf.m_path, leaf.m_grid * m_blockSize);
    if (!m_project.AddEncodedBlock(payload, bytes, strip.m_frame, leaf.m_path, leaf.m_reservation)) {
        Fail("the project refused block " + std::to_string(leaf.m_path) + " of frame " + std::to_string(strip.m_frame) + ".");
        return;
    }
    leaf.m_reservation = MemoryReservation();
    AddProgress(1);
    {
        std::lock_guard<std::mutex> lock(m_leafGate->m_mutex);
        --m_leafGate->m_alive;
    }
    m_leafGate->m_released.notify_all();
    if (leaf.m_parent) {
        leaf.m_parent->m_octantReservations[leaf.m_octant] = MemoryReservation();
        if (leaf.m_parent->m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1) FinishInnerBlock(leaf.m_parent);
        leaf.m_parent.reset();
    }
}
