// Blocks of a plane-wise conversion that never exist whole. A work item reads a few planes
// and, for every leaf of its strip, copies that slab of the leaf into a scratch buffer of its
// worker, LZ4-compresses it as one piece of the leaf's record (lz4joined.h) and down-samples
// it into the matching piece of the parent. A parent's piece is complete once the four
// children beside each other delivered its planes: it is compressed and down-sampled into its
// own parent in turn, and its buffer goes back to the pool. A block's last piece joins the
// pieces into its record.
//
// So no block buffer is ever made: fresh memory, which on virtual machines costs more than
// the work done on it, is taken only for the compressed pieces and the few parent pieces
// being filled, and the buffer pool hands those back to the next ones.
#include <lz4.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <glm/common.hpp>

#include "foundation/memorymanagement/bufferpool.h"
#include "storage/conversiondriver/conversiondriverimpl.h"
#include "storage/conversiondriver/voxeltext.h"
#include "kzframework/kzcommon.h"
#include "projectfileio/lz4joined.h"
#include "projectfileio/record.h"

namespace {

// Strips whose leaves are alive at once: one is read while the one before is finished.
constexpr int k_stripsInFlight = 2;
// The chunks that compressed pieces are packed into.
constexpr uint64_t k_packChunkBytes = uint64_t(4) << 20;

// A worker's scratch bytes, grown when needed and never cleared: every use writes what it
// reads, and clearing fresh memory only adds a pass over it. Taken from the buffer pool, so
// that a new worker's first touches fault in huge pages rather than hundreds of small ones,
// and the next conversion's workers take the same memory again.
class Scratch {
public:
    unsigned char* Get(uint64_t bytes) {
        if (bytes > m_size) {
            m_data.reset();
            m_data = BufferPool::Acquire(bytes, false);
            if (!m_data) throw std::bad_alloc();
            m_size = bytes;
        }
        return m_data.get();
    }
    uint64_t Size() const { return m_size; }

private:
    std::shared_ptr<unsigned char> m_data;
    uint64_t m_size = 0;
};

}  // namespace

// One block whose pieces are compressed as their planes arrive: a leaf, whose slabs the
// work items cut from the planes, or an inner block, whose pieces its children fill.
struct ConversionDriverImpl::PieceBlock {
    struct Span {
        const unsigned char* data = nullptr;  // in one of m_chunks
        uint64_t size = 0;
        uint64_t last = ProjectIO::k_lz4LastUnknown;
    };
    int m_path = 0;
    int m_frame = 0;
    bool m_leaf = true;
    glm::ivec3 m_grid{0};                  // leaves: the grid position
    std::shared_ptr<PieceBlock> m_parent;  // none for the root
    int m_octant = 0;
    // The compressed pieces, packed in the order they finish into chunks of the buffer
    // pool. Chunks go back as soon as the block is written, and the blocks still being
    // compressed take them: fresh memory is needed for few more than one strip's pieces.
    std::mutex m_packLock;
    std::vector<std::shared_ptr<unsigned char>> m_chunks;
    uint64_t m_chunkBytes = 0;
    uint64_t m_chunkUsed = 0;
    std::vector<Span> m_spans;  // per piece
    std::atomic<int> m_pending{0};  // pieces still to come
    MemoryReservation m_reservation;

    // Inner blocks: the down-sampling rule of the whole block, and per piece its voxels while
    // the children fill them and the plane deliveries still missing (four per plane).
    glm::ivec3 m_overhang{0};
    bool m_majority = false;
    std::mutex m_slabLock;
    std::vector<std::shared_ptr<unsigned char>> m_slabs;
    std::unique_ptr<std::atomic<int>[]> m_missing;

    // Room for `size` bytes of compressed pieces; null when out of memory.
    unsigned char* Pack(uint64_t size);
};

struct ConversionDriverImpl::PieceStrip {
    int m_frame = 0;
    int m_layer = 0;
    std::vector<std::shared_ptr<PieceBlock>> m_leaves;
};

