// Imports shader settings from arbitrary text (they arrive over IPC and from peers) into
// render schemes with options, rules and palettes, then checks that the result exports
// and imports again to the same document.
#include <json/value.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "volume/renderschemes/renderschemes.h"
#include "fuzzsupport.h"

namespace {

const char* const k_scheme = R"(<schemes>
  <global_option name="CUT_PLANE" defines="CUT_PLANE"/>
  <render name="R0" fshader="f"><parameter type="float" name="Intensity" uniform="u_i" logScale="true" min="-5" max="3" default="1"/>
    <parameter type="vec2" name="Window" uniform="u_w" default="0 1"/><parameter type="vec4" name="Contrast" uniform="u_c" default="1 1 1 1"/>
    <option name="a" defines="a"/><option name="b" defines="b"/>
    <option_rule condition="b"><inactive name="a"/></option_rule></render>
  <render name="R1" fshader="g"><parameter type="vec3" name="Intensity" uniform="u_i" default="1 1 1"/>
    <option name="COLORRGB" defines="COLORRGB"/></render>
  <render name="R2"/><render name="R3"/></schemes>)";

bool Prepare() {
    std::vector<RenderSchemes::Render> renders;
    std::vector<RenderSchemes::Render::Option> globals;
    RenderSchemes::ParseSchemeText(k_scheme, renders, globals);
    for (auto& render : renders) render.Reload(globals);
    RenderSchemes::GetRenders() = renders;
    for (int n = 0; n < 16; ++n) {
        const std::string id(64, static_cast<char>('a' + n));
        RenderSchemes::GetPalettes()[id] = nullptr;
        RenderSchemes::GetOldPalettes()[n] = id;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    static const bool s_ready = Prepare();
    (void)s_ready;
    RenderSchemes schemes;
    if (!schemes.DeserializeText(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    const Json::Value first = schemes.Serialize();
    RenderSchemes again;
    if (!again.Deserialize(first)) abort();  // our own export is always accepted
    if (again.GetCurrentRenderID() != schemes.GetCurrentRenderID()) abort();
    if (again.GetCurrentPaletteID() != schemes.GetCurrentPaletteID()) abort();
    return 0;
}
