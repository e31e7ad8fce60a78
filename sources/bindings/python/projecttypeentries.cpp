// The value types around projects: custom coordinate frames, the metadata accessor, the block
// tables of a tree and the mapping between raster types and (sample type, channel count).
#include <map>
#include <tuple>

#include "voxels/projectsampletypes.h"
#include "projectfileio/index.h"
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

using F = ProjectIO::CoordinateFrame;

glm::vec3 PointTo(const F& frame, const glm::vec3& p, F::Origin origin, F::Units units) {
    return frame.ToCustomFrame(p, origin, units);
}
float LengthTo(const F& frame, float x, F::Units units) { return frame.ToCustomFrame(x, units); }
glm::vec3 PointFrom(const F& frame, const glm::vec3& p, F::Origin origin, F::Units units) {
    return frame.FromCustomFrame(p, origin, units);
}
float LengthFrom(const F& frame, float x, F::Units units) { return frame.FromCustomFrame(x, units); }

// The engine's out-parameters, and a form scripts can call without pointer objects: the pair
// (sample type, channel count) as a tuple.
void TypesInto(RasterDataTypes::DataType type, Cell<ProjectIO::DataType>& dataType,
               Cell<ProjectIO::Channels>& channels) {
    ProjectIO::RasterTypeToDataTypeAndChannel(type, dataType.value, channels.value);
}
PyObject* TypesOf(RasterDataTypes::DataType type) {
    ProjectIO::DataType dataType{};
    ProjectIO::Channels channels{};
    ProjectIO::RasterTypeToDataTypeAndChannel(type, dataType, channels);
    return Py_BuildValue("(ii)", int(dataType), int(channels));
}

void FillLeafTable(int K, Conversion::LeafTable& table, int path, int depth, glm::ivec3 origin, int count,
                   int size) {
    Conversion::FillTable(K, table, path, depth, origin, count, size);
}
void FillEntryTable(int K, EntryTable& table, int index, int depth, glm::ivec3 position, int count) {
    ProjectIO::FillTable(K, table, index, depth, position, count);
}

}  // namespace

void AddProjectTypeEntries(Table& table) {
    AddClass<"CoordinateFrame", F>(table, true);
    table.insert(table.end(), {
        Def<"new_CoordinateFrame", Form<&New<F>::Make>, Form<&New<F, const glm::vec3&, const glm::vec3&>::Make>>(),
        Fn<"CoordinateFrame_SetOrigin", &F::SetOrigin>(),
        Fn<"CoordinateFrame_SetUnits", &F::SetUnits>(),
        Def<"CoordinateFrame_ToCustomFrame", Form<&PointTo>, Form<&LengthTo>>(),
        Def<"CoordinateFrame_FromCustomFrame", Form<&PointFrom>, Form<&LengthFrom>>(),
    });

    using DB = ProjectIO::DBAccessor;
    AddClass<"DBAccessor", DB>(table, true);
    table.insert(table.end(), {
        Fn<"new_DBAccessor", &New<DB>::Make>(),
        Fn<"DBAccessor_GetDirectories", &DB::GetDirectories>(),
    });

    table.insert(table.end(), {
        Def<"RasterTypeToDataTypeAndChannel", Form<&TypesOf>, Form<&TypesInto>>(),
        Def<"FillTable", Form<&FillLeafTable>, Form<&FillEntryTable>>(),
    });
}

}  // namespace PyExtension