// One piece of every leaf of a strip: chunk tasks read bands of rows into the leaves' slabs,
// and once all are in each leaf's slab is compressed and folded into its parent.
struct ConversionDriverImpl::PieceUnit {
    std::shared_ptr<PieceStrip> m_strip;
    int m_piece = 0;
    int m_count = 0;     // planes in this piece
    int m_readable = 0;  // of them inside the source
    int m_chunkRows = 0;
    int m_chunks = 0;
    uint64_t m_slabBytes = 0;  // of one leaf
    uint64_t m_bytes = 0;  // counted against the unit budget until released
    std::mutex m_slabLock;
    std::vector<std::shared_ptr<unsigned char>> m_slabs;  // per leaf
    std::atomic<int> m_pendingChunks{0};
    std::atomic<int> m_pendingLeaves{0};
};

int ConversionDriverImpl::PiecePlanes() const {
    // About one LZ4 piece of bytes, and always whole 2x2x2 cells along z.
    const uint64_t plane = Raster::ComputeDataSize(m_rasterType, glm::ivec3(m_blockSize.x, m_blockSize.y, 1));
    const uint64_t planes = plane > 0 ? m_pieceTargetBytes.load() / plane : 0;
    return int(std::clamp<uint64_t>(planes & ~uint64_t(1), 2, uint64_t(m_blockSize.z)));
}

void ConversionDriverImpl::ProcessImagePiecewise(int frame) {
    const int L = m_levelCount;
    const int D = m_blockSize.z;

    const LayerPlan layers = PlanLayers();
    const uint64_t blockBytes = layers.blockBytes;
    int E = layers.strips.m_halvings;
    // A strip covers at most the target bytes of leaves (or one row of them), which bounds the
    // leaves whose compressed pieces wait at once. A source that reads bands of rows gives
    // each strip only its own rows: strips are one row of leaves, so that the first leaves
    // are done, and written, early and fewer pieces wait at once. Otherwise each plane is
    // read whole once per strip, and a read costs more than the leaves' pieces take, so
    // strips are wide.
    const bool bands = m_input.HasSupportOfRowReads();
    while (E < L && (bands || (uint64_t(1) << (2 * L - E)) * blockBytes > m_stripTargetBytes)) ++E;
    const int rowsPerStrip = 1 << (L - E);
    const int leavesPerStrip = rowsPerStrip << L;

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
            for (int by = 0; by < rowsPerStrip && !Failed(); ++by) {
                for (int bx = 0; bx < (1 << L) && !Failed(); ++bx) {
                    const glm::ivec3 grid(bx, by + s * rowsPerStrip, i);
                    const int path = LeafPath(layers.table, grid);
                    if (path < 0) break;
                    // Reserved here, on the scheduling thread, like every parent it needs:
                    // the workers never wait for memory that another of them holds.
                    std::shared_ptr<PieceBlock> parent;
                    if (path > 0) parent = EnsurePieceParent((path - 1) / 8, frame);
                    if (Failed()) break;
                    auto leaf = std::make_shared<PieceBlock>();
                    leaf->m_reservation = Reserve(leafReserve, "one block");
                    if (Failed()) break;
                    leaf->m_path = path;
                    leaf->m_frame = frame;
                    leaf->m_grid = grid;
                    leaf->m_parent = parent;
                    leaf->m_octant = leaf->m_path > 0 ? (leaf->m_path - 1) % 8 : 0;
                    PreparePieces(*leaf, pieces);
                    {
                        std::lock_guard<std::mutex> lock(gate->m_mutex);
                        ++gate->m_alive;
                    }
                    strip->m_leaves.push_back(leaf);
                }
            }
            if (Failed()) break;
            for (int q = 0; q < pieces && !Failed(); ++q) PostPieceUnit(strip, q);
        }
    }
    m_taskManager.WaitUntilIdle();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_building.clear();
}

