/*
 * Turns one volume drawing scheme into shader programs and feeds them their uniforms. Reload
 * enumerates the option combinations, drops those the rules forbid and prepares one variant for
 * each that is left; the active index then decides which program GetShader hands out, building it
 * first if it is still pending. Parameters are held in stored units, possibly logarithmic, and
 * converted by GetNativeValue when Apply uploads them or the threshold functions read them. Text
 * and JSON carry the stored values, matched by uniform name and component count. Changing options
 * or variants ends in ActivateVariant, which marks the parameters the active program really uses.
 */
#include "volume/renderschemes/render.h"

#include <epoxy/gl.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <locale>
#include <set>
#include <sstream>

#include <glm/common.hpp>
#include <glm/exponential.hpp>

#include "volume/renderschemes/intensitytogglelistener.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzparameterreader.h"
#include "rendering/kztexture/kzglcontext.h"

namespace {

// The first match wins and a missing name gives null. The result points into the vector, so it
// must not be kept across an insertion or removal. A const list yields a pointer to const.
template <typename List>
auto FindByName(List& list, const std::string& name) -> decltype(&list.front()) {
    for (auto& parameter : list)
        if (parameter.name == name) return &parameter;
    return nullptr;
}

// Only ever raises the flag, so the caller has to clear old flags first. Parameters that share a
// uniform are marked together.
template <typename List>
void SetStatusIfName(List& list, const std::string& uniformName) {
    for (auto& parameter : list)
        if (parameter.uniform == uniformName) parameter.status = true;
}

std::string FormatFixed5(float value) {
    std::ostringstream stream;
    // The classic locale keeps the point as decimal mark whatever the global locale is, so 0.5
    // gives "0.50000" and not "0,50000".
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed);
    stream.precision(5);
    stream << value;
    return stream.str();
}

template <typename V>
std::string JoinComponents(const V& value, std::string (*format)(float)) {
    if constexpr (std::is_same_v<V, float>) {
        return format(value);
    } else {
        std::string text;
        for (int i = 0; i < V::length(); ++i) {
            if (i) text += ' ';
            text += format(value[i]);
        }
        return text;
    }
}

// Options of a variant compared by name only.
bool SameNames(const std::map<std::string, RenderSchemesRender::Option>& a, const std::set<std::string>& b) {
    // Equal sizes are checked first because the loop advances the set iterator without testing for
    // its end. Walking both in step works since map and set sort the names the same way.
    if (a.size() != b.size()) return false;
    auto it = b.begin();
    for (const auto& entry : a)
        if (entry.first != *it++) return false;
    return true;
}

std::set<std::string> NamesOf(const std::map<std::string, RenderSchemesRender::Option>& options) {
    std::set<std::string> names;
    for (const auto& entry : options) names.insert(entry.first);
    return names;
}

// Rules that forbid one another could otherwise send the rule engine round in circles.
constexpr int k_maxRuleDepth = 32;
// Counts the nested rule passes of EnableOption on this thread. Being thread-local, it is shared
// by all renders but not by other threads.
thread_local int t_ruleDepth = 0;

}  // namespace

// Without logScale the stored value is already native. With logScale alone it is the exponent;
// with unit as well, the result is the position between exp(min) and exp(max). For min 0, max ln 3
// and value ln 2 that is (2 - 1) / (3 - 1) = 0.5.
template <typename V>
V RenderSchemesRender::Parameter<V>::GetNativeValue() const {
    if (!logScale) return value;
    if (!unit) return glm::exp(value);
    const V lower = glm::exp(min);
    const V upper = glm::exp(max);
    return glm::min((glm::exp(value) - lower) / (upper - lower), upper);
}

// In the unit case exp(min) is added before the logarithm, so a native 0 is stored as min itself.
// Without unit the native value must be above 0, as the logarithm has no finite result otherwise.
template <typename V>
V RenderSchemesRender::Parameter<V>::ToStored(const V& native, const V& min, bool logScale, bool unit) {
    if (!logScale) return native;
    if (!unit) return glm::log(native);
    return glm::log(glm::exp(min) + native);
}

