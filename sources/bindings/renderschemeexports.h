#pragma once
// The engine side of the render-scheme exports (sources/generated/renderschemeexports.i):
// the members that take the host's texts and type codes, and the process-wide palette tables.
#include <map>
#include <string>
#include <vector>

#include "volume/renderschemes/renderschemes.h"
#include "rendering/kzshader/kzshader.h"

class Core;

namespace QvBindings {

// A null path is reported (there is no file to read).
void OpenSchemeFile(const char* path);
void SetCurrentPalette(RenderSchemes& schemes, const std::string& name);
void SetCurrentPalette(RenderSchemes& schemes, int index);
// Null texts and type handles are reported; the type's GL code chooses the parameter list.
void SetParametersStatusIfName(RenderSchemesRender& render, const char* uniform, const KZ::Shader::KZ_TYPE* type);
// Null lists are reported (in the host's wording), the render unchanged.
void SetOptionsAndRules(RenderSchemesRender& render, const std::vector<RenderSchemesRender::Option>* options,
                        const std::map<std::string, RenderSchemesRender::Rule>* rules);
void Reload(RenderSchemesRender& render, const std::vector<RenderSchemesRender::Option>* extraOptions);
// The session hears the switched channel; a null Core is reported, nothing switched.
void ToggleIntensityByChannel(RenderSchemesRender& render, int channel, bool on, Core* core);

RenderSchemes::PaletteMap* GetPalettes();
RenderSchemes::OldPaletteMap* GetOldPalettes();
RenderSchemes::RasterMap* GetPaletteRaster();

}  // namespace QvBindings