void ConversionDriverImpl::PostPieceUnit(const std::shared_ptr<PieceStrip>& strip, int q) {
    const glm::ivec3 source = m_dataSize;
    const int P = PiecePlanes();
    auto unit = std::make_shared<PieceUnit>();
    unit->m_strip = strip;
    unit->m_piece = q;
    unit->m_count = std::min(P, m_blockSize.z - q * P);
    const int z0 = strip->m_layer * m_blockSize.z + q * P;
    const bool below = strip->m_leaves.front()->m_grid.y * m_blockSize.y >= source.y;
    unit->m_readable = below ? 0 : std::clamp(source.z - z0, 0, unit->m_count);
    if (unit->m_readable == 0) {
        Post([this, unit] { PaddingUnitTask(unit); });
        return;
    }
    const glm::ivec3 slabSize(m_blockSize.x, m_blockSize.y, unit->m_count);
    const uint64_t slabBytes = Raster::ComputeDataSize(m_rasterType, slabSize);
    unit->m_bytes = slabBytes * uint64_t(strip->m_leaves.size());
    // The slabs of the pieces in flight are bounded by a budget of their own, whatever the
    // plane size: one piece always goes, so a very wide plane is slow rather than refused.
    {
        const std::shared_ptr<LeafGate> gate = m_leafGate;
        std::unique_lock<std::mutex> lock(gate->m_mutex);
        gate->m_released.wait(lock, [&] {
            return gate->m_unitBytes == 0 || gate->m_unitBytes + unit->m_bytes <= m_unitBudgetBytes.load() || Failed();
        });
        if (Failed()) return;
        gate->m_unitBytes += unit->m_bytes;
    }
    unit->m_slabBytes = slabBytes;
    // Rows are read in chunks of about the chunk target, whole planes' width each: the chunks
    // of one piece decode in parallel and no plane is held whole.
    const int stripRows = int(strip->m_leaves.size() >> m_levelCount) * m_blockSize.y;
    const uint64_t rowBytes = uint64_t(source.x) * m_bytesPerVoxel * uint64_t(unit->m_readable);
    int chunkRows = stripRows;
    if (m_input.HasSupportOfRowReads()) {
        const uint64_t fit = std::max<uint64_t>(1, m_readChunkBytes.load() / std::max<uint64_t>(rowBytes, 1));
        chunkRows = int(std::min<uint64_t>(fit >= 64 ? fit / 64 * 64 : fit, uint64_t(stripRows)));
    }
    unit->m_chunkRows = chunkRows;
    const int chunks = (stripRows + chunkRows - 1) / chunkRows;
    unit->m_chunks = chunks;
    unit->m_pendingChunks = chunks;
    unit->m_pendingLeaves = int(strip->m_leaves.size());
    // Rows that decode as one stream are read chunk after chunk by one worker: chunks read at
    // once would each decode the rows above them again.
    if (m_input.ReadsRowsInOrder() && chunks > 1) {
        Post([this, unit, chunks] {
            for (int c = 0; c < chunks; ++c) ChunkTask(unit, c);
        });
        return;
    }
    for (int c = 0; c < chunks; ++c) Post([this, unit, c] { ChunkTask(unit, c); });
}

void ConversionDriverImpl::ReleaseUnit(PieceUnit& unit) {
    {
        std::lock_guard<std::mutex> lock(unit.m_slabLock);
        unit.m_slabs.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_leafGate->m_mutex);
        m_leafGate->m_unitBytes -= unit.m_bytes;
    }
    unit.m_bytes = 0;
    m_leafGate->m_released.notify_all();
}

