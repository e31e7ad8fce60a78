// The engine's side of the glTF module: opened beside the engine library on the first avatar.
#include "avatarmanager/avatarglbreader.h"

#include "platform/lazylibrary.h"

namespace Avatar {

namespace {

Platform::ModuleEntry s_glbReader(QV_AVATAR_GLB_MODULE, QV_AVATAR_GLB_ENTRY);

}  // namespace

// Bytes taken by one component of the given type code. An unlisted code gives 0, so a caller has
// to test for that before using the result as a size.
int ComponentSize(int componentType) {
    switch (componentType) {
        case 5120:
        case 5121:
            return 1;
        case 5122:
        case 5123:
            return 2;
        case 5124:
        case 5125:
        case 5126:
            return 4;
        case 5130:
            return 8;
        default:
            return 0;
    }
}

bool ReadGlb(const uint8_t* bytes, size_t size, Model& model, std::string& warn, std::string& err) {
    std::string why;
    // The decltype only borrows the entry's signature; it makes no reference to the symbol, so the
    // engine links without the module.
    const auto read = s_glbReader.As<decltype(&QvReadAvatarGlb)>(&why);
    if (!read) {
        err = "avatar models cannot be read here: " + why;
        return false;
    }
    // Checked before the parser sees any bytes.
    if (size > k_maxAvatarFileBytes) {
        err = "the file is larger than " + std::to_string(k_maxAvatarFileBytes) + " bytes";
        return false;
    }
    return read(bytes, size, &model, &warn, &err);
}

}  // namespace Avatar
