// The project settings other users share: a palette raster, a render's parameter document,
// the world state's global block and its section table, all as a peer may send them. The
// first byte picks which; the project's checks must refuse what is wrong without a crash.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "voxels/raster.h"
#include "volume/renderschemes/renderschemes.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"

namespace {

// One parameter each of float, vec2, vec3 and vec4, so a uniforms document has a target of each
// width. Only Intensity carries a range, 0 to 1.
const char* const k_scheme = R"(<schemes>
  <render name="R0" fshader="f"><parameter type="float" name="Intensity" uniform="u_i" min="0" max="1" default="1"/>
    <parameter type="vec2" name="Window" uniform="u_w" default="0 1"/><parameter type="vec3" name="Tint" uniform="u_t" default="1 1 1"/>
    <parameter type="vec4" name="Contrast" uniform="u_c" default="1 1 1 1"/></render></schemes>)";

RenderSchemes::Render MakeRender() {
    std::vector<RenderSchemes::Render> renders;
    std::vector<RenderSchemes::Render::Option> globals;
    RenderSchemes::ParseSchemeText(k_scheme, renders, globals);
    // front() on an empty vector is undefined, so a scheme that yields no render falls back to a
    // default-built one.
    return renders.empty() ? RenderSchemes::Render() : renders.front();
}

// Lends a caller's world state to the session code that reads shared values. It holds only a
// reference, so the state must outlive the session.
class StateSession : public EmptyProjectSession {
public:
    explicit StateSession(StateSync::WorldState& state) : m_state(state) {}
    StateSync::WorldState* GetWorldState() override { return &m_state; }

private:
    StateSync::WorldState& m_state;
};

// Takes both roles through the same checks. The attached role's uniforms land on the render that
// main's have already changed.
void CheckValues(const SharedProjectValues& values, RenderSchemes::Render& render) {
    for (const SharedProjectRole* role : {&values.main, &values.attached}) {
        Raster palette;
        // The order matters: the size is looked at only once decoding has succeeded and the raster
        // is valid. A refused palette is a fine outcome and passes on.
        if (VoxelProject::DecodeSharedPalette(role->paletteRaster, palette) &&
            (!palette.Valid() || palette.GetSize().z != 1 || palette.GetSize().x > VoxelProject::k_maxSharedPaletteWidth))
            abort();  // an accepted palette is always a small 2-D picture
        VoxelProject::ApplySharedUniforms(render, role->uniforms);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    // Without this, size - 1 below would wrap round to a huge length on empty input.
    if (size < 1) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const RenderSchemes::Render s_render = MakeRender();
    // A fresh copy for each input, so uniforms applied by one run can't leak into the next.
    RenderSchemes::Render render = s_render;
    // The remainder picks the case: a first byte of 6 gives 2, the global block, and 7 gives 3,
    // the section table.
    switch (data[0] % 4) {
        case 0: {
            Raster palette;
            if (VoxelProject::DecodeSharedPalette(rest, palette) && !palette.Valid()) abort();
            break;
        }
        case 1: {
            VoxelProject::ApplySharedUniforms(render, rest);
            for (const auto& p : render.GetFloatVect())
                if (!std::isfinite(p.value)) abort();  // a peer never plants a non-number
            break;
        }
        case 2:
        case 3: {
            StateSync::WorldState state;
            state.Reset();
            if (data[0] % 4 == 2) {
                // Clamped to the block's size. Ten bytes of input overwrite the first ten and
                // leave the others as Reset set them.
                state.WriteBytes(0, rest.data(), uint32_t(std::min<size_t>(rest.size(), StateSync::Global::k_size)));
            } else {
                KZ::FileHandle file(std::make_shared<KZ::MemoryFileNoCopy>(rest.data(), rest.size()), {});
                StateSync::SectionTable sections;
                if (!StateSync::ReadSectionTable(file, sections)) return 0;
                state.GetSections() = sections;
            }
            StateSession session(state);
            SharedProjectValues values;
            // Reading must succeed whatever the state holds; refusing bad contents is left to the
            // checks that follow.
            if (!session.ReadSharedProjectValues(values)) abort();
            CheckValues(values, render);
            break;
        }
    }
    return 0;
}
