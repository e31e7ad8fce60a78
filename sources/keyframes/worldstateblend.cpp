// The world state between two key frames: the settings that can move smoothly are blended
// with a smoothstep of the time, the rendering choices come from the earlier key frame, and
// everything else keeps the value of a reset state.
#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

#include "keyframes/transformrecord.h"
#include "keyframes/worldstatetrack.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzparameterreader.h"
#include "statesync/globalblock.h"

namespace {

namespace G = StateSync::Global;

using KeyFrames::Pose;

// Meant for matrices made of a translation, a rotation and one uniform scale: the scale is read
// from the first column alone and put back on all three axes.
glm::mat4 BlendMatrix(const StateSync::WorldState& A, const StateSync::WorldState& B, uint32_t offset, float s) {
    const Pose blend = KeyFrames::BlendPoses(KeyFrames::DecomposeMatrix(A.Read<glm::mat4>(offset)),
                                             KeyFrames::DecomposeMatrix(B.Read<glm::mat4>(offset)), s);
    return KeyFrames::RecomposeScaled(blend[0]);
}

// BlendInto uses this to tell a cut plane or region that is set from one that is all zero. A NaN
// compares unequal to zero and so counts as set.
bool AnyNonZero(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (values[i] != 0.0f) return true;
    return false;
}

// The rotation that turns +Z onto a plane's normal, about (-n.y, n.x, 0).
glm::quat PlaneRotation(const glm::vec3& n) {
    if (n == glm::vec3(0.0f, 0.0f, 1.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // A stored normal may be slightly longer than 1; without the clamp acos would then return NaN.
    const float angle = std::acos(glm::clamp(n.z, -1.0f, 1.0f));
    glm::vec3 axis(-n.y, n.x, 0.0f);
    const float length = glm::length(axis);
    // Straight down the z axis (or no normal at all) any axis in the x-y plane will do.
    axis = length > 1e-12f && std::isfinite(length) ? axis / length : glm::vec3(1.0f, 0.0f, 0.0f);
    return glm::angleAxis(angle, axis);
}

// A plane is a normal with its offset in w. Each end becomes a pose: the rotation from +Z to the
// normal, and the point w * normal on the plane. After the blend, +Z is rotated back into a normal
// and the offset is the blended point projected onto it. For (0, 0, 1, 2) and (0, 0, 1, 4) at s =
// 0.5 the point is (0, 0, 3) and the offset 3.
glm::vec4 BlendPlane(const glm::vec4& a, const glm::vec4& b, float s) {
    Pose pa, pb;
    pa[0].rotation = PlaneRotation(glm::vec3(a));
    pa[0].position = a.w * glm::vec3(a);
    pb[0].rotation = PlaneRotation(glm::vec3(b));
    pb[0].position = b.w * glm::vec3(b);
    const Pose blend = KeyFrames::BlendPoses(pa, pb, s);
    glm::vec3 normal = blend[0].rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
        normal = glm::vec3(0.0f, 0.0f, 1.0f);
    return glm::vec4(normal, glm::dot(normal, blend[0].position));
}

// Arrays and objects become an empty string here, because asString would throw for them.
std::string Text(const Json::Value& value) {
    if (value.isString() || value.isNumeric() || value.isBool()) return value.asString();
    return {};
}

// Default stream formatting keeps six significant digits: 0.12345678 becomes 0.123457.
std::string FloatText(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The member function passed as `read` fills a vector from each text; the components are blended
// one by one and joined by single spaces. "0 1" and "1 3" at s = 0.5 give "0.5 2".
template <typename Vec>
std::string BlendComponents(const std::string& x, const std::string& y, int count, float s,
                            bool (KZ::ParameterReader::*read)(Vec&) const) {
    Vec a(0.0f), b(0.0f);
    (KZ::ParameterReader(x).*read)(a);
    // A shorter (or missing) value of the later key frame counts as zeros.
    if (KZ::ParameterReader(y).GetComponentCount() >= count) (KZ::ParameterReader(y).*read)(b);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += FloatText((1.0f - s) * a[i] + s * b[i]);
    }
    return text;
}

// Shader text comes from stored tracks and from peers: nesting is bounded and a refusal
// is a failed parse, never an exception.
bool ParseJson(const std::string& text, Json::Value& value) {
    KZ::JsonParseOptions options;
    options.allowComments = true;
    options.collectComments = true;
    return KZ::ParseJsonText(text, value, nullptr, options);
}

// An empty indentation makes the writer put the whole value on one line.
std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// If the earlier key frame's text does not parse, the blend returns a null value and the section
// is written as the JSON text null.
void BlendShaderSection(const StateSync::WorldState& A, const StateSync::WorldState& B, StateSync::WorldState& R,
                        int section, float s) {
    std::string a, b;
    A.GetSections().Read(section, a);
    B.GetSections().Read(section, b);
    R.GetSections().Write(section, CompactJson(WorldStateTrack::BlendShaderUniforms(a, b, s)));
}

}  // namespace

// Eases the time c between the start a and the end b: 0 at a, 1 at b, with no slope at either end.
// For a = 100, b = 200 and c = 125, u is 0.25 and the result 0.1875 - 0.03125 = 0.15625. Equal a
// and b give 0 instead of a division by zero. u is not clamped, so c has to lie between a and b.
float WorldStateTrack::Smoothstep(int a, int b, int c) {
    const float u = b != a ? float(c - a) / float(b - a) : 0.0f;
    return 3.0f * u * u - 2.0f * u * u * u;
}

// The earlier key frame decides which names exist; names found just in the later one are dropped.
// Each value is turned into text, its component count picks the reader, and the blended value goes
// back as text, even if it was a JSON number before. If the first text does not parse the result
// is null; if the second does not, it counts as having no values.
Json::Value WorldStateTrack::BlendShaderUniforms(const std::string& a, const std::string& b, float s) {
    Json::Value first, second;
    if (!ParseJson(a, first)) return Json::Value();
    if (!ParseJson(b, second)) second = Json::Value();
    Json::Value result = first;
    // Member names can be asked of an object but not of an array or a plain value, so such a
    // result goes back unblended.
    if (!result.isObject()) return result;
    for (const std::string& name : first.getMemberNames()) {
        const std::string x = Text(first[name]);
        const std::string y = second.isObject() && second.isMember(name) ? Text(second[name]) : std::string();
        const int k = KZ::ParameterReader(x).GetComponentCount();
        std::string blended;
        if (k == 1) {
            float p = 0.0f, q = 0.0f;
            KZ::ParameterReader(x).ToFloat(p);
            KZ::ParameterReader(y).ToFloat(q);
            blended = FloatText((1.0f - s) * p + s * q);
        } else if (k == 2) {
            blended = BlendComponents<glm::vec2>(x, y, 2, s, &KZ::ParameterReader::ToVec2);
        } else if (k == 3) {
            blended = BlendComponents<glm::vec3>(x, y, 3, s, &KZ::ParameterReader::ToVec3);
        } else if (k == 4) {
            blended = BlendComponents<glm::vec4>(x, y, 4, s, &KZ::ParameterReader::ToVec4);
        }
        // A value whose component count is not 1 to 4 ends up as empty text.
        result[name] = blended;
    }
    return result;
}

// a is the end of the earlier key frame's hold (its time plus its duration), b the time of the
// later key frame and c the time asked for. The result is a new state, while BlendInto fills one
// that exists.
StateSync::WorldState WorldStateTrack::BlendStates(const StateSync::WorldState& A, int a, const StateSync::WorldState& B,
                                                   int b, int c) {
    StateSync::WorldState R;
    R.Reset();
    BlendInto(A, a, B, b, c, R);
    return R;
}

// Built once, on first use, and shared from then on; C++ guarantees that a function's static is
// initialised by one thread. Nobody may change it, since each blend starts from its bytes.
const StateSync::WorldState& WorldStateTrack::ResetState() {
    static const StateSync::WorldState s_reset = [] {
        StateSync::WorldState state;
        state.Reset();
        return state;
    }();
    return s_reset;
}

void WorldStateTrack::BlendInto(const StateSync::WorldState& A, int a, const StateSync::WorldState& B, int b, int c,
                                StateSync::WorldState& R) {
    // The reset values first: scrubbing blends into the session's own blocks, which keep
    // their memory, rather than into new ones.
    const StateSync::WorldState& reset = ResetState();
    // R is overwritten before A and B are read, so it must be neither of them. Whatever is not
    // written further down keeps its reset value, so a new setting needs its own line below to
    // show up in a transition.
    R.WriteBytes(0, reset.GetGlobal().GetPointerConst(), G::k_size);
    R.GetSections() = StateSync::SectionTable(reset.GetSections());
    // The plain fraction of time is kept beside s because the spin applies its own easing to it.
    const float u = b != a ? float(c - a) / float(b - a) : 0.0f;
    const float s = Smoothstep(a, b, c);

    // The viewer: position and rotation, no scale.
    {
        const Pose blend = KeyFrames::BlendPoses(KeyFrames::DecomposeMatrix(A.GetHeadTransform(0)),
                                                 KeyFrames::DecomposeMatrix(B.GetHeadTransform(0)), s);
        R.Write(G::k_headTransform, KeyFrames::Recompose(blend[0]));
    }

    // The spin about the later key frame's axis, starting and ending at rest. Without a
    // direction there is no axis, and no spin.
    glm::mat4 spin(1.0f);
    const int32_t count = B.Read<int32_t>(G::k_rotationCount);
    const glm::vec3 direction = B.Read<glm::vec3>(G::k_rotationDirection);
    const float directionLength = glm::length(direction);
    if (count > 0 && directionLength > 0.0f && std::isfinite(directionLength)) {
        // The factors are 6 pi and 4 pi, so this is 2 pi times the smoothstep of u, times the
        // count. With a count of 2, u = 0.5 gives 2 pi, one full turn, and u = 1 gives 4 pi. The
        // spin thus ends on whole turns and the project arrives exactly in the later key frame's
        // pose.
        const float angle = (u * u * 18.849556f - u * u * u * 12.566371f) * float(count);
        const glm::vec3 p = B.Read<glm::vec3>(G::k_rotationPoint);
        // Read from right to left: the pivot moves to the origin, the turn is made, and the pivot
        // moves back.
        spin = glm::translate(glm::mat4(1.0f), p) * glm::rotate(glm::mat4(1.0f), angle, direction / directionLength) *
               glm::translate(glm::mat4(1.0f), -p);
    }
    // Rotation count, direction and point: 28 bytes from the count.
    const StateSync::WorldState& rotationSource = c == a ? A : B;
    R.Write(G::k_rotationCount, rotationSource.Read<std::array<uint8_t, G::k_globalStateVersion - G::k_rotationCount>>(
                                    G::k_rotationCount));

    // The spin stands on the right and so acts in the project's own coordinates, before the
    // blended transform. The other three transforms below are blended without it.
    R.Write(G::k_projectTransformation, BlendMatrix(A, B, G::k_projectTransformation, s) * spin);
    for (uint32_t offset :
         {G::k_attachedProjectTransformation, G::k_meshTransformation, G::k_attachedMeshTransformation})
        R.Write(offset, BlendMatrix(A, B, offset, s));

    for (uint32_t i = 0; i < G::k_cutplaneCount; ++i) {
        const uint32_t offset = G::k_cutplanes + 16 * i;
        const glm::vec4 planeA = A.Read<glm::vec4>(offset), planeB = B.Read<glm::vec4>(offset);
        // An all-zero plane has no normal to turn towards. Unless both planes are set, the earlier
        // one is kept unchanged for the whole transition.
        const bool blend = AnyNonZero(&planeA.x, 4) && AnyNonZero(&planeB.x, 4);
        R.Write(offset, blend ? BlendPlane(planeA, planeB, s) : planeA);
    }

    std::array<float, 6> roiA{}, roiB{};
    for (int i = 0; i < 6; ++i) {
        roiA[size_t(i)] = A.Read<float>(G::k_roi + 4 * i);
        roiB[size_t(i)] = B.Read<float>(G::k_roi + 4 * i);
    }
    // The region follows the same rule as the planes, decided for all six values together: a zero
    // in one of them does not stop the blend, but six zeros at either end do.
    const bool blendRoi = AnyNonZero(roiA.data(), 6) && AnyNonZero(roiB.data(), 6);
    for (int i = 0; i < 6; ++i) {
        const float value = blendRoi ? roiA[size_t(i)] + (roiB[size_t(i)] - roiA[size_t(i)]) * s : roiA[size_t(i)];
        R.Write(G::k_roi + 4 * i, value);
    }

    // Shader variant, render, colour matrix and palette of both projects (6440 to 6495).
    R.Write(G::k_shaderVariant,
            A.Read<std::array<uint8_t, G::k_countingPointUniqueID - G::k_shaderVariant>>(G::k_shaderVariant));

    R.Write(G::k_surfaceGlobalOpacity,
            (1.0f - s) * A.Read<float>(G::k_surfaceGlobalOpacity) + s * B.Read<float>(G::k_surfaceGlobalOpacity));

    StateSync::TransferFunctionColorStops colorsA, colorsB;
    A.GetSections().Read(StateSync::TransferFunctionColors, colorsA);
    B.GetSections().Read(StateSync::TransferFunctionColors, colorsB);
    // Stops are paired by index and the longer list is the base. With 3 stops against 5, stops 0
    // to 2 are blended and stops 3 and 4 are taken unchanged from the longer list, so they are
    // there from the first moment of the transition.
    StateSync::TransferFunctionColorStops colors = colorsA.size() >= colorsB.size() ? colorsA : colorsB;
    for (size_t i = 0; i < std::min(colorsA.size(), colorsB.size()); ++i) {
        colors[i].first = (1.0f - s) * colorsA[i].first + s * colorsB[i].first;
        colors[i].second = colorsA[i].second + (colorsB[i].second - colorsA[i].second) * s;
    }
    R.GetSections().Write(StateSync::TransferFunctionColors, colors);
    StateSync::TransferFunctionOpacityStops opacityA, opacityB;
    A.GetSections().Read(StateSync::TransferFunctionOpacity, opacityA);
    B.GetSections().Read(StateSync::TransferFunctionOpacity, opacityB);
    // Same pairing as for the colours, but the longer list is chosen separately, so colours and
    // opacities may come from different key frames.
    StateSync::TransferFunctionOpacityStops opacity = opacityA.size() >= opacityB.size() ? opacityA : opacityB;
    for (size_t i = 0; i < std::min(opacityA.size(), opacityB.size()); ++i) {
        opacity[i].first = (1.0f - s) * opacityA[i].first + s * opacityB[i].first;
        opacity[i].second = opacityA[i].second + (opacityB[i].second - opacityA[i].second) * s;
    }
    R.GetSections().Write(StateSync::TransferFunctionOpacity, opacity);

    BlendShaderSection(A, B, R, StateSync::ShaderUniforms, s);
    // The attached project's parameters follow it when the earlier key frame had one.
    std::string attachedName;
    // A name that is just a newline counts as no attached project, like an empty one. The section
    // then keeps its reset content.
    if (A.GetSections().Read(StateSync::AttachedProject, attachedName) && !attachedName.empty() &&
        attachedName != "\n")
        BlendShaderSection(A, B, R, StateSync::AttachedShaderUniforms, s);

    // Tag opacities are not blended: the earlier key frame's values hold until the transition
    // ends.
    std::map<std::string, float> tagOpacities;
    if (A.GetSections().Read(StateSync::SurfaceTagOpacities, tagOpacities))
        R.GetSections().Write(StateSync::SurfaceTagOpacities, tagOpacities);

    R.SetChanged(true);
}