// The member templates are defined in this source file, so other translation units can link only
// against the types instantiated here. A new parameter type needs its own line.
template struct RenderSchemesRender::Parameter<float>;
template struct RenderSchemesRender::Parameter<glm::vec2>;
template struct RenderSchemesRender::Parameter<glm::vec3>;
template struct RenderSchemesRender::Parameter<glm::vec4>;

RenderSchemesRender::RenderSchemesRender() = default;

// All four slider values start at k_channelOff. A channel switched on before a value was saved or
// set for it therefore stays at the off level.
RenderSchemesRender::RenderSchemesRender(std::string name, std::string fragmentShader, std::string vertexShader,
                                         std::string defaultDefines)
    : m_name(std::move(name)),
      m_defaultDefines(std::move(defaultDefines)),
      m_fragmentShader(std::move(fragmentShader)),
      m_vertexShader(std::move(vertexShader)),
      m_sliderValues(k_channelOff) {}

RenderSchemesRender::~RenderSchemesRender() = default;

// ---- variants ----------------------------------------------------------------------------

std::vector<RenderSchemesRender::VariantPlan> RenderSchemesRender::PlanVariants(const std::vector<Option>& extraOptions) {
    // Own options take the low bits and the extra ones the high bits. The order fixes both the
    // numbering of the variants and the order of the defines in the suffix.
    std::vector<Option> all = m_options;
    all.insert(all.end(), extraOptions.begin(), extraOptions.end());
    const size_t count = all.size();
    // Guard the 2^n enumeration: a file with this many options is not a scheme file.
    if (count > 20) {
        Print(LogError, "Render %s has %zu options; at most 20 can be combined", m_name.c_str(), count);
        // Options past the twentieth are dropped from the end, so the extra ones go first. That
        // limits the loop below to 2^20 = 1048576 combinations.
        all.resize(20);
    }
    std::vector<VariantPlan> plans;
    // Without options this is 1, so there is still one plan, whose suffix is just the default
    // defines.
    const uint64_t combinations = uint64_t{1} << all.size();
    for (uint64_t bits = 0; bits < combinations; ++bits) {
        VariantPlan plan;
        plan.suffix = m_defaultDefines;
        std::set<std::string> names;
        // Counting down puts the defines of later options first: with A and B both on, the suffix
        // ends in B's defines and then A's. Shader file names must follow this order. If two
        // options share a name, the earlier one is kept in the map, so an own option wins over an
        // extra one.
        for (size_t i = all.size(); i-- > 0;) {
            if (!(bits & (uint64_t{1} << i))) continue;
            plan.options[all[i].name] = all[i];
            plan.suffix += "-" + all[i].defines;
            names.insert(all[i].name);
        }
        // The combination with no options set consults no rule and always passes. It is bits 0, so
        // plan 0 is the bare program and the result is never empty.
        bool allowed = true;
        for (size_t i = all.size(); i-- > 0 && allowed;) {
            if (!(bits & (uint64_t{1} << i))) continue;
            // The rule is looked up by the option's defines, while the activated and deactivated
            // lists hold option names. Each selected option's rule must hold: all activated names
            // present, no deactivated name present.
            const Rule& rule = m_rules[all[i].defines];
            for (const auto& name : rule.activated)
                if (!names.count(name)) allowed = false;
            for (const auto& name : rule.deactivated)
                if (names.count(name)) allowed = false;
        }
        if (allowed) plans.push_back(std::move(plan));
    }
    return plans;
}

namespace {
// One switch for all renders. Reload reads it once at its start, so a change during a reload does
// not mix the two modes.
std::atomic<bool> s_buildOnDemand{false};
}  // namespace

void RenderSchemesRender::SetBuildOnDemand(bool onDemand) { s_buildOnDemand.store(onDemand); }

