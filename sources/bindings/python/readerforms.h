#pragma once
// The forms every reader group shares: block reads and members called through the reader's
// own class, so that an entry takes only objects of that class (or of classes derived from it).
#include <string>
#include <utility>

#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {

using Offset = const glm::ivec3&;
// Calls through the class itself (members that several bases declare or overload).
template <class Reader>
Raster Read(Reader& reader, Offset offset, Offset size, int frame) {
    return reader.ReadBlock(offset, size, frame);
}
template <class Reader>
constexpr auto k_readBlock = &Read<Reader>;
inline Raster ReadLevel(IReader& reader, Offset offset, Offset size, int frame, int level) {
    return reader.ReadBlock(offset, size, frame, level);
}
constexpr auto k_readLevel = &ReadLevel;
template <class Reader>
glm::vec3 Voxels(Reader& reader) {
    return reader.GetVoxelDimensions();
}
inline glm::vec3 VoxelsIn(IReader& reader, std::string unit) { return reader.GetVoxelDimensions(std::move(unit)); }
constexpr auto k_voxels = &Voxels<IReader>;
constexpr auto k_voxelsIn = &VoxelsIn;

// A member declared in a base, as a member of the class itself: the entry then takes only
// objects of that class.
template <class C, auto M>
auto Own(const C& object) {
    return (object.*M)();
}
#define QV_OWN(Class, member) &Own<Class, &Class::member>

// The members every reader class offers under its own name.
template <Name N, class Reader>
void AddReaderBasics(Table& table) {
    table.push_back(Fn<k_join<N, "_ReadBlock">, k_readBlock<Reader>, k_releaseGil>());
    table.push_back(Fn<k_join<N, "_GetSize">, QV_OWN(Reader, GetSize)>());
    table.push_back(Fn<k_join<N, "_GetFrameCount">, QV_OWN(Reader, GetFrameCount)>());
    table.push_back(Fn<k_join<N, "_GetDataType">, QV_OWN(Reader, GetDataType)>());
    table.push_back(Fn<k_join<N, "_GetChannelsCount">, QV_OWN(Reader, GetChannelsCount)>());
    table.push_back(Fn<k_join<N, "_HasSupportOfArbitraryReads">, QV_OWN(Reader, HasSupportOfArbitraryReads)>());
}

}  // namespace PyExtension
