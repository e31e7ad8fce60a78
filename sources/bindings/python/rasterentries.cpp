// The voxel buffer `Raster`: its members as entries.
#include <stdexcept>
#include <string>
#include <utility>

#include "bindings/python/keptblocks.h"
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

// A scan line's address only inside the buffer: a row or plane outside the raster is an
// IndexError, never an address past the end.
struct ScanLine {
    // Both entries of Raster_GetScanLinePtr end here, the shorter one through AtAligned with
    // aligned set to true. Valid rows are 0 to size.y - 1 and planes 0 to size.z - 1, so for a
    // raster of 4 rows y = 3 passes and y = 4 throws.
    static BytePointer At(Raster& raster, int y, int z, bool aligned) {
        const glm::ivec3 size = raster.GetSize();
        if (!raster.Valid() || y < 0 || z < 0 || y >= size.y || z >= size.z)
            throw std::out_of_range("scan line (" + std::to_string(y) + ", " + std::to_string(z) +
                                    ") outside the raster");
        // The address points into the raster's own buffer and does not extend its life: the caller
        // must keep the raster while using it.
        return BytePointer{raster.GetScanLinePtr(y, z, aligned)};
    }
    static BytePointer AtAligned(Raster& raster, int y, int z) { return At(raster, y, z, true); }
};

// numpy's array interface over the raster's own buffer: a read-only view without a copy, of
// shape (z, y, x, channels), whose rows keep their padding to 4 bytes. The view's base is the
// raster's Python object, which keeps the buffer (shared by the raster's copies) alive.
PyObject* ArrayInterface(Raster& raster) {
    // The number of the data type encodes both element and channel count, and the arithmetic below
    // depends on the order of the enumeration: 0 to 11 are integers in groups of three widths, 12
    // to 15 four-byte floats, 16 to 19 two-byte floats.
    const int type = int(raster.GetDataType());
    // The range check also keeps the channel count between 1 and 4, so the division for the last
    // stride cannot be by zero.
    if (!raster.Valid() || type < 0 || type > 19) throw std::invalid_argument("the raster holds no voxels");
    // Type 7 gives 7 / 3 + 1 = 3 channels, and 7 % 3 = 1 picks "<u2" below; type 13 gives 2
    // channels of "<f4", type 19 gives 4 of "<f2".
    const int channels = type < 12 ? type / 3 + 1 : type < 16 ? type - 11 : type - 15;
    static const char* const k_integers[] = {"<u1", "<u2", "<u4"};
    const char* element = type < 12 ? k_integers[type % 3] : type < 16 ? "<f4" : "<f2";
    const glm::ivec3 size = raster.GetSize();
    const size_t voxel = raster.GetBytesPerVoxel();
    const size_t row = raster.GetScanLineSizeAligned();
    const size_t address = size_t(raster.GetScanLinePtr(0, 0));
    // Strides are in bytes, outermost axis first. Three one-byte channels at size (5, 4, 3) have
    // rows of 15 bytes padded to 16, hence strides (64, 16, 3, 1). The "N" hands over the new
    // reference of the read-only flag, where "O" would leak it.
    return Py_BuildValue("{s:(iiii),s:s,s:(nN),s:(nnnn),s:i}", "shape", size.z, size.y, size.x, channels, "typestr",
                         element, "data", Py_ssize_t(address), PyBool_FromLong(1), "strides",
                         Py_ssize_t(row * size_t(size.y)), Py_ssize_t(row), Py_ssize_t(voxel),
                         Py_ssize_t(voxel / size_t(channels)), "version", 3);
}

// A pointer to a member carries no default arguments, so each shorter call from Python needs a
// function of its own.
Raster DownSampleAtEdge(const Raster& raster, const glm::ivec3& edge) { return raster.DownSample2X(edge); }
Raster DownSampleWhole(const Raster& raster) { return raster.DownSample2X(); }
Raster ResizeAligned(const Raster& raster, const glm::ivec3& size) { return raster.Resize(size); }
size_t BytesPerVoxelOf(Raster::DataType type) { return Raster::GetBytesPerVoxel(type); }
// Members that change the voxels in place: a block kept for the next reads must not see it.
void ClearIn(Raster& raster, const glm::ivec3& at, const glm::ivec3& size) {
    // Forgetting comes before the write, while the kept blocks can still be matched by the buffer
    // they share with this raster.
    ForgetKeptBlocksSharing(raster);
    raster.Clear(at, size);
}
void PlaceIn(Raster& raster, Raster source, const glm::ivec3& at) {
    ForgetKeptBlocksSharing(raster);
    raster.Place(std::move(source), at);
}
void PlaceResizedIn(Raster& raster, Raster source, const glm::ivec3& at, const glm::ivec3& size) {
    ForgetKeptBlocksSharing(raster);
    raster.PlaceResized(std::move(source), at, size);
}

}  // namespace

