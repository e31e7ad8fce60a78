#include "meshes/meshset/meshrecords.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <lz4.h>
#include <lz4hc.h>

#include "foundation/memorymanagement/bufferpool.h"
#include "meshes/meshset/slicedlz4.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzserialisation.h"
#include "projectfileio/lz4split.h"

namespace MeshRecords {

namespace {

// LZ4 cannot expand a block by more than this factor; a stated size beyond it is a lie, and
// refusing it keeps a tiny record from making us allocate a gigabyte.
constexpr uint64_t k_maxLZ4Ratio = 255;
// The largest material image accepted (bytes of the raster).
constexpr uint64_t k_maxMaterialBytes = uint64_t(1) << 30;
// From this many payload bytes on, vertices and indices decode in parts on several threads.
constexpr uint64_t k_parallelDecodeBytes = uint64_t(4) << 20;

// Stores an int32 as the serialiser writes it (little-endian) and gives the byte after it.
unsigned char* PutInt(unsigned char* at, int32_t value) {
    std::memcpy(at, &value, 4);
    return at + 4;
}

// A payload where it lies: in a record's vector or in the stored bytes themselves.
struct Payload {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A geometry record's fields over payloads it does not own.
struct RecordView {
    Payload vertexBlob;
    int32_t vertexBytes = 0;
    int32_t floatsPerVertex = 4;
    Payload indexBlob;
    int32_t indexBytes = 0;
    int32_t bytesPerIndex = 2;
    std::array<float, 6> box{};
    // Cuts of the two blocks kept beside the record and their parts' hashes, when they fit
    // its blocks' lengths.
    std::vector<ProjectIO::Lz4Cut> vertexCuts, indexCuts;
    std::vector<uint64_t> vertexHashes, indexHashes;
};

// Whether an LZ4 payload can decode to `size` bytes at all: an empty array has an empty
// payload, and no block expands beyond LZ4's ratio.
bool PayloadFits(const Payload& payload, int32_t size) {
    const size_t available = payload.size;
    if (size < 0) return false;
    if (size == 0) return available == 0;
    return available > 0 && available <= size_t(INT_MAX) && uint64_t(size) <= uint64_t(available) * k_maxLZ4Ratio + 16;
}

// Decodes an LZ4 payload straight into `out`, which must hold exactly `size` bytes.
bool DecompressInto(const Payload& payload, int32_t size, void* out) {
    if (!PayloadFits(payload, size)) return false;
    if (size == 0) return true;
    return LZ4_decompress_safe(reinterpret_cast<const char*>(payload.data), static_cast<char*>(out), int(payload.size),
                               size) == size;
}

// Checks decoded indices against the vertex count; clears them and says why when one is out.
template <typename Index>
bool CheckIndices(std::vector<Index>& out, uint32_t vertexCount, std::string& error) {
    // One pass for the largest index; the position of a bad one only when there is one.
    Index largest = 0;
    for (Index i : out) largest = std::max(largest, i);
    if (out.empty() || uint32_t(largest) < vertexCount) return true;
    for (size_t i = 0; i < out.size(); ++i) {
        if (uint32_t(out[i]) >= vertexCount) {
            error = "index " + std::to_string(i) + " names vertex " + std::to_string(uint32_t(out[i])) + " of " +
                    std::to_string(vertexCount);
            break;
        }
    }
    out.clear();
    return false;
}

}  // namespace

bool IsStorableName(const std::string& name, std::string* why) {
    const char* reason = nullptr;
    if (name.empty())
        reason = "the name is empty";
    else if (name.find(':') != std::string::npos)
        reason = "the name holds a ':'";
    else if (name.size() > k_maxNameBytes)
        reason = "the name is longer than the 236 bytes the record keys can hold";
    if (reason && why) *why = reason;
    return reason == nullptr;
}

std::string NameFromKey(const std::string& key) {
    const size_t colon = key.rfind(':');
    return colon == std::string::npos ? key : key.substr(colon + 1);
}

MeshRecord MissingRecord() {
    MeshRecord record;
    record.bytesPerIndex = -1;
    return record;
}

std::vector<uint8_t> CompressHC(const void* data, size_t size) {
    if (size == 0 || size > size_t(LZ4_MAX_INPUT_SIZE)) return {};
    std::vector<uint8_t> out(static_cast<size_t>(LZ4_compressBound(int(size))));
    const int written = LZ4_compress_HC(static_cast<const char*>(data), reinterpret_cast<char*>(out.data()), int(size),
                                        int(out.size()), 9);
    out.resize(written > 0 ? size_t(written) : 0);
    return out;
}

bool DecompressExactly(const std::vector<uint8_t>& payload, size_t offset, int32_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (size < 0 || offset > payload.size()) return false;
    const size_t available = payload.size() - offset;
    if (size == 0) return available == 0;
    if (available == 0 || available > size_t(INT_MAX) || uint64_t(size) > uint64_t(available) * k_maxLZ4Ratio + 16)
        return false;
    out.resize(size_t(size));
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(payload.data() + offset),
                                            reinterpret_cast<char*>(out.data()), int(available), size);
    if (decoded != size) {
        out.clear();
        return false;
    }
    return true;
}

namespace {

bool DecodeView(const RecordView& record, Geometry& out, std::string& error) {
    out = Geometry();
    const int32_t vertexBytes = record.vertexBytes;
    const int32_t floatsPerVertex = record.floatsPerVertex;
    const int32_t indexBytes = record.indexBytes;
    const int32_t bytesPerIndex = record.bytesPerIndex;
    if (floatsPerVertex < 4 || floatsPerVertex > 7) {
        error = "floats per vertex is " + std::to_string(floatsPerVertex) + ", not 4 to 7";
        return false;
    }
    if (bytesPerIndex != 2 && bytesPerIndex != 4) {
        error = "bytes per index is " + std::to_string(bytesPerIndex) + ", not 2 or 4";
        return false;
    }
    if (vertexBytes < 0 || vertexBytes > k_maxArrayBytes || vertexBytes % (floatsPerVertex * 4) != 0) {
        error = "the vertex array size " + std::to_string(vertexBytes) + " is not a whole number of vertices";
        return false;
    }
    if (indexBytes < 0 || indexBytes > k_maxArrayBytes || indexBytes % bytesPerIndex != 0) {
        error = "the index array size " + std::to_string(indexBytes) + " is not a whole number of indices";
        return false;
    }
    for (float f : record.box) {
        if (!std::isfinite(f)) {
            error = "the bounding box is not finite";
            return false;
        }
    }
    out.floatsPerVertex = floatsPerVertex;
    const uint32_t vertexCount = uint32_t(vertexBytes / (floatsPerVertex * 4));
    // Sizes a payload cannot hold are refused before anything is allocated for them.
    bool verticesOk = PayloadFits(record.vertexBlob, vertexBytes);
    bool indicesOk = verticesOk && PayloadFits(record.indexBlob, indexBytes);
    if (verticesOk && indicesOk) {
        out.vertices.resize(size_t(vertexBytes) / 4);
        unsigned char* indexData = nullptr;
        if (bytesPerIndex == 2) {
            out.indices16.resize(size_t(indexBytes) / 2);
            indexData = reinterpret_cast<unsigned char*>(out.indices16.data());
        } else {
            out.indices32.resize(size_t(indexBytes) / 4);
            indexData = reinterpret_cast<unsigned char*>(out.indices32.data());
        }
        if (uint64_t(vertexBytes) + uint64_t(indexBytes) >= k_parallelDecodeBytes) {
            // A large mesh: both payloads are cut into parts decoded on every core.
            std::vector<ProjectIO::Lz4SplitBlock> blocks(2);
            blocks[0] = {record.vertexBlob.data, record.vertexBlob.size,
                         reinterpret_cast<unsigned char*>(out.vertices.data()), size_t(vertexBytes), record.vertexCuts,
                         record.vertexHashes};
            blocks[1] = {record.indexBlob.data, record.indexBlob.size, indexData, size_t(indexBytes), record.indexCuts,
                         record.indexHashes};
            ProjectIO::DecodeLz4Blocks(blocks);
            verticesOk = blocks[0].ok;
            indicesOk = blocks[1].ok;
        } else {
            verticesOk = DecompressInto(record.vertexBlob, vertexBytes, out.vertices.data());
            indicesOk = verticesOk && DecompressInto(record.indexBlob, indexBytes, indexData);
        }
    }
    if (!verticesOk) {
        out = Geometry();
        error = "the vertex payload does not decode to " + std::to_string(vertexBytes) + " bytes";
        return false;
    }
    if (!indicesOk) {
        out = Geometry();
        error = "the index payload does not decode to " + std::to_string(indexBytes) + " bytes";
        return false;
    }
    const bool inRange = bytesPerIndex == 2 ? CheckIndices(out.indices16, vertexCount, error)
                                            : CheckIndices(out.indices32, vertexCount, error);
    if (!inRange) {
        out = Geometry();
        return false;
    }
    out.boxMin = glm::vec3(record.box[0], record.box[1], record.box[2]);
    out.boxMax = glm::vec3(record.box[3], record.box[4], record.box[5]);
    return true;
}

// Reads an int32 as the serialiser writes it; false past the end.
bool TakeInt(std::string_view& bytes, int32_t& value) {
    if (bytes.size() < 4) return false;
    std::memcpy(&value, bytes.data(), 4);
    bytes.remove_prefix(4);
    return true;
}

bool TakeBlob(std::string_view& bytes, Payload& blob) {
    int32_t count = 0;
    if (!TakeInt(bytes, count) || count < 0 || size_t(count) > bytes.size()) return false;
    blob = {reinterpret_cast<const uint8_t*>(bytes.data()), size_t(count)};
    bytes.remove_prefix(size_t(count));
    return true;
}

// One block's entry in a parts value: its length, its cuts and the hash of every part.
struct BlockParts {
    int32_t blockBytes = 0;
    std::vector<ProjectIO::Lz4Cut> cuts;
    std::vector<uint64_t> hashes;
};

// Reads one block's entry from a parts value; false when it is cut short or lies.
bool TakeBlockParts(std::string_view& bytes, BlockParts& parts) {
    int32_t count = 0;
    // Each cut takes two integers and a hash, and the last part one more hash.
    if (!TakeInt(bytes, parts.blockBytes) || !TakeInt(bytes, count) || count < 0 || bytes.size() < 8 ||
        size_t(count) > (bytes.size() - 8) / 16)
        return false;
    parts.cuts.resize(size_t(count));
    for (ProjectIO::Lz4Cut& cut : parts.cuts) {
        int32_t packed = 0, plain = 0;
        TakeInt(bytes, packed);
        TakeInt(bytes, plain);
        if (packed < 0 || plain < 0) return false;
        cut = {size_t(packed), size_t(plain)};
    }
    parts.hashes.resize(size_t(count) + 1);
    for (uint64_t& hash : parts.hashes) {
        std::memcpy(&hash, bytes.data(), 8);
        bytes.remove_prefix(8);
    }
    return true;
}

// The cuts of a parts value for the view's blocks; none when the value does not read or was
// written for blocks of other lengths.
void TakeParts(std::string_view value, RecordView& view) {
    BlockParts vertex, index;
    if (value.empty() || !TakeBlockParts(value, vertex) || !TakeBlockParts(value, index) ||
        size_t(vertex.blockBytes) != view.vertexBlob.size || size_t(index.blockBytes) != view.indexBlob.size)
        return;
    view.vertexCuts = std::move(vertex.cuts);
    view.vertexHashes = std::move(vertex.hashes);
    view.indexCuts = std::move(index.cuts);
    view.indexHashes = std::move(index.hashes);
}

// Appends a block's entry: its cuts as FindLz4Cuts finds them, and its parts' hashes.
void PutBlockParts(std::string& out, const unsigned char* block, size_t blockBytes, size_t plainBytes) {
    const std::vector<ProjectIO::Lz4Cut> cuts = ProjectIO::FindLz4Cuts(block, blockBytes, plainBytes);
    auto put = [&out](size_t value) {
        const int32_t v = int32_t(value);
        out.append(reinterpret_cast<const char*>(&v), 4);
    };
    put(blockBytes);
    put(cuts.size());
    for (const ProjectIO::Lz4Cut& cut : cuts) {
        put(cut.packed);
        put(cut.plain);
    }
    for (uint64_t hash : ProjectIO::HashLz4Parts(block, blockBytes, cuts))
        out.append(reinterpret_cast<const char*>(&hash), 8);
}

}  // namespace

bool Decode(const MeshRecord& record, Geometry& out, std::string& error) {
    RecordView view;
    view.vertexBlob = {record.vertexBlob.data(), record.vertexBlob.size()};
    view.vertexBytes = record.vertexBytes;
    view.floatsPerVertex = record.floatsPerVertex;
    view.indexBlob = {record.indexBlob.data(), record.indexBlob.size()};
    view.indexBytes = record.indexBytes;
    view.bytesPerIndex = record.bytesPerIndex;
    view.box = record.box;
    return DecodeView(view, out, error);
}

bool ReadStored(const ProjectIO::DBAccessor& db, const std::string& name, Geometry& out, bool& missing,
                std::string& error) {
    out = Geometry();
    missing = true;
    std::string key, stored, partsKey, parts;
    if (!db.MakeExperimentKey(k_meshes + name, key) || !db.Get(key, stored)) return false;
    missing = false;
    // The cuts are a hint: without them the blocks are walked for their own.
    if (!db.MakeExperimentKey(k_parts + name, partsKey) || !db.Get(partsKey, parts)) parts.clear();
    // Decoded where the database's answer lies: the payloads are not copied into a record first.
    // (A cursor would hand out the bytes without Get's copy, but it meets every older version
    // of the value still in the database's files, which costs far more.)
    return DecodeStored(stored, out, error, parts);
}

bool DecodeStored(std::string_view bytes, Geometry& out, std::string& error, std::string_view parts) {
    RecordView view;
    bool whole = TakeBlob(bytes, view.vertexBlob) && TakeInt(bytes, view.vertexBytes) &&
                 TakeInt(bytes, view.floatsPerVertex) && TakeBlob(bytes, view.indexBlob) &&
                 TakeInt(bytes, view.indexBytes) && TakeInt(bytes, view.bytesPerIndex) &&
                 bytes.size() >= sizeof(view.box);
    if (!whole) {
        out = Geometry();
        error = "the stored mesh record is cut short";
        return false;
    }
    std::memcpy(view.box.data(), bytes.data(), sizeof(view.box));
    TakeParts(parts, view);
    return DecodeView(view, out, error);
}

bool EncodeStored(const GeometryView& geometry, StoredRecord& stored, std::string& error) {
    stored = StoredRecord();
    const int32_t f = geometry.floatsPerVertex;
    if (f < 4 || f > 7 || geometry.vertexFloats % size_t(f) != 0) {
        error = "the vertex array is not whole vertices of 4 to 7 floats";
        return false;
    }
    const bool wide = geometry.indexCount32 != 0;
    const size_t indexCount = wide ? geometry.indexCount32 : geometry.indexCount16;
    const uint64_t vertexBytes = uint64_t(geometry.vertexFloats) * 4;
    const uint64_t indexBytes = uint64_t(indexCount) * (wide ? 4 : 2);
    if (vertexBytes > uint64_t(k_maxArrayBytes) || indexBytes > uint64_t(k_maxArrayBytes)) {
        error = "the mesh is too large to store";
        return false;
    }
    const void* indexData = wide ? static_cast<const void*>(geometry.indices32) : geometry.indices16;
    // Compression is the slow part of a save: both arrays are cut into slices packed on every
    // core, and each array's slices are joined into its one block right where it is stored.
    // HC level 2 keeps within a few per cent of level 9's size on marched meshes (vertices on
    // half-voxel positions, indices of neighbouring cubes) at a quarter of its time.
    constexpr int k_level = 2;
    SlicedLZ4 packer;
    if (!packer.Compress({{geometry.vertices, size_t(vertexBytes)}, {indexData, size_t(indexBytes)}},
                         SlicedLZ4::k_defaultSliceBytes, 0, k_level)) {
        error = "the mesh could not be compressed";
        return false;
    }
    // The layout: byte list (count, bytes), vertex bytes, floats per vertex, byte list,
    // index bytes, bytes per index, the box's six floats.
    const size_t fixedBytes = 4 + 8 + 4 + 8 + 6 * 4;
    stored.buffer = BufferPool::Acquire(fixedBytes + packer.JoinedBound(0) + packer.JoinedBound(1), false);
    if (!stored.buffer) {
        error = "no memory for the stored mesh";
        return false;
    }
    unsigned char* const begin = stored.buffer.get();
    const size_t vertexBlob = packer.Join(0, begin + 4);
    unsigned char* at = PutInt(begin, int32_t(vertexBlob)) + vertexBlob;
    at = PutInt(at, int32_t(vertexBytes));
    at = PutInt(at, f);
    const size_t indexBlob = packer.Join(1, at + 4);
    at = PutInt(at, int32_t(indexBlob)) + indexBlob;
    at = PutInt(at, int32_t(indexBytes));
    at = PutInt(at, wide ? 4 : 2);
    if ((vertexBytes > 0 && vertexBlob == 0) || (indexBytes > 0 && indexBlob == 0)) {
        stored = StoredRecord();
        error = "the mesh could not be compressed";
        return false;
    }
    const float box[6] = {geometry.boxMin.x, geometry.boxMin.y, geometry.boxMin.z,
                          geometry.boxMax.x, geometry.boxMax.y, geometry.boxMax.z};
    std::memcpy(at, box, sizeof(box));
    stored.size = size_t(at + sizeof(box) - begin);
    // Where a reader may cut the blocks: found now, while the blocks are at hand, so that a
    // load need not walk them first.
    const unsigned char* const indexBlock = begin + 4 + vertexBlob + 12;
    PutBlockParts(stored.parts, begin + 4, vertexBlob, size_t(vertexBytes));
    PutBlockParts(stored.parts, indexBlock, indexBlob, size_t(indexBytes));
    return true;
}

bool Encode(const Geometry& geometry, MeshRecord& record, std::string& error) {
    StoredRecord stored;
    if (!EncodeStored(geometry, stored, error)) return false;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileNoCopy>(stored.buffer.get(), stored.size), {});
    record = MeshRecord();
    if (!Read(file, record)) {
        error = "the stored mesh does not read back";
        return false;
    }
    return true;
}