void RenderSchemesRender::Reload(const std::vector<Option>& extraOptions) {
    // Destroys the old variants, so references from GetShader or GetVariants end here. The active
    // index is kept even if the new list is shorter; the bounds checks elsewhere cover that.
    // Nothing is activated, so parameter status stays as it was until ActivateVariant runs.
    m_variants.clear();
    Print(LogInfo, "Compiling %s %s", m_vertexShader.c_str(), m_fragmentShader.c_str());
    // Without a context the variants still get their options, so options can be switched, but
    // their pending path stays empty. BuildVariant then skips them until another Reload runs with
    // a context.
    const bool canCompile = KZ::HasCurrentGLContext();
    const bool onDemand = s_buildOnDemand.load();
    for (auto& plan : PlanVariants(extraOptions)) {
        Print(LogInfo, "Variant %s", plan.suffix.c_str());
        Variant variant;
        variant.options = std::move(plan.options);
        if (canCompile) {
            // The suffix is appended straight to the shader name: fragment shader "dvr" with
            // suffix "-LIGHT" gives "shaders/DVR/dvr-LIGHT.fs".
            variant.pendingFragmentPath = "shaders/DVR/" + m_fragmentShader + plan.suffix + ".fs";
            if (!onDemand) BuildVariant(variant);
        }
        m_variants.push_back(std::move(variant));
    }
}

void RenderSchemesRender::BuildVariant(Variant& variant) {
    // An empty path means either already built or planned without a context; both have nothing to
    // do. With no context now, the path is kept for a later call.
    if (variant.pendingFragmentPath.empty() || !KZ::HasCurrentGLContext()) return;
    const std::string vertexPath = "shaders/DVR/" + m_vertexShader + ".vs";
    variant.shader.Load("", m_name.c_str(), KZ::FileSystem::OpenFile(vertexPath),
                        KZ::FileSystem::OpenFile(variant.pendingFragmentPath), KZ::FileHandle());
    // Cleared whatever the load produced, so GetShader, which comes through here on each call,
    // does not open the files again for every draw.
    variant.pendingFragmentPath.clear();
}

bool RenderSchemesRender::SelectVariant(int index) {
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    if (index < 0 || static_cast<size_t>(index) >= m_variants.size()) return false;
    m_activeVariant = index;
    return true;
}

// A bad index is logged and the active variant stays as it is. A good one is activated at once,
// unlike in SelectVariant.
void RenderSchemesRender::SetActiveVariant(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_variants.size()) {
        Print(LogWarning, "Attempt to set active variant to %d ignored; only %d variants exist for current shader.",
              index, static_cast<int>(m_variants.size()));
        PrintFunc("File:%s\nline:%d\n", "foundation/voxels/renderschemes/renderschemes", 852);
        return;
    }
    m_activeVariant = index;
    ActivateVariant();
}

// Works out anew which parameters matter to the active program. Flags are cleared before the index
// check, so a render without a valid variant ends with none set. With on-demand building, this
// call may compile the program.
void RenderSchemesRender::ActivateVariant() {
    ResetParametersStatus();
    if (!SelectVariant(m_activeVariant)) return;
    KZ::Shader& shader = GetShader();
    shader.FirstUniform();
    std::string name;
    for (int i = 0; i < shader.GetUniformCount(); ++i) {
        const KZ::Shader::Uniform* uniform = shader.NextUniform(name);
        if (!uniform) break;
        // GL gives location -1 to uniforms that cannot be set by location, such as members of a
        // uniform block, so they do not count as used.
        if (uniform->location != -1) SetParametersStatusIfName(name, uniform->type);
    }
}