void ConversionDriverImpl::ChunkTask(const std::shared_ptr<PieceUnit>& unit, int c) {
    const PieceStrip& strip = *unit->m_strip;
    const glm::ivec3 source = m_dataSize;
    const size_t V = size_t(m_bytesPerVoxel);
    const int stripRow = strip.m_leaves.front()->m_grid.y * m_blockSize.y;  // the strip's first row
    const int stripRows = int(strip.m_leaves.size() >> m_levelCount) * m_blockSize.y;
    const int y0 = c * unit->m_chunkRows;                                  // in the strip's rows
    const int y1 = std::min(y0 + unit->m_chunkRows, stripRows);
    // The chunk's rows inside the source.
    const int first = std::min(stripRow + y0, source.y);
    const int last = std::clamp(stripRow + y1, first, source.y);
    const int z0 = strip.m_layer * m_blockSize.z + unit->m_piece * PiecePlanes();
    const int readFrame = m_project.GetStatus() == ProjectIO::PS_CONVERTING ? strip.m_frame : 0;
    const glm::ivec3 slabSize(m_blockSize.x, m_blockSize.y, unit->m_count);
    // A source that reads bands of rows reads them straight into the leaves' slabs; any other
    // reads whole planes, which are copied into the slabs.
    const bool inPlace = m_input.HasSupportOfRowReads();
    // A unit read in one chunk from whole planes is finished by it, leaf after leaf, in this
    // worker's scratch; otherwise the chunks fill the unit's own slabs, which the first chunk
    // to run takes (units waiting for a worker hold no memory).
    const bool single = unit->m_chunks == 1;
    if ((inPlace || !single) && !Failed()) {
        std::lock_guard<std::mutex> lock(unit->m_slabLock);
        if (unit->m_slabs.empty()) {
            unit->m_slabs.resize(strip.m_leaves.size());
            for (std::shared_ptr<unsigned char>& slab : unit->m_slabs) {
                // Every byte is written by the chunk tasks, padding included.
                slab = BufferPool::Acquire(unit->m_slabBytes, false);
                if (!slab) {
                    Fail("a piece of " + std::to_string(strip.m_leaves.size()) + " blocks could not be allocated.");
                    break;
                }
            }
        }
    }
    std::vector<Raster> planes;
    int planeRow = 0;  // the absolute row of each plane raster's first line
    MemoryReservation reservation;
    const bool whole = first == 0 && last == source.y;
    const int rows = whole ? source.y : (inPlace ? last - first : source.y);
    // Counted alike however the rows are read: a reader may still read them through a band.
    if (!Failed() && last > first)
        reservation =
            Reserve(2 * uint64_t(source.x) * uint64_t(rows) * V * uint64_t(unit->m_readable), "the rows of one piece");
    if (!Failed() && last > first && inPlace) {
        std::vector<IReader::RowSpan> spans;
        // Each row of leaves the chunk reaches, plane by plane: the rows of every leaf of it.
        for (size_t k = 0; k < strip.m_leaves.size() && !Failed();) {
            const int leafRow = strip.m_leaves[k]->m_grid.y * m_blockSize.y;
            const int begin = std::max(first, leafRow);
            const int end = std::min(last, leafRow + m_blockSize.y);
            const size_t next = std::min(strip.m_leaves.size(), k + (size_t(1) << m_levelCount));
            for (int j = 0; j < unit->m_readable && begin < end && !Failed(); ++j) {
                spans.clear();
                for (size_t l = k; l < next; ++l) {
                    const int x0 = strip.m_leaves[l]->m_grid.x * m_blockSize.x;
                    const int inside = std::clamp(source.x - x0, 0, m_blockSize.x);
                    if (inside == 0) continue;
                    Raster slab = Raster::ConstructFromData(m_rasterType, slabSize, unit->m_slabs[l]);
                    spans.push_back({x0, inside, slab.GetScanLinePtr(begin - leafRow, j), slab.GetScanLineSizeAligned()});
                }
                if (spans.empty()) continue;
                if (KZ::Status read = m_input.ReadInto(begin, end - begin, z0 + j, readFrame, spans); !read.IsOk())
                    FailRead("plane " + std::to_string(z0 + j) + " of frame " + std::to_string(readFrame), read);
            }
            k = next;
        }
    } else if (!Failed() && last > first) {
        planeRow = rows == source.y ? 0 : first;
        planes.resize(size_t(unit->m_readable));
        for (int j = 0; j < unit->m_readable && !Failed(); ++j) {
            Raster& plane = planes[size_t(j)];
            const glm::ivec3 band(source.x, rows, 1);
            plane = Delivered(rows == source.y ? m_input.Read(glm::ivec3(0, 0, z0 + j), band, readFrame)
                                               : m_input.ReadBand(first, rows, z0 + j, readFrame),
                              band, "plane " + std::to_string(z0 + j) + " of frame " + std::to_string(readFrame));
        }
    }
    // Rows below the source are padding in every leaf, as are the planes past it.
    if (single && !inPlace) {
        thread_local Scratch t_slab;
        for (size_t k = 0; k < strip.m_leaves.size() && !Failed(); ++k) {
            Raster slab = Raster::ConstructFromData(
                m_rasterType, slabSize, std::shared_ptr<unsigned char>(t_slab.Get(unit->m_slabBytes), [](unsigned char*) {}));
            CopyChunk(slab, *strip.m_leaves[k], planes, unit->m_readable, planeRow, stripRow + y0, stripRow + y1);
            DeliverPiece(strip.m_leaves[k], slab, unit->m_piece);
        }
        planes.clear();
        ReleaseUnit(*unit);
        return;
    }
    for (size_t k = 0; k < strip.m_leaves.size() && !Failed(); ++k) {
        Raster slab = Raster::ConstructFromData(m_rasterType, slabSize, unit->m_slabs[k]);
        CopyChunk(slab, *strip.m_leaves[k], planes, unit->m_readable, planeRow, stripRow + y0, stripRow + y1);
    }
    planes.clear();
    if (unit->m_pendingChunks.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (Failed()) {
        ReleaseUnit(*unit);
        return;
    }
    // One chunk read the whole unit: its slabs are still in this worker's cache.
    for (size_t k = 0; k < strip.m_leaves.size(); ++k) {
        if (single)
            UnitLeafTask(unit, k);
        else
            Post([this, unit, k] { UnitLeafTask(unit, k); });
    }
}

void ConversionDriverImpl::CopyChunk(Raster& slab, const PieceBlock& leaf, const std::vector<Raster>& planes,
                                     int readable, int planeRow, int rowBegin, int rowEnd) {
    const glm::ivec3 source = m_dataSize;
    const size_t V = size_t(m_bytesPerVoxel);
    const size_t line = slab.GetScanLineSizeAligned();
    const int x0 = leaf.m_grid.x * m_blockSize.x;
    const int y0 = leaf.m_grid.y * m_blockSize.y;
    // Voxels of each line that lie inside the source; the rest of the line is padding.
    const size_t inside = size_t(std::clamp(source.x - x0, 0, m_blockSize.x)) * V;
    // A strip of several leaf rows: only the chunk's rows within this leaf.
    const int begin = std::max(rowBegin, y0);
    const int end = std::min(rowEnd, y0 + m_blockSize.y);
    for (int j = 0; j < slab.GetSize().z; ++j)
        for (int row = begin; row < end; ++row) {
            unsigned char* target = slab.GetScanLinePtr(row - y0, j);
            size_t copied = 0;
            if (j < readable && row < source.y && inside > 0) {
                if (!planes.empty())
                    std::memcpy(target, planes[size_t(j)].GetScanLinePtr(row - planeRow, 0) + size_t(x0) * V, inside);
                copied = inside;
            }
            if (line > copied) std::memset(target + copied, 0, line - copied);
        }
}

void ConversionDriverImpl::UnitLeafTask(const std::shared_ptr<PieceUnit>& unit, size_t k) {
    if (!Failed()) {
        const glm::ivec3 slabSize(m_blockSize.x, m_blockSize.y, unit->m_count);
        const Raster slab = Raster::ConstructFromData(m_rasterType, slabSize, unit->m_slabs[k]);
        DeliverPiece(unit->m_strip->m_leaves[k], slab, unit->m_piece);
    }
    {
        std::lock_guard<std::mutex> lock(unit->m_slabLock);
        unit->m_slabs[k].reset();
    }
    if (unit->m_pendingLeaves.fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseUnit(*unit);
}

void ConversionDriverImpl::PaddingUnitTask(const std::shared_ptr<PieceUnit>& unit) {
    // With no source plane in it the piece is padding in every leaf: one zero slab serves them all.
    const glm::ivec3 slabSize(m_blockSize.x, m_blockSize.y, unit->m_count);
    const uint64_t slabBytes = Raster::ComputeDataSize(m_rasterType, slabSize);
    std::shared_ptr<unsigned char> zeros;
    {
        // Fresh zeroed memory that is only read stays unbacked: the padding of a thin volume,
        // most of its leaves, costs no memory.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_zeroSlabBytes < slabBytes) {
            m_zeroSlab.reset(static_cast<unsigned char*>(std::calloc(size_t(slabBytes), 1)), std::free);
            m_zeroSlabBytes = m_zeroSlab ? slabBytes : 0;
        }
        zeros = m_zeroSlab;
    }
    if (!zeros) {
        Fail("a padding piece of " + std::to_string(slabBytes) + " bytes could not be allocated.");
        return;
    }
    const Raster slab = Raster::ConstructFromData(m_rasterType, slabSize, zeros);
    for (const std::shared_ptr<PieceBlock>& leaf : unit->m_strip->m_leaves) {
        if (Failed()) return;
        DeliverPiece(leaf, slab, unit->m_piece, true);
    }
}

void ConversionDriverImpl::PreparePieces(PieceBlock& block, int pieces) {
    const uint64_t blockBytes = Conversion::BlockBytes(m_blockSize, m_bytesPerVoxel);
    const uint64_t pieceBound =
        ProjectIO::Lz4PieceBound(uint64_t(PiecePlanes()) * (blockBytes / uint64_t(m_blockSize.z)));
    // The write windows' size class, so that chunks and windows take each other's buffers.
    block.m_chunkBytes = std::max(k_packChunkBytes, pieceBound);
    block.m_chunkUsed = block.m_chunkBytes;
    block.m_spans.assign(size_t(pieces), {});
    block.m_pending = pieces;
}

unsigned char* ConversionDriverImpl::PieceBlock::Pack(uint64_t size) {
    std::lock_guard<std::mutex> lock(m_packLock);
    if (size > m_chunkBytes - m_chunkUsed) {
        std::shared_ptr<unsigned char> chunk = BufferPool::Acquire(m_chunkBytes, false);
        if (!chunk) return nullptr;
        m_chunks.push_back(std::move(chunk));
        m_chunkUsed = 0;
    }
    unsigned char* at = m_chunks.back().get() + m_chunkUsed;
    m_chunkUsed += size;
    return at;
}

std::shared_ptr<ConversionDriverImpl::PieceBlock> ConversionDriverImpl::EnsurePieceParent(int p, int frame) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_building.find(p);
        if (found != m_building.end()) return found->second;
    }
    std::shared_ptr<PieceBlock> parent;
    if (p > 0) {
        parent = EnsurePieceParent((p - 1) / 8, frame);
        if (!parent) return nullptr;
    }
    const int P = PiecePlanes();
    const int D = m_blockSize.z;
    const int pieces = (D + P - 1) / P;
    const uint64_t B = Conversion::BlockBytes(m_blockSize, m_bytesPerVoxel);
    auto block = std::make_shared<PieceBlock>();
    block->m_leaf = false;
    block->m_path = p;
    block->m_frame = frame;
    block->m_parent = parent;
    block->m_octant = p > 0 ? (p - 1) % 8 : 0;
    block->m_majority = m_majorityDownsampling;
    block->m_overhang = m_innerOverhangs[size_t(p)];
    // Its compressed pieces and record, as a leaf's, and its pieces while they are filled.
    block->m_reservation = Reserve(uint64_t(pieces) * ProjectIO::Lz4PieceBound(uint64_t(P) * (B / uint64_t(D))) +
                                       ProjectIO::k_payloadPrefixSize + 2 * B,
                                   "one down-sampling step");
    if (Failed()) return nullptr;
    PreparePieces(*block, pieces);
    block->m_slabs.resize(size_t(pieces));
    block->m_missing = std::make_unique<std::atomic<int>[]>(size_t(pieces));
    for (int r = 0; r < pieces; ++r) block->m_missing[size_t(r)] = 4 * std::min(P, D - r * P);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overhangs[p] = block->m_overhang / 2;
    m_building[p] = block;
    return block;
}

