// Mesh records from outside: arbitrary bytes as a stored geometry record ("meshes::%s") or
// material record ("meshMaterials::%s"). The first byte picks which; the rest is the value
// as the database holds it. A geometry that decodes becomes a mesh that is picked and
// stored again, and must read back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "foundation/meshset/meshrecords.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/raster.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/dbvalues.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size < 1) return 0;
    if (data[0] % 2 == 0)
        Geometry(data + 1, size - 1);
    else
        Material(data + 1, size - 1);
    return 0;
}
