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

}  // namespace ProjectIO

// Each read stops at the first field that fails, as above.

bool Write(const KZ::FileHandle& file, const MeshRecord& x) {
    return KZ::Write(file, x.vertexBlob) && KZ::Write(file, x.vertexBytes) && KZ::Write(file, x.floatsPerVertex) &&
           KZ::Write(file, x.indexBlob) && KZ::Write(file, x.indexBytes) && KZ::Write(file, x.bytesPerIndex) &&
           KZ::Write(file, x.box);
}

bool Read(const KZ::FileHandle& file, MeshRecord& x) {
    return KZ::Read(file, x.vertexBlob) && KZ::Read(file, x.vertexBytes) && KZ::Read(file, x.floatsPerVertex) &&
           KZ::Read(file, x.indexBlob) && KZ::Read(file, x.indexBytes) && KZ::Read(file, x.bytesPerIndex) &&
           KZ::Read(file, x.box);
}

bool Write(const KZ::FileHandle& file, const MaterialRecord& x) {
    return KZ::Write(file, x.dataType) && KZ::Write(file, x.size) && KZ::Write(file, x.textureBlob) &&
           KZ::Write(file, x.entries);
}

bool Read(const KZ::FileHandle& file, MaterialRecord& x) {
    return KZ::Read(file, x.dataType) && KZ::Read(file, x.size) && KZ::Read(file, x.textureBlob) &&
           KZ::Read(file, x.entries);
}
