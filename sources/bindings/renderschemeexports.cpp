/*
 * Guards the render-scheme calls in which the host passes pointers: a null one throws NullArgument
 * before the engine is called, and everything else is forwarded. Each palette setter selects and
 * then applies, and the three getters return the addresses of RenderSchemes' own tables, which the
 * caller must not delete.
 */
#include "bindings/renderschemeexports.h"

#include "bindings/nullargument.h"
#include "application/core/core.h"

namespace QvBindings {

namespace {

// Shared by the two functions that take an option list, so both report a null one in the same
// words.
constexpr const char* k_nullOptions = "std::vector< RenderSchemes::Render::Option > const & type is null";

}  // namespace

void SetOptionsAndRules(RenderSchemesRender& render, const std::vector<RenderSchemesRender::Option>* options,
                        const std::map<std::string, RenderSchemesRender::Rule>* rules) {
    if (!options) throw NullArgument(k_nullOptions);
    // Both pointers are tested before the call, so a null second one cannot leave the options
    // applied without their rules.
    if (!rules)
        throw NullArgument(
            "std::map< std::string,RenderSchemes::Render::Rule,std::less< std::string > > const & type is null");
    render.SetOptionsAndRules(*options, *rules);
}

void Reload(RenderSchemesRender& render, const std::vector<RenderSchemesRender::Option>* extraOptions) {
    if (!extraOptions) throw NullArgument(k_nullOptions);
    render.Reload(*extraOptions);
}

void ToggleIntensityByChannel(RenderSchemesRender& render, int channel, bool on, Core* core) {
    if (!core) throw NullArgument("Attempt to dereference null Core");
    // The Core is needed only for its listener, which is passed along with the switch.
    render.ToggleIntensityByChannel(channel, on, core->GetIntensityToggleListener());
}

void OpenSchemeFile(const char* path) {
    if (!path) throw NullArgument("null string");
    RenderSchemes::OpenSchemeFile(path);
}

// Selecting a palette also uploads it, as the host's palette switch does.
void SetCurrentPalette(RenderSchemes& schemes, const std::string& name) {
    // Selecting must come first: applying works on whichever palette is current, so the reverse
    // order would upload the previous one.
    schemes.SetCurrentPalette(name);
    schemes.ApplyCurrentPalette();
}

void SetCurrentPalette(RenderSchemes& schemes, int index) {
    schemes.SetCurrentPalette(index);
    schemes.ApplyCurrentPalette();
}

void SetParametersStatusIfName(RenderSchemesRender& render, const char* uniform, const KZ::Shader::KZ_TYPE* type) {
    if (!uniform) throw NullArgument("null string");
    if (!type) throw NullArgument("Attempt to dereference null KZ::Shader::KZ_TYPE");
    render.SetParametersStatusIfName(uniform, uint32_t(*type));
}

RenderSchemes::PaletteMap* GetPalettes() { return &RenderSchemes::GetPalettes(); }
RenderSchemes::OldPaletteMap* GetOldPalettes() { return &RenderSchemes::GetOldPalettes(); }
RenderSchemes::RasterMap* GetPaletteRaster() { return &RenderSchemes::GetPaletteRaster(); }

}  // namespace QvBindings