// Moves to the variant whose option names equal the current ones with this name added or removed.
// If the option is already in the wanted state, it returns without activating anything, so a
// caller that needs fresh status flags must call ActivateVariant itself.
void RenderSchemesRender::EnableOption(const std::string& name, bool enable, bool applyRules) {
    if (m_variants.empty() || !SelectVariant(m_activeVariant)) return;
    std::set<std::string> wanted = NamesOf(m_variants[static_cast<size_t>(m_activeVariant)].options);
    const bool enabled = wanted.count(name) != 0;
    if (enabled == enable) return;
    if (enable) wanted.insert(name);
    else wanted.erase(name);

    // Only an exact match of the whole set counts. A combination the rules ruled out was never
    // planned and is not found here.
    bool found = false;
    for (size_t i = 0; i < m_variants.size(); ++i) {
        if (SameNames(m_variants[i].options, wanted)) {
            m_activeVariant = static_cast<int32_t>(i);
            found = true;
            break;
        }
    }
    // On a miss without rules the active index is unchanged, and activation merely refreshes the
    // status flags.
    if (found || !applyRules) {
        ActivateVariant();
        return;
    }
    const auto rule = m_rules.find(name);
    if (rule == m_rules.end() || t_ruleDepth >= k_maxRuleDepth) {
        ActivateVariant();
        return;
    }
    // Makes room for the option by switching off what its rule forbids, then tries again. With A
    // on and a rule under B that forbids A, asking for B finds no {A, B}; A is switched off,
    // leaving {}, and the retry finds {B}. The counter must come back down on each path after this
    // point.
    ++t_ruleDepth;
    const std::vector<std::string> deactivated = rule->second.deactivated;
    for (const auto& other : deactivated) {
        // Extra options passed to Reload are not in m_options, so they are not switched off here.
        // The wanted set dates from before the loop; a name that an earlier nested call already
        // removed simply returns early.
        const bool isOwn = std::any_of(m_options.begin(), m_options.end(), [&](const Option& o) { return o.name == other; });
        if (isOwn && wanted.count(other)) EnableOption(other, false, true);
    }
    // Rules are off for the retry, so a second miss ends in activation instead of another round.
    EnableOption(name, true, false);
    --t_ruleDepth;
}

bool RenderSchemesRender::IsOptionEnabled(const std::string& name) const {
    if (m_activeVariant < 0 || static_cast<size_t>(m_activeVariant) >= m_variants.size()) return false;
    return m_variants[static_cast<size_t>(m_activeVariant)].options.count(name) != 0;
}

std::vector<std::string> RenderSchemesRender::GetEnabledOptionNames() const {
    std::vector<std::string> names;
    if (m_activeVariant < 0 || static_cast<size_t>(m_activeVariant) >= m_variants.size()) return names;
    for (const auto& entry : m_variants[static_cast<size_t>(m_activeVariant)].options) names.push_back(entry.first);
    return names;
}

// Existing variants keep their old option sets until the next Reload plans from the new lists.
void RenderSchemesRender::SetOptionsAndRules(std::vector<Option> options, std::map<std::string, Rule> rules) {
    m_options = std::move(options);
    m_rules = std::move(rules);
}

// Builds the active program first if it is pending, so the first call for a variant can be slow.
// The reference lasts until the variants are reloaded.
KZ::Shader& RenderSchemesRender::GetShader() {
    static KZ::Shader s_none;  // a render without variants draws with no program
    if (!SelectVariant(m_activeVariant)) return s_none;
    Variant& variant = m_variants[static_cast<size_t>(m_activeVariant)];
    BuildVariant(variant);
    return variant.shader;
}

// ---- parameters --------------------------------------------------------------------------