void ConversionDriverImpl::DeliverPiece(const std::shared_ptr<PieceBlock>& block, const Raster& slab, int q, bool zero) {
    thread_local Scratch t_compressed;
    // The compressed form of a zero slab, kept per worker: padding pieces are compressed once.
    struct ZeroPiece {
        uint64_t bytes = 0;
        std::vector<unsigned char> data;
        uint64_t last = ProjectIO::k_lz4LastUnknown;
    };
    thread_local ZeroPiece t_zero;
    const uint64_t bytes = slab.GetDataSize();
    const uint64_t bound = ProjectIO::Lz4PieceBound(bytes);
    unsigned char* compressed = nullptr;
    uint64_t last = ProjectIO::k_lz4LastUnknown;
    uint64_t size = 0;
    if (zero && t_zero.bytes == bytes && !t_zero.data.empty()) {
        compressed = t_zero.data.data();
        size = t_zero.data.size();
        last = t_zero.last;
    } else {
        // A piece mostly compresses to well under its raw size: room for that much is half
        // the pool's size class of the compressor's bound, which halves the fresh memory the
        // workers' scratch takes. A piece that does not fit is compressed again with the
        // bound, which the worker then keeps. LZ4 writes the same bytes whatever room it is
        // given, so long as they fit.
        const uint64_t room = std::max(t_compressed.Size(), std::min(bound, bytes));
        compressed = t_compressed.Get(room);
        size = ProjectIO::CompressLz4Piece(slab.GetBuffer().get(), bytes, compressed, room, &last);
        if (size == 0 && room < bound) {
            compressed = t_compressed.Get(bound);
            size = ProjectIO::CompressLz4Piece(slab.GetBuffer().get(), bytes, compressed, bound, &last);
        }
        if (zero && size > 0) {
            t_zero.bytes = bytes;
            t_zero.data.assign(compressed, compressed + size);
            t_zero.last = last;
        }
    }
    unsigned char* at = size > 0 && size <= block->m_chunkBytes ? block->Pack(size) : nullptr;
    if (at) {
        std::memcpy(at, compressed, size_t(size));
        block->m_spans[size_t(q)] = {at, size, last};
    }
    if (block->m_parent) FoldSlab(block->m_parent, block->m_octant, slab, q * PiecePlanes(), zero);
    if (block->m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1) FinishPieceBlock(*block);
}

