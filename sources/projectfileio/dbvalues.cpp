#include "projectfileio/dbvalues.h"

#include "kzframework/kzfilesystem/kzserialisation.h"

namespace ProjectIO {

// Each read stops at the first field that fails, so a damaged value is never taken as
// a record with trailing garbage.

bool Write(const KZ::FileHandle& file, const Box& x) { return KZ::Write(file, x.min) && KZ::Write(file, x.max); }

bool Read(const KZ::FileHandle& file, Box& x) { return KZ::Read(file, x.min) && KZ::Read(file, x.max); }

bool Write(const KZ::FileHandle& file, const RoiMeta& x) {
    return KZ::Write(file, x.id) && KZ::Write(file, x.min) && KZ::Write(file, x.max);
}

bool Read(const KZ::FileHandle& file, RoiMeta& x) {
    return KZ::Read(file, x.id) && KZ::Read(file, x.min) && KZ::Read(file, x.max);
}

bool Write(const KZ::FileHandle& file, const MeshDataRecord& x) {
    return KZ::Write(file, x.bytesA) && KZ::Write(file, x.valuesA) && KZ::Write(file, x.bytesB) &&
           KZ::Write(file, x.valuesB) && KZ::Write(file, x.floats);
}

bool Read(const KZ::FileHandle& file, MeshDataRecord& x) {
    return KZ::Read(file, x.bytesA) && KZ::Read(file, x.valuesA) && KZ::Read(file, x.bytesB) &&
           KZ::Read(file, x.valuesB) && KZ::Read(file, x.floats);
}

bool Write(const KZ::FileHandle& file, const MeshMaterialRecord& x) {
    return KZ::Write(file, x.dataType) && KZ::Write(file, x.size) && KZ::Write(file, x.textureBytes) &&
           KZ::Write(file, x.vectors);
}

bool Read(const KZ::FileHandle& file, MeshMaterialRecord& x) {
    return KZ::Read(file, x.dataType) && KZ::Read(file, x.size) && KZ::Read(file, x.textureBytes) &&
           KZ::Read(file, x.vectors);
}

}  // namespace ProjectIO