RenderSchemesRender::FloatParameter* RenderSchemesRender::FindFloatParameter(const std::string& name) { return FindByName(m_floatParameters, name); }
// Each finder searches one list only, so the same name may exist in several sizes: the threshold
// code reads "Intensity" both as a float and as a vec3.
RenderSchemesRender::Vec2Parameter* RenderSchemesRender::GetVec2Parameter(const std::string& name) { return FindByName(m_vec2Parameters, name); }
RenderSchemesRender::Vec3Parameter* RenderSchemesRender::GetVec3Parameter(const std::string& name) { return FindByName(m_vec3Parameters, name); }
RenderSchemesRender::Vec4Parameter* RenderSchemesRender::GetVec4Parameter(const std::string& name) { return FindByName(m_vec4Parameters, name); }
const RenderSchemesRender::FloatParameter* RenderSchemesRender::FindFloatParameter(const std::string& name) const { return FindByName(m_floatParameters, name); }
const RenderSchemesRender::Vec2Parameter* RenderSchemesRender::GetVec2Parameter(const std::string& name) const { return FindByName(m_vec2Parameters, name); }
const RenderSchemesRender::Vec3Parameter* RenderSchemesRender::GetVec3Parameter(const std::string& name) const { return FindByName(m_vec3Parameters, name); }
const RenderSchemesRender::Vec4Parameter* RenderSchemesRender::GetVec4Parameter(const std::string& name) const { return FindByName(m_vec4Parameters, name); }

// The GL type picks the list, so a vec3 uniform does not mark a float parameter that happens to
// use the same uniform name. Other types, such as samplers, are ignored.
void RenderSchemesRender::SetParametersStatusIfName(const std::string& uniformName, uint32_t type) {
    switch (type) {
        case KZ::Shader::KZ_FLOAT: SetStatusIfName(m_floatParameters, uniformName); break;
        case KZ::Shader::KZ_FLOAT_VEC2: SetStatusIfName(m_vec2Parameters, uniformName); break;
        case KZ::Shader::KZ_FLOAT_VEC3: SetStatusIfName(m_vec3Parameters, uniformName); break;
        case KZ::Shader::KZ_FLOAT_VEC4: SetStatusIfName(m_vec4Parameters, uniformName); break;
        default: break;
    }
}

void RenderSchemesRender::ResetParametersStatus() {
    for (auto& p : m_floatParameters) p.status = false;
    for (auto& p : m_vec2Parameters) p.status = false;
    for (auto& p : m_vec3Parameters) p.status = false;
    for (auto& p : m_vec4Parameters) p.status = false;
}

// Uploads native values, not stored ones. Locations are asked for by uniform name each time and
// the status flags are not consulted, so it does not rely on an earlier ActivateVariant.
void RenderSchemesRender::Apply() {
    KZ::Shader& shader = GetShader();
    if (shader.GetProgramID() == KZ::Shader::k_noProgram) return;
    // glUniform calls write to the program in use, so this has to come before the uploads. The
    // program stays in use afterwards.
    shader.Use();
    for (const auto& p : m_floatParameters) {
        const auto u = shader.GetUniform(p.uniform);
        if (u.location == -1) continue;
        const float v = p.GetNativeValue();
        glUniform1fv(u.location, 1, &v);
    }
    for (const auto& p : m_vec2Parameters) {
        const auto u = shader.GetUniform(p.uniform);
        if (u.location == -1) continue;
        const glm::vec2 v = p.GetNativeValue();
        glUniform2fv(u.location, 1, &v.x);
    }
    for (const auto& p : m_vec3Parameters) {
        const auto u = shader.GetUniform(p.uniform);
        if (u.location == -1) continue;
        const glm::vec3 v = p.GetNativeValue();
        glUniform3fv(u.location, 1, &v.x);
    }
    for (const auto& p : m_vec4Parameters) {
        const auto u = shader.GetUniform(p.uniform);
        if (u.location == -1) continue;
        const glm::vec4 v = p.GetNativeValue();
        glUniform4fv(u.location, 1, &v.x);
    }
}

// Holds stored values, not shader units. If parameters of different sizes share a uniform, the
// larger size is written last and wins.
std::map<std::string, std::string> RenderSchemesRender::ToMap() const {
    std::map<std::string, std::string> map;
    for (const auto& p : m_floatParameters) map[p.uniform] = JoinComponents(p.value, FormatFixed5);
    for (const auto& p : m_vec2Parameters) map[p.uniform] = JoinComponents(p.value, FormatFixed5);
    for (const auto& p : m_vec3Parameters) map[p.uniform] = JoinComponents(p.value, FormatFixed5);
    for (const auto& p : m_vec4Parameters) map[p.uniform] = JoinComponents(p.value, FormatFixed5);
    return map;
}

