// Mesh records from outside: arbitrary bytes as a stored geometry record ("meshes::%s") or
// material record ("meshMaterials::%s"). The first byte picks which; the rest is the value
// as the database holds it. A geometry that decodes becomes a mesh that is picked and
// stored again, and must read back as it was. A third kind is an LZ4 block of a geometry
// record (raw, or joined from pieces and then damaged) decoded in parts on several threads
// with walked, kept and foreign cuts: the verdict and bytes must be the plain decoder's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/surfacemesh.h"
#include "voxels/raster.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/dbvalues.h"
#include "projectfileio/lz4joined.h"
#include "projectfileio/lz4split.h"

#include <lz4.h>
#include <vector>

namespace {

template <typename T>
bool ReadRecord(const uint8_t* data, size_t size, T& record) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileNoCopy>(data, size), {});
    return Read(file, record);
}

void Geometry(const uint8_t* data, size_t size) {
    MeshRecord record;
    MeshRecords::Geometry geometry, direct;
    std::string error;
    const bool decoded = ReadRecord(data, size, record) && MeshRecords::Decode(record, geometry, error);
    // The load path decodes the bytes in place: it accepts exactly what the record reader and
    // the decoder accept, with the same result.
    const bool decodedInPlace =
        MeshRecords::DecodeStored(std::string_view(reinterpret_cast<const char*>(data), size), direct, error);
    if (decoded != decodedInPlace ||
        (decoded && (direct.vertices.size() != geometry.vertices.size() ||
                     std::memcmp(direct.vertices.data(), geometry.vertices.data(), geometry.vertices.size() * 4) != 0 ||
                     direct.indices16 != geometry.indices16 ||
                     direct.indices32 != geometry.indices32 || direct.boxMin != geometry.boxMin ||
                     direct.boxMax != geometry.boxMax)))
        std::abort();
    if (!decoded) return;
    const MeshRecords::Geometry copy = geometry;
    SurfaceMesh mesh(std::move(geometry), "fuzzed", nullptr);
    mesh.IntersectRay(mesh.GetBoxCenter() + glm::vec3(0.0f, 0.0f, 10.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    mesh.IsOutsideBox(mesh.GetBoxMin(), mesh.GetBoxCenter());
    MeshRecord again;
    if (!MeshRecords::Encode(copy, again, error)) return;
    MeshRecords::Geometry back;
    // What was accepted once is accepted again, unchanged.
    if (!MeshRecords::Decode(again, back, error) || back.vertices.size() != copy.vertices.size() ||
        back.indices16 != copy.indices16 || back.indices32 != copy.indices32)
        std::abort();
}

void Material(const uint8_t* data, size_t size) {
    MaterialRecord record;
    if (!ReadRecord(data, size, record)) return;
    MeshRecords::MaterialImage image;
    std::string error;
    if (MeshRecords::DecodeMaterial(record, image, error) &&
        image.pixels.size() != size_t(Raster::ComputeDataSize(Raster::DataType(image.dataType),
                                                               glm::ivec3(image.width, image.height, image.depth))))
        std::abort();
}

// Decodes `block` in parts with the given cuts and aborts unless it agrees with the plain decoder.
void SplitAgrees(const std::vector<unsigned char>& block, size_t plainSize, size_t partBytes,
                 const std::vector<ProjectIO::Lz4Cut>& cuts, const std::vector<uint64_t>& hashes) {
    std::vector<unsigned char> expected(plainSize + 1), out(plainSize + 1, 0xCD);
    const bool plain = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                           reinterpret_cast<char*>(expected.data()), int(block.size()),
                                           int(plainSize)) == int(plainSize);
    std::vector<ProjectIO::Lz4SplitBlock> blocks(1);
    blocks[0] = {block.data(), block.size(), out.data(), plainSize, cuts, hashes};
    ProjectIO::DecodeLz4Blocks(blocks, partBytes, 3);
    if (blocks[0].ok != plain || (plain && std::memcmp(out.data(), expected.data(), plainSize) != 0) ||
        out[plainSize] != 0xCD)
        std::abort();
}

void SplitBlock(const uint8_t* data, size_t size) {
    if (size < 4) return;
    const size_t partBytes = size_t(64) << (data[0] % 5);
    const bool joined = data[1] % 2 == 0;
    const size_t editCount = data[2] % 8;
    const int sizeChange = int(data[3] % 5) - 2;
    data += 4;
    size -= 4;
    std::vector<unsigned char> block;
    size_t plainSize = 0;
    if (!joined) {
        // A raw block with the output size it states.
        if (size < 3) return;
        plainSize = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2] % 16) << 16;
        block.assign(data + 3, data + size);
    } else {
        // Edits first, then the bytes to pack in pieces of a part each and join.
        if (size < editCount * 3) return;
        const uint8_t* edits = data;
        const uint8_t* input = data + editCount * 3;
        plainSize = size - editCount * 3;
        if (plainSize == 0) return;
        std::vector<std::vector<unsigned char>> packed;
        std::vector<ProjectIO::Lz4Piece> pieces;
        for (size_t offset = 0; offset < plainSize; offset += partBytes) {
            const size_t bytes = std::min(partBytes, plainSize - offset);
            packed.emplace_back(size_t(ProjectIO::Lz4PieceBound(bytes)));
            uint64_t last = 0;
            const uint64_t written =
                ProjectIO::CompressLz4Piece(input + offset, bytes, packed.back().data(), packed.back().size(), &last);
            if (written == 0) return;
            packed.back().resize(size_t(written));
            pieces.push_back({packed.back().data(), written, last});
        }
        size_t total = 0;
        for (const auto& p : packed) total += p.size();
        block.resize(total);
        block.resize(size_t(ProjectIO::JoinLz4Pieces(pieces, block.data(), total)));
        if (block.empty()) return;
        // Kept cuts of the undamaged block, then the damage.
        const std::vector<ProjectIO::Lz4Cut> kept = ProjectIO::FindLz4Cuts(block.data(), block.size(), plainSize, partBytes);
        const std::vector<uint64_t> hashes = ProjectIO::HashLz4Parts(block.data(), block.size(), kept);
        SplitAgrees(block, plainSize, partBytes, kept, hashes);
        for (size_t e = 0; e < editCount; ++e) {
            const size_t at = (size_t(edits[3 * e]) | size_t(edits[3 * e + 1]) << 8) % block.size();
            block[at] ^= edits[3 * e + 2];
        }
        plainSize = size_t(std::max<long>(0, long(plainSize) + sizeChange));
        SplitAgrees(block, plainSize, partBytes, kept, hashes);
    }
    const std::vector<ProjectIO::Lz4Cut> walked = ProjectIO::FindLz4Cuts(block.data(), block.size(), plainSize, partBytes);
    SplitAgrees(block, plainSize, partBytes, {}, {});
    SplitAgrees(block, plainSize, partBytes, walked, ProjectIO::HashLz4Parts(block.data(), block.size(), walked));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 1) return 0;
    if (data[0] % 3 == 0)
        Geometry(data + 1, size - 1);
    else if (data[0] % 3 == 1)
        Material(data + 1, size - 1);
    else
        SplitBlock(data + 1, size - 1);
    return 0;
}