// Appends the entries to the table. Several forms under one name are the overloads Python may
// call, and the casts pick one C++ overload each. Place, PlaceResized and Clear are bound to the
// wrappers above: binding the members directly would leave stale kept blocks.
void AddRasterEntries(Table& table) {
    using R = Raster;
    AddClass<"Raster", Raster>(table, true);
    table.insert(table.end(), {
        Fn<"new_Raster", &New<Raster>::Make>(),
        Def<"Raster_GetBytesPerVoxel", Form<static_cast<size_t (R::*)() const>(&R::GetBytesPerVoxel)>,
            Form<&BytesPerVoxelOf>>(),
        Fn<"Raster_Valid", &R::Valid>(),
        Fn<"Raster_GetSize", &R::GetSize>(),
        Fn<"Raster_GetDataSize", &R::GetDataSize>(),
        Fn<"Raster_GetScanLineSizeAligned", &R::GetScanLineSizeAligned>(),
        Fn<"Raster_GetScanLineSize", &R::GetScanLineSize>(),
        Fn<"Raster_SetDataType", &R::SetDataType>(),
        Fn<"Raster_GetDataType", &R::GetDataType>(),
        Def<"Raster_ConstructEmpty", Form<static_cast<R (*)(R::DataType, const glm::ivec3&)>(&R::ConstructEmpty)>,
            Form<static_cast<R (*)(const R&)>(&R::ConstructEmpty)>>(),
        Fn<"Raster_ConstructEmptyFileMapped", &R::ConstructEmptyFileMapped>(),
        Fn<"Raster_ConstructFromData", &R::ConstructFromData>(),
        Fn<"Raster_AssignMemoryReservation", &R::AssignMemoryReservation>(),
        Def<"Raster_GetScanLinePtr", Form<&ScanLine::At>, Form<&ScanLine::AtAligned>>(),
        Fn<"Raster_Place", &PlaceIn>(),
        Fn<"Raster_PlaceResized", &PlaceResizedIn>(),
        Fn<"Raster_Crop", &R::Crop>(),
        Def<"Raster_DownSample2X", Form<&R::DownSample2X>, Form<&DownSampleAtEdge>, Form<&DownSampleWhole>>(),
        Fn<"Raster_GetMask", &R::GetMask>(),
        Def<"Raster_Combine", Form<static_cast<R (*)(const R&, const R&)>(&R::Combine)>,
            Form<static_cast<R (*)(const R&, const R&, const R&)>(&R::Combine)>,
            Form<static_cast<R (*)(const R&, const R&, const R&, const R&)>(&R::Combine)>>(),
        Fn<"Raster_ExtractChannel", &R::ExtractChannel>(),
        Fn<"Raster_Inverse", &R::Inverse>(),
        Fn<"Raster_ConvertTo8Bit", &R::ConvertTo8Bit>(),
        Fn<"Raster_ConvertTo16Bit", &R::ConvertTo16Bit>(),
        Fn<"Raster_ConvertToFloat", &R::ConvertToFloat>(),
        Fn<"Raster_ConvertToR16Bit", &R::ConvertToR16Bit>(),
        Def<"Raster_Resize", Form<&R::Resize>, Form<&ResizeAligned>>(),
        Fn<"Raster_LinearTransform", &R::LinearTransform>(),
        Fn<"Raster_MirrorY", &R::MirrorY>(),
        Fn<"Raster_Clear", &ClearIn>(),
        Fn<"Raster_Export", &R::Export, k_releaseGil>(),
        Fn<"Raster_Import", &R::Import, k_releaseGil>(),
        Fn<"Raster_size", &R::size>(),
        Fn<"Raster___array_interface__", &ArrayInterface>(),
    });
}

}  // namespace PyExtension