void RenderSchemesRender::SetParametersFromText(const std::string& uniformName, const std::string& text) {
    glm::vec4 values;
    // The number of components read decides which list is addressed: "0.2 0.8" changes only vec2
    // parameters with that uniform. A count of 0 leaves everything alone.
    const int count = KZ::ParameterReader(text).ToComponents(values);
    if (count) SetParameterValues(uniformName, &values.x, count);
}

// The values are taken as stored units and are not limited to min and max. A uniform that exists
// only with another component count is left unchanged, as is everything for a count outside 1 to
// 4.
void RenderSchemesRender::SetParameterValues(const std::string& uniformName, const float* values, int count) {
    switch (count) {
        case 1:
            for (auto& p : m_floatParameters)
                if (p.uniform == uniformName) p.value = values[0];
            break;
        case 2:
            for (auto& p : m_vec2Parameters)
                if (p.uniform == uniformName) p.value = glm::vec2(values[0], values[1]);
            break;
        case 3:
            for (auto& p : m_vec3Parameters)
                if (p.uniform == uniformName) p.value = glm::vec3(values[0], values[1], values[2]);
            break;
        case 4:
            for (auto& p : m_vec4Parameters)
                if (p.uniform == uniformName) p.value = glm::vec4(values[0], values[1], values[2], values[3]);
            break;
        default: break;
    }
}

namespace {

// Native values with neutral answers for parameters a render does not define.
template <typename P, typename V>
V NativeOr(const P* parameter, const V& fallback) {
    return parameter ? parameter->GetNativeValue() : fallback;
}

// The output level at which a voxel starts to count in the threshold functions. They solve
// intensity * x^contrast = k_eps for the position x inside the window.
constexpr float k_eps = 1.0f / 65535.0f;

}  // namespace

// Gives the lowest and highest data value that still contribute for one channel. The low end
// combines the user's threshold with the point where window, contrast and intensity lift the
// output to k_eps.
glm::vec2 RenderSchemesRender::GetNativeThreshold(int channel, bool perChannel) const {
    const int i = std::clamp(channel, 0, 3);
    const float cF = NativeOr(FindFloatParameter("Contrast"), 1.0f);
    const float cV = NativeOr(GetVec4Parameter("Contrast"), glm::vec4(1.0f))[i];
    glm::vec2 threshold = NativeOr(GetVec2Parameter("Threshold"), glm::vec2(0.0f, 1.0f));
    float intensity = NativeOr(FindFloatParameter("Intensity"), 1.0f);
    glm::vec2 window = NativeOr(GetVec2Parameter("Window"), glm::vec2(0.0f, 1.0f));
    // The channel's own limits can only narrow the general ones: the larger low and the smaller
    // high win. Where they cross, the low end is pulled down to the high end, leaving an empty
    // range and not an inverted one.
    if (perChannel) {
        threshold.x = std::max(threshold.x, NativeOr(GetVec4Parameter("RGBA Threshold Low"), glm::vec4(0.0f))[i]);
        threshold.y = std::min(threshold.y, NativeOr(GetVec4Parameter("RGBA Threshold High"), glm::vec4(1.0f))[i]);
        threshold.x = std::min(threshold.x, threshold.y);
        window.x = std::max(window.x, NativeOr(GetVec4Parameter("RGBA Window Low"), glm::vec4(0.0f))[i]);
        window.y = std::min(window.y, NativeOr(GetVec4Parameter("RGBA Window High"), glm::vec4(1.0f))[i]);
        window.x = std::min(window.x, window.y);
        // The first three channels share a vec3 and the fourth has a float of its own. The two
        // spaces in that name are part of the lookup key.
        intensity *= i < 3 ? NativeOr(GetVec3Parameter("Intensity"), glm::vec3(1.0f))[i]
                           : NativeOr(FindFloatParameter("Intensity  Ch. 4"), 1.0f);
    }
    // With intensity 1, contrast 2 and window 0.2 to 0.6, x is sqrt(1/65535), about 0.0039, and t
    // is 0.0039 * 0.4 + 0.2, about 0.2016. A higher contrast raises t, a higher intensity lowers
    // it.
    const float t = std::pow(k_eps / intensity, 1.0f / (cF * cV)) * (window.y - window.x) + window.x;
    return glm::vec2(std::max({t, threshold.x, window.x}), threshold.y);
}