void ConversionDriverImpl::FoldSlab(const std::shared_ptr<PieceBlock>& parent, int d, const Raster& slab, int j0,
                                    bool zero) {
    const int P = PiecePlanes();
    const int D = m_blockSize.z;
    const int count = slab.GetSize().z;
    const glm::ivec3 half = m_blockSize / 2;
    const glm::ivec3 bit(d & 1, (d >> 1) & 1, (d >> 2) & 1);
    // The whole octant's edge rule, in the planes of each part of the slab.
    const glm::ivec3 octantEdge = OctantEdge(parent->m_overhang, d);
    const int pairedZ = std::clamp(half.z - octantEdge.z, 0, half.z);
    const uint64_t planeBytes = slab.GetDataSize() / uint64_t(count);
    // The slab's planes land in parent planes [s, s + count / 2), which may span two pieces.
    const int s = bit.z * half.z + j0 / 2;
    for (int r = s / P; r * P < s + count / 2; ++r) {
        const int a = std::max(s, r * P);
        const int b = std::min(s + count / 2, r * P + P);
        const int offset = 2 * (a - s);  // the part's first plane in the slab
        const int planes = 2 * (b - a);
        const int rPlanes = std::min(P, D - r * P);
        std::shared_ptr<unsigned char> buffer;
        {
            std::lock_guard<std::mutex> lock(parent->m_slabLock);
            std::shared_ptr<unsigned char>& held = parent->m_slabs[size_t(r)];
            // Every byte is written by one of the four children: the buffer need not be cleared.
            if (!held)
                held = BufferPool::Acquire(Raster::ComputeDataSize(m_rasterType, glm::ivec3(m_blockSize.x, m_blockSize.y, rPlanes)), false);
            buffer = held;
        }
        if (!buffer) {
            Fail("a piece of inner block " + std::to_string(parent->m_path) + " could not be allocated.");
            return;
        }
        Raster target = Raster::ConstructFromData(m_rasterType, glm::ivec3(m_blockSize.x, m_blockSize.y, rPlanes), buffer);
        const Raster part = Raster::ConstructFromData(
            m_rasterType, glm::ivec3(m_blockSize.x, m_blockSize.y, planes),
            std::shared_ptr<unsigned char>(slab.GetBuffer(), slab.GetBuffer().get() + uint64_t(offset) * planeBytes));
        glm::ivec3 edge = octantEdge;
        const int partZ = j0 + offset;  // in the child's planes
        edge.z = planes / 2 - std::clamp(pairedZ - partZ / 2, 0, planes / 2);
        const glm::ivec3 at(bit.x * half.x, bit.y * half.y, a - r * P);
        // Zeros down-sample to zeros under either rule.
        if (zero) {
            target.Clear(at, glm::ivec3(half.x, half.y, b - a));
        } else if (!part.DownSample2XInto(target, at, edge, parent->m_majority)) {
            Fail("inner block " + std::to_string(parent->m_path) + " could not be down-sampled.");
            return;
        }
        if (parent->m_missing[size_t(r)].fetch_sub(b - a, std::memory_order_acq_rel) != b - a) continue;
        // The last of its children's deliveries completed this piece of the parent.
        DeliverPiece(parent, target, r);
        std::lock_guard<std::mutex> lock(parent->m_slabLock);
        parent->m_slabs[size_t(r)].reset();
    }
}