bool DecodeMaterial(const MaterialRecord& record, MaterialImage& out, std::string& error) {
    out = MaterialImage();
    const int32_t type = record.dataType;
    if (type != Raster::RGB8 && type != Raster::RGB16 && type != Raster::RGBA8 && type != Raster::RGBA16) {
        error = "the material image type " + std::to_string(type) + " is not an RGB or RGBA raster";
        return false;
    }
    const glm::ivec3 size(record.size[0], record.size[1], record.size[2]);
    if (size.x < 1 || size.y < 1 || size.z < 1) {
        error = "the material image size is not positive";
        return false;
    }
    const uint64_t expected = Raster::ComputeDataSize(Raster::DataType(type), size);
    if (expected == 0 || expected > k_maxMaterialBytes) {
        error = "the material image is too large";
        return false;
    }
    const std::vector<uint8_t>& blob = record.textureBlob;
    int32_t compressed = 0, uncompressed = 0;
    if (blob.size() < 8) {
        error = "the material image blob is shorter than its header";
        return false;
    }
    std::memcpy(&compressed, blob.data(), 4);
    std::memcpy(&uncompressed, blob.data() + 4, 4);
    if (uint64_t(uncompressed) != expected || uncompressed < 0) {
        error = "the material image states " + std::to_string(uncompressed) + " bytes for a raster of " +
                std::to_string(expected);
        return false;
    }
    if (compressed == -1) {
        if (blob.size() - 8 != uint64_t(uncompressed)) {
            error = "the raw material image has the wrong length";
            return false;
        }
        out.pixels.assign(blob.begin() + 8, blob.end());
    } else if (compressed < 0 || uint64_t(compressed) != blob.size() - 8 ||
               !DecompressExactly(blob, 8, uncompressed, out.pixels)) {
        error = "the material image does not decode to its stated size";
        return false;
    }
    out.dataType = type;
    out.width = size.x;
    out.height = size.y;
    out.depth = size.z;
    return true;
}

}  // namespace MeshRecords
