// A voxel project's render schemes: its renders (programs, parameters, options), palettes and
// transfer function, and the process-wide palette tables. A render handle stays valid while
// the scheme's render list is not rebuilt. Render and palette switches that compile programs
// or upload textures run on the frame thread.
%{
#include <json/value.h>

#include "bindings/renderschemeexports.h"
#include "foundation/voxels/renderschemes/render.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
%}

%feature("novaluewrapper") Json::Value;
%newobject RenderSchemes::GetCurrentPalette;
%newobject RenderSchemes::Serialize;
%newobject RenderSchemesRender::GetNativeThresholds;
%newobject RenderSchemesRender::ToMap;
%newobject RenderSchemesRender::Serialize;

%rename(RenderSchemes_Render) RenderSchemesRender;
%nodefaultctor RenderSchemesRender;
%nodefaultdtor RenderSchemesRender;
class RenderSchemesRender {};

%extend RenderSchemes {
    // The scheme file's path is passed on as the host gave it.
    static void OpenSchemeFile(const char* path) { QvBindings::OpenSchemeFile(path); }
    static void Free() { RenderSchemes::Free(); }
    int GetRenderCount() { return $self->GetRenderCount(); }
    // Null for an index outside 0 to GetRenderCount() - 1.
    RenderSchemesRender* GetRender(int index) { return $self->GetRender(index); }
    RenderSchemesRender* GetCurrentRender() { return $self->GetCurrentRender(); }
    RenderSchemesRender* GetSliceRender() { return $self->GetSliceRender(); }
    int GetCurrentRenderID() { return $self->GetCurrentRenderID(); }
    void SetCurrentRenderID(int index) { $self->SetCurrentRenderID(index); }
    void ActivateRender(int index, bool keepSliderValues) { $self->ActivateRender(index, keepSliderValues); }
    void ActivateRender(int index) { $self->ActivateRender(index, false); }
    void ApplyCurrentRender() { $self->ApplyCurrentRender(); }
    void IncreaseCurrentRender() { $self->IncreaseCurrentRender(); }
    void DecreaseCurrentRender() { $self->DecreaseCurrentRender(); }
    std::string GetCurrentPaletteID() { return $self->GetCurrentPaletteID(); }
    int GetCurrentPaletteIDint() { return $self->GetCurrentPaletteIDint(); }
    void SetCurrentPalette(std::string name) { QvBindings::SetCurrentPalette(*$self, name); }
    void SetCurrentPalette(int index) { QvBindings::SetCurrentPalette(*$self, index); }
    void NextPalette() { $self->NextPalette(); }
    void PreviousePalette() { $self->PreviousePalette(); }
    void ApplyCurrentPalette() { $self->ApplyCurrentPalette(); }
    bool HasPalette(std::string& name) { return $self->HasPalette(name); }
    void AddPalette(std::string& name, Raster& pixels) { $self->AddPalette(name, pixels); }
    std::shared_ptr< KZ::Texture >* GetCurrentPalette() { return new std::shared_ptr< KZ::Texture >($self->GetCurrentPalette()); }
    Raster GetRaster() { return $self->GetRaster(); }
    TransferFunction* GetTransferFunction() { return $self->GetTransferFunction(); }
    Json::Value* Serialize() { return new Json::Value($self->Serialize()); }
    bool Deserialize(Json::Value document) { return $self->Deserialize(document); }
    void LoadShaderSettings(ProjectIO::Project& project, int preset) { $self->LoadShaderSettings(project, preset); }
    void LoadShaderSettings(ProjectIO::Project& project) { $self->LoadShaderSettings(project, 0); }
    bool SaveShaderSettings(ProjectIO::Project& project, int preset) { return $self->SaveShaderSettings(project, preset); }
    bool SaveShaderSettings(ProjectIO::Project& project) { return $self->SaveShaderSettings(project, 0); }
}

%extend RenderSchemesRender {
    std::string GetName() { return $self->GetName(); }
    KZ::Shader* GetShader() { return &$self->GetShader(); }
    int GetActiveVariant() { return $self->GetActiveVariant(); }
    void SetActiveVariant(int index) { $self->SetActiveVariant(index); }
    void ActivateVariant() { $self->ActivateVariant(); }
    void Apply() { $self->Apply(); }
    bool IsOptionEnabled(const std::string& name) { return $self->IsOptionEnabled(name); }
    void EnableOption(const std::string& name, bool enable, bool applyRules) { $self->EnableOption(name, enable, applyRules); }
    glm::vec4 GetSliderValues() { return $self->GetSliderValues(); }
    void SetSliderValue(int index, float value) { $self->SetSliderValue(index, value); }
    void SaveSliderValue(int channel) { $self->SaveSliderValue(channel); }
    glm::vec2 GetNativeThreshold(int channel, bool perChannel) { return $self->GetNativeThreshold(channel, perChannel); }
    std::pair< glm::vec4,glm::vec4 >* GetNativeThresholds(int channelCount) { return new std::pair< glm::vec4,glm::vec4 >($self->GetNativeThresholds(channelCount)); }
    std::map< std::string,std::string >* ToMap() { return new std::map< std::string,std::string >($self->ToMap()); }
    Json::Value* Serialize() { return new Json::Value($self->Serialize()); }
    void Deserialize(Json::Value document) { $self->Deserialize(document); }
    // The uniform's name is passed on as the host gave it; a GL type code picks the list.
    void SetParametersStatusIfName(const char* uniform, KZ::Shader::KZ_TYPE* type) { QvBindings::SetParametersStatusIfName(*$self, uniform, type); }
    void ResetParametersStatus() { $self->ResetParametersStatus(); }
}

// The process-wide palette tables (created empty on first use; not owned by the host).
%rename(GetPalettes) QvBindings::GetPalettes;
%rename(GetOldPalettes) QvBindings::GetOldPalettes;
%rename(GetPaletteRaster) QvBindings::GetPaletteRaster;
namespace QvBindings {
RenderSchemes::PaletteMap* GetPalettes();
RenderSchemes::OldPaletteMap* GetOldPalettes();
RenderSchemes::RasterMap* GetPaletteRaster();
}
