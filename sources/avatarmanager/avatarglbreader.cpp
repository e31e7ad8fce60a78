// The engine's side of the glTF module: opened beside the engine library on the first avatar.
#include "avatarmanager/avatarglbreader.h"

#include "platform/knownfolders.h"
#include "platform/lazylibrary.h"

namespace Avatar {

namespace {

Platform::LazyLibrary& Module() {
    static Platform::LazyLibrary s_module((Platform::GetModuleFolder() / QV_AVATAR_GLB_MODULE).string());
    return s_module;
}

}  // namespace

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
    static std::string s_why;
    static const auto s_entry = [] {
        void* entry = Module().Symbol(QV_AVATAR_GLB_ENTRY, &s_why);
        return reinterpret_cast<decltype(&QvReadAvatarGlb)>(entry);
    }();
    if (!s_entry) {
        err = "avatar models cannot be read here: " + s_why;
        return false;
    }
    if (size > k_maxAvatarFileBytes) {
        err = "the file is larger than " + std::to_string(k_maxAvatarFileBytes) + " bytes";
        return false;
    }
    return s_entry(bytes, size, &model, &warn, &err);
}

}  // namespace Avatar
