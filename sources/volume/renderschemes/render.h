#pragma once
// One way of drawing a volume: its shader files, typed parameters, switchable options,
// option rules and one precompiled program per allowed option combination.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzshader/kzshader.h"

namespace Json {
class Value;
}
class IntensityToggleListener;

class RenderSchemesRender {
public:
    // Stored intensity of a channel that is switched off.
    static constexpr float k_channelOff = -19.0f;

    template <typename V>
    struct Parameter {
        std::string name;
        std::string uniform;
        V value{};
        V min{};
        V max{};
        bool logScale = false;
        bool isDouble = false;
        bool unit = false;
        bool multiChannel = false;
        bool status = false;

        // The value in shader units.
        V GetNativeValue() const;
        // The stored value for a default given in shader units.
        static V ToStored(const V& native, const V& min, bool logScale, bool unit);
    };
    using FloatParameter = Parameter<float>;
    using Vec2Parameter = Parameter<glm::vec2>;
    using Vec3Parameter = Parameter<glm::vec3>;
    using Vec4Parameter = Parameter<glm::vec4>;

    struct Option {
        std::string name;
        std::string text;
        std::string icon;
        std::string defines;
        std::string hideif;
        std::string addDivider;
    };

    struct Rule {
        std::string condition;
        std::vector<std::string> activated;
        std::vector<std::string> deactivated;
    };

    struct Variant {
        std::map<std::string, Option> options;
        KZ::Shader shader;
        // Set while the program waits to be built on first use (see SetBuildOnDemand).
        std::string pendingFragmentPath;
    };

    // One candidate combination of the enumeration, before any program is built.
    struct VariantPlan {
        std::map<std::string, Option> options;
        std::string suffix;
    };

    RenderSchemesRender();
    RenderSchemesRender(std::string name, std::string fragmentShader, std::string vertexShader,
                        std::string defaultDefines);
    RenderSchemesRender(const RenderSchemesRender&) = default;
    RenderSchemesRender& operator=(const RenderSchemesRender&) = default;
    RenderSchemesRender(RenderSchemesRender&&) noexcept = default;
    RenderSchemesRender& operator=(RenderSchemesRender&&) noexcept = default;
    ~RenderSchemesRender();

    // ---- variants and options ----------------------------------------------------------------
    // The option combinations that pass the rules, in binary counting order over the render's
    // own options followed by `extraOptions`. Rules missing on the way are created empty.
    std::vector<VariantPlan> PlanVariants(const std::vector<Option>& extraOptions);
    void Reload(const std::vector<Option>& extraOptions);
    // When on, Reload only plans the variants and each program is built the first time it
    // is asked for with a context current: a process that draws one render need not build
    // every variant of every render. Read by every later Reload.
    static void SetBuildOnDemand(bool onDemand);
    void SetActiveVariant(int index);
    int GetActiveVariant() const { return m_activeVariant; }
    // Sets the index without activating; false when it names no variant.
    bool SelectVariant(int index);
    const std::vector<Variant>& GetVariants() const { return m_variants; }
    std::string GetName() const { return m_name; }
    const std::string& GetFragmentShader() const { return m_fragmentShader; }
    const std::string& GetVertexShader() const { return m_vertexShader; }
    const std::string& GetDefaultDefines() const { return m_defaultDefines; }
    void ActivateVariant();
    void EnableOption(const std::string& name, bool enable, bool applyRules);
    bool IsOptionEnabled(const std::string& name) const;
    void SetOptionsAndRules(std::vector<Option> options, std::map<std::string, Rule> rules);
    std::vector<Option>& GetOptions() { return m_options; }
    const std::vector<Option>& GetOptions() const { return m_options; }
    const std::map<std::string, Rule>& GetRules() const { return m_rules; }
    // The names enabled in the active variant, in byte order; empty without variants.
    std::vector<std::string> GetEnabledOptionNames() const;
    KZ::Shader& GetShader();

    // ---- parameters --------------------------------------------------------------------------
    std::vector<FloatParameter>& GetFloatVect() { return m_floatParameters; }
    std::vector<Vec2Parameter>& GetVect2() { return m_vec2Parameters; }
    std::vector<Vec3Parameter>& GetVect3() { return m_vec3Parameters; }
    std::vector<Vec4Parameter>& GetVect4() { return m_vec4Parameters; }
    const std::vector<FloatParameter>& GetFloatVect() const { return m_floatParameters; }
    const std::vector<Vec2Parameter>& GetVect2() const { return m_vec2Parameters; }
    const std::vector<Vec3Parameter>& GetVect3() const { return m_vec3Parameters; }
    const std::vector<Vec4Parameter>& GetVect4() const { return m_vec4Parameters; }
    FloatParameter* FindFloatParameter(const std::string& name);
    Vec2Parameter* GetVec2Parameter(const std::string& name);
    Vec3Parameter* GetVec3Parameter(const std::string& name);
    Vec4Parameter* GetVec4Parameter(const std::string& name);
    const FloatParameter* FindFloatParameter(const std::string& name) const;
    const Vec2Parameter* GetVec2Parameter(const std::string& name) const;
    const Vec3Parameter* GetVec3Parameter(const std::string& name) const;
    const Vec4Parameter* GetVec4Parameter(const std::string& name) const;
    void SetParametersStatusIfName(const std::string& uniformName, uint32_t type);
    void ResetParametersStatus();
    void Apply();
    std::map<std::string, std::string> ToMap() const;
    // Gives `text` (1 to 4 numbers) to the parameters of that uniform and component count.
    void SetParametersFromText(const std::string& uniformName, const std::string& text);
    // Gives `count` (1 to 4) values to the parameters of that uniform and component count.
    void SetParameterValues(const std::string& uniformName, const float* values, int count);
    glm::vec2 GetNativeThreshold(int channel, bool perChannel) const;
    std::pair<glm::vec4, glm::vec4> GetNativeThresholds(int channelCount) const;

    // ---- slider values -----------------------------------------------------------------------
    glm::vec4 GetSliderValues() const { return m_sliderValues; }
    void SetSliderValue(int index, float value);
    void SaveSliderValue(int channel);
    // Then tells `listener` the parameter document (a lookup that finds no intensity changes
    // nothing, and the listener still hears).
    void ToggleIntensityByChannel(int channel, bool on, IntensityToggleListener& listener);

    // ---- the parameter document ----------------------------------------------------------------
    Json::Value Serialize() const;
    void Deserialize(Json::Value document);
    // Float text as a default-formatted classic-locale stream writes it.
    static std::string FormatFloat(float value);

private:
    float* SelectChannelIntensity(int channel);
    void BuildVariant(Variant& variant);

    std::vector<Variant> m_variants;
    int32_t m_activeVariant = 0;
    std::string m_name;
    std::string m_defaultDefines;
    std::vector<Option> m_options;
    std::map<std::string, Rule> m_rules;
    std::string m_fragmentShader;
    std::string m_vertexShader;
    std::vector<FloatParameter> m_floatParameters;
    std::vector<Vec2Parameter> m_vec2Parameters;
    std::vector<Vec3Parameter> m_vec3Parameters;
    std::vector<Vec4Parameter> m_vec4Parameters;
    glm::vec4 m_sliderValues{0.0f};
};
