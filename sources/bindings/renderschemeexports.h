#pragma once
// The engine side of the render-scheme exports (sources/generated/renderschemeexports.i):
// the members that take the host's texts and type codes, and the process-wide palette tables.
#include <string>

#include "foundation/voxels/renderschemes/renderschemes.h"
#include "kzframework/kzshader/kzshader.h"

namespace QvBindings {

// A null path is reported (there is no file to read).
void OpenSchemeFile(const char* path);
void SetCurrentPalette(RenderSchemes& schemes, const std::string& name);
void SetCurrentPalette(RenderSchemes& schemes, int index);
// Null texts and type handles are reported; the type's GL code chooses the parameter list.
void SetParametersStatusIfName(RenderSchemesRender& render, const char* uniform, const KZ::Shader::KZ_TYPE* type);

RenderSchemes::PaletteMap* GetPalettes();
RenderSchemes::OldPaletteMap* GetOldPalettes();
RenderSchemes::RasterMap* GetPaletteRaster();

}  // namespace QvBindings