void ConversionDriverImpl::FinishPieceBlock(PieceBlock& leaf) {
    const uint64_t u = Raster::ComputeDataSize(m_rasterType, m_blockSize);
    const uint64_t slabBytes = u / uint64_t(m_blockSize.z) * uint64_t(PiecePlanes());
    std::vector<ProjectIO::Lz4Piece> pieces;
    uint64_t total = 0;
    for (const PieceBlock::Span& span : leaf.m_spans) {
        if (span.size == 0) {
            Fail("a piece of block " + std::to_string(leaf.m_path) + " could not be compressed or kept (out of memory).");
            return;
        }
        pieces.push_back({span.data, span.size, span.last});
        total += span.size;
    }
    // Joined, the block is never longer than its pieces; past the raw size it is stored raw.
    // The joined record goes from the pieces straight into the store's write windows.
    std::vector<ProjectIO::ByteRun> runs;
    std::vector<unsigned char> tokens;
    const uint64_t joined = total < u ? ProjectIO::PlanLz4Join(pieces, runs, tokens) : 0;
    const int32_t raw = int32_t(u);
    int32_t prefix[2] = {int32_t(joined), raw};
    std::shared_ptr<unsigned char> payload;
    if (joined == 0 || joined >= u) {
        // The voxels stored as they are, decoded again from their pieces.
        prefix[0] = -1;
        payload = BufferPool::Acquire(u, false);
        if (!payload) {
            Fail("the record of block " + std::to_string(leaf.m_path) + " could not be allocated.");
            return;
        }
        for (size_t k = 0; k < pieces.size(); ++k) {
            const uint64_t begin = uint64_t(k) * slabBytes;
            const int expected = int(std::min(slabBytes, u - begin));
            if (LZ4_decompress_safe(reinterpret_cast<const char*>(pieces[k].data),
                                    reinterpret_cast<char*>(payload.get() + begin), int(pieces[k].size),
                                    expected) != expected) {
                Fail("a piece of block " + std::to_string(leaf.m_path) + " did not decode again.");
                return;
            }
        }
        runs.assign(1, {payload.get(), u});
    }
    runs.insert(runs.begin(), {reinterpret_cast<const unsigned char*>(prefix), ProjectIO::k_payloadPrefixSize});
    if (leaf.m_leaf) RecordOverhang(leaf.m_path, leaf.m_grid * m_blockSize);
    const KZ::Status added = m_project.AddEncodedBlock(runs, leaf.m_frame, leaf.m_path, leaf.m_reservation);
    {
        std::lock_guard<std::mutex> lock(leaf.m_packLock);
        leaf.m_chunks.clear();
    }
    if (!added.IsOk()) {
        FailAdd(added, leaf.m_path, leaf.m_frame);
        return;
    }
    leaf.m_reservation = MemoryReservation();
    leaf.m_parent.reset();
    if (!leaf.m_leaf) {
        AddProgress(8);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_building.find(leaf.m_path);
        if (it != m_building.end() && it->second.get() == &leaf) m_building.erase(it);
        return;
    }
    AddProgress(1);
    {
        std::lock_guard<std::mutex> lock(m_leafGate->m_mutex);
        --m_leafGate->m_alive;
    }
    m_leafGate->m_released.notify_all();
}
