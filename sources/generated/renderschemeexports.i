// A voxel project's render schemes: its renders (programs, parameters, options), palettes and
// transfer function, and the process-wide palette tables. A render handle stays valid while
// the scheme's render list is not rebuilt. Render and palette switches that compile programs
// or upload textures run on the frame thread.
%{
#include <json/value.h>

#include "bindings/renderschemeexports.h"
#include "volume/renderschemes/render.h"
#include "volume/renderschemes/renderschemes.h"
%}

%feature("novaluewrapper") Json::Value;
%newobject RenderSchemes::GetCurrentPalette;
%newobject RenderSchemes::Serialize;
%newobject RenderSchemesRender::GetNativeThresholds;
%newobject RenderSchemesRender::ToMap;
%newobject RenderSchemesRender::Serialize;

%rename(RenderSchemes_Render) RenderSchemesRender;
%feature("novaluewrapper") RenderSchemesRender::Variant;
// A record's list or option set is copied from the host's: a null one is reported, the
// record unchanged.
%typemap(in, canthrow=1) std::vector< std::string > *activated, std::vector< std::string > *deactivated %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "Attempt to dereference null std::vector< std::string >", 0);
    return $null;
  }
%}
%typemap(in, canthrow=1) std::map< std::string,RenderSchemesRender::Option > *options %{
  $1 = ($1_ltype)$input;
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "Attempt to dereference null std::map< std::string,RenderSchemes::Render::Option >", 0);
    return $null;
  }
%}
class RenderSchemesRender {
public:
    // A render of the host's own: empty, or named with its programs and default defines.
    RenderSchemesRender();
    RenderSchemesRender(std::string name, std::string fragmentShader, std::string vertexShader, std::string defaultDefines);
    ~RenderSchemesRender();
    // An option of a render: its menu text and icon, the program's defines it adds, when it
    // is hidden and whether a divider follows it.
    struct Option {
        Option();
        ~Option();
        std::string name;
        std::string text;
        std::string icon;
        std::string defines;
        std::string hideif;
        std::string addDivider;
    };
    // Options a condition switches on and off.
    struct Rule {
        Rule();
        ~Rule();
        std::string condition;
        std::vector< std::string > activated;
        std::vector< std::string > deactivated;
    };
    // One combination of options and its program; the option set is opaque to the host.
    struct Variant {
        Variant();
        ~Variant();
        std::map< std::string,RenderSchemesRender::Option > options;
    };
};
%clear std::vector< std::string > *activated, std::vector< std::string > *deactivated;
%clear std::map< std::string,RenderSchemesRender::Option > *options;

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

// The variant's program: the address inside the variant; a set copies the host's shader.
%extend RenderSchemesRender::Variant {
    KZ::Shader* shader_get() { return &$self->shader; }
    void shader_set(KZ::Shader shader) { $self->shader = shader; }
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
    // The render's own lists (no copies): its options and its four parameter lists.
    std::vector< RenderSchemesRender::Option >* GetOptions() { return &$self->GetOptions(); }
    std::vector< RenderSchemesRender::FloatParameter >* GetFloatVect() { return &$self->GetFloatVect(); }
    std::vector< RenderSchemesRender::Vec2Parameter >* GetVect2() { return &$self->GetVect2(); }
    std::vector< RenderSchemesRender::Vec3Parameter >* GetVect3() { return &$self->GetVect3(); }
    std::vector< RenderSchemesRender::Vec4Parameter >* GetVect4() { return &$self->GetVect4(); }
    // The lists cross as opaque handles; a null one is reported in the host's wording.
    void SetOptionsAndRules(const std::vector< RenderSchemesRender::Option >* options, const std::map< std::string,RenderSchemesRender::Rule >* rules) { QvBindings::SetOptionsAndRules(*$self, options, rules); }
    // Recompiles the render's programs with its own options and these.
    void Reload(const std::vector< RenderSchemesRender::Option >* extraOptions) { QvBindings::Reload(*$self, extraOptions); }
    // The session hears the switched channel (its menus and the shared room).
    void ToggleIntensityByChannel(int channel, bool on, Core* core) { QvBindings::ToggleIntensityByChannel(*$self, channel, on, core); }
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
