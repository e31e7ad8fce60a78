#include "bindings/renderschemeexports.h"

#include "bindings/nullargument.h"

namespace QvBindings {

void OpenSchemeFile(const char* path) {
    if (!path) throw NullArgument("null string");
    RenderSchemes::OpenSchemeFile(path);
}

// Selecting a palette also uploads it, as the host's palette switch does.
void SetCurrentPalette(RenderSchemes& schemes, const std::string& name) {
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
