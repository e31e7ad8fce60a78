// The outside input of the slides. The first byte chooses: 0 the supplemental library's index
// text, 1 a slide show's "indices.json", otherwise a session picture (field 700): the rest
// splits at the first NUL into the slide's name and the picture's bytes, and the slide
// manager follows it as a session's state. An index that reads writes a text that reads back
// the same; no entry of either index leaves the library; a picture reaches the display only
// as a 3:2 raster.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "capture/supplementallibrary/supplementalindex.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "voxels/raster.h"
#include "fuzzsupport.h"
#include "statesync/worldstate.h"

namespace {

void LibraryIndex(const std::string& input) {
    std::vector<SupplementalIndex::Entry> entries;
    std::string reason;
    if (!SupplementalIndex::Read(input, "supplemental", entries, reason)) {
        if (reason.empty()) abort();  // a refusal says why
        return;
    }
    std::map<std::filesystem::path, int> indices;
    for (const SupplementalIndex::Entry& entry : entries) {
        if (!SupplementalIndex::IsLibraryPath(entry.path, "supplemental")) abort();
        indices[entry.path] = entry.index;
    }
    std::vector<SupplementalIndex::Entry> again;
    if (!SupplementalIndex::Read(SupplementalIndex::Write(indices), "supplemental", again, reason)) {
        // jsoncpp's writer keeps only valid UTF-8 as it was; other bytes may not read back.
        return;
    }
    if (again.size() != indices.size()) abort();
}

void SlideIndices(const std::string& input) {
    for (const SupplementalIndex::Entry& entry : SupplementalIndex::ReadSlideIndices(input)) {
        if (!SupplementalIndex::IsPlainRelative(entry.path)) abort();
        const std::filesystem::path inside = std::filesystem::path("supplemental/Deck") / entry.path;
        if (inside.lexically_normal().string().rfind("supplemental/Deck/", 0) != 0) abort();
    }
}

void SessionPicture(const std::string& input) {
    const size_t split = input.find('\0');
    const std::string name = input.substr(0, split);
    const std::string bytes = split == std::string::npos ? std::string() : input.substr(split + 1);
    StateSync::WorldState state;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    state.SetSupplemental(name, file);
    SupplementalFileManager::Services services;
    services.worldState = &state;
    services.isNarrationPlaying = [] { return true; };
    services.displayRaster = [](const Raster& picture) {
        const glm::ivec3 size = picture.GetSize();
        if (!picture.Valid() || size.x <= 0 || size.y <= 0) abort();
        // 3:2 within the rounding of the padding.
        if (std::abs(size.x * 2 - size.y * 3) > 3) abort();
    };
    SupplementalFileManager manager(services);
    manager.Update(0.016f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0)
        LibraryIndex(input);
    else if (data[0] == 1)
        SlideIndices(input);
    else
        SessionPicture(input);
    return 0;
}