std::pair<glm::vec4, glm::vec4> RenderSchemesRender::GetNativeThresholds(int channelCount) const {
    // A single channel ignores the per-channel parameters and repeats its pair in all four
    // components.
    if (channelCount == 1) {
        const glm::vec2 lh = glm::clamp(GetNativeThreshold(0, false), 0.0f, 1.0f);
        return {glm::vec4(lh.x), glm::vec4(lh.y)};
    }
    // From here on this is the per-channel calculation for four channels, with each parameter
    // looked up once before the loop. A change to the formula in GetNativeThreshold has to be made
    // here too.
    const float cF = NativeOr(FindFloatParameter("Contrast"), 1.0f);
    const glm::vec4 cV = NativeOr(GetVec4Parameter("Contrast"), glm::vec4(1.0f));
    const glm::vec2 threshold = NativeOr(GetVec2Parameter("Threshold"), glm::vec2(0.0f, 1.0f));
    const glm::vec2 window = NativeOr(GetVec2Parameter("Window"), glm::vec2(0.0f, 1.0f));
    const float intensity = NativeOr(FindFloatParameter("Intensity"), 1.0f);
    const glm::vec3 intensityRGB = NativeOr(GetVec3Parameter("Intensity"), glm::vec3(1.0f));
    const float intensity4 = NativeOr(FindFloatParameter("Intensity  Ch. 4"), 1.0f);
    const glm::vec4 tLow = NativeOr(GetVec4Parameter("RGBA Threshold Low"), glm::vec4(0.0f));
    const glm::vec4 tHigh = NativeOr(GetVec4Parameter("RGBA Threshold High"), glm::vec4(1.0f));
    const glm::vec4 wLow = NativeOr(GetVec4Parameter("RGBA Window Low"), glm::vec4(0.0f));
    const glm::vec4 wHigh = NativeOr(GetVec4Parameter("RGBA Window High"), glm::vec4(1.0f));
    glm::vec4 lows(0.0f), highs(0.0f);
    for (int i = 0; i < 4; ++i) {
        const float c = cV[i] * cF;
        // The low end is capped by the high end: with a general range of 0.1 to 0.9 and channel
        // limits 0.3 and 0.2, high is 0.2 and low becomes min(0.3, 0.2) = 0.2.
        float low = std::min(std::max(threshold.x, tLow[i]), std::min(threshold.y, tHigh[i]));
        const float high = std::min(threshold.y, tHigh[i]);
        const float windowLow = std::min(std::max(window.x, wLow[i]), std::min(window.y, wHigh[i]));
        const float windowHigh = std::min(window.y, wHigh[i]);
        low = std::max(low, windowLow);
        const float channelIntensity = intensity * (i < 3 ? intensityRGB[i] : intensity4);
        const float t = std::pow(k_eps / channelIntensity, 1.0f / c) * (windowHigh - windowLow) + windowLow;
        lows[i] = std::max(low, t);
        highs[i] = high;
    }
    // Unused channels report 0 for both ends: a count of 2 clears components 2 and 3. The max
    // keeps a negative count from indexing before the vector.
    for (int i = std::max(channelCount, 0); i < 4; ++i) lows[i] = highs[i] = 0.0f;
    return {glm::clamp(lows, 0.0f, 1.0f), glm::clamp(highs, 0.0f, 1.0f)};
}

// ---- slider values -------------------------------------------------------------------------

void RenderSchemesRender::SetSliderValue(int index, float value) {
    // Other indices are dropped, as the vector has four components. The value is later written
    // unchanged into a parameter, so it must be in stored units.
    if (index >= 0 && index < 4) m_sliderValues[index] = value;
}

// While COLORRGB is off, channel 0 is driven by the single float; channels 1 and 2 use the vec3
// either way, and anything above 2 the fourth channel's float. Null means a negative channel or a
// parameter this render lacks. The pointer leads into a parameter vector, so use it at once.
float* RenderSchemesRender::SelectChannelIntensity(int channel) {
    if (!IsOptionEnabled("COLORRGB") && channel == 0) {
        FloatParameter* p = FindFloatParameter("Intensity");
        return p ? &p->value : nullptr;
    }
    if (channel > 2) {
        FloatParameter* p = FindFloatParameter("Intensity  Ch. 4");
        return p ? &p->value : nullptr;
    }
    if (channel < 0) return nullptr;
    Vec3Parameter* p = GetVec3Parameter("Intensity");
    return p ? &p->value[channel] : nullptr;
}

// Call this before switching a channel off, since ToggleIntensityByChannel does not save by
// itself. Saving while the channel is off would store k_channelOff, and switching on would then
// bring back nothing visible.
void RenderSchemesRender::SaveSliderValue(int channel) {
    const float* value = SelectChannelIntensity(channel);
    if (!value) return;
    m_sliderValues[std::clamp(channel, 0, 3)] = *value;
}

void RenderSchemesRender::ToggleIntensityByChannel(int channel, bool on, IntensityToggleListener& listener) {
    // The off level is a stored value: on a plain logarithmic scale, exp(-19) is about 5.6e-9,
    // practically no intensity.
    if (float* value = SelectChannelIntensity(channel)) *value = on ? m_sliderValues[std::clamp(channel, 0, 3)] : k_channelOff;
    listener.OnIntensityToggled(Json::writeString(Json::StreamWriterBuilder(), Serialize()));
}

// ---- the parameter document ------------------------------------------------------------------

std::string RenderSchemesRender::FormatFloat(float value) {
    std::ostringstream stream;
    // The stream's default precision is six significant digits, so 0.1234567 is written as
    // "0.123457" and a saved value may come back slightly rounded.
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

// Each parameter becomes a text under its uniform name, single floats included, such as "0.25 1"
// for a vec2. These are stored values, so Deserialize can take them back without conversion.
Json::Value RenderSchemesRender::Serialize() const {
    Json::Value document(Json::objectValue);
    for (const auto& p : m_floatParameters) document[p.uniform] = JoinComponents(p.value, FormatFloat);
    for (const auto& p : m_vec2Parameters) document[p.uniform] = JoinComponents(p.value, FormatFloat);
    for (const auto& p : m_vec3Parameters) document[p.uniform] = JoinComponents(p.value, FormatFloat);
    for (const auto& p : m_vec4Parameters) document[p.uniform] = JoinComponents(p.value, FormatFloat);
    return document;
}

// Changes only what the document names; other parameters keep their values, and unknown uniforms
// have no effect. A null document counts as no settings and is skipped without a warning.
void RenderSchemesRender::Deserialize(Json::Value document) {
    if (!document.isObject()) {
        if (!document.isNull()) Print(LogWarning, "Parameters of render %s are not a JSON object; ignored", m_name.c_str());
        return;
    }
    for (auto it = document.begin(); it != document.end(); ++it) {
        const std::string uniform = it.name();
        const Json::Value& value = *it;
        std::string text;
        if (value.isString()) text = value.asString();
        else if (value.isNumeric() || value.isBool()) text = value.asString();
        else {
            // Arrays, objects and null members end up here and are skipped one by one, so the rest
            // of the document still applies. The format cuts long keys to 100 characters in the
            // log.
            Print(LogWarning, "Parameter \"%.100s\" of render %s is not a text or number; ignored", uniform.c_str(), m_name.c_str());
            continue;
        }
        SetParametersFromText(uniform, text);
    }
}
