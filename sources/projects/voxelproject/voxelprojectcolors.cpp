// Channel colours: the ten named colours, the four-row colour matrix the renderer mixes the
// channels with, channel switches and the colour-blind set.
#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "kzframework/kzassert.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

struct NamedColor {
    const char* name;
    glm::vec3 rgb;
};

// Indexed by VoxelProject::Colors; stored ids, shared ids and spoken names all use it.
const NamedColor k_colors[10] = {
    {"red", {1.0f, 0.0f, 0.0f}},       {"orange", {1.0f, 0.4f, 0.0f}},         {"yellow", {1.0f, 0.933f, 0.0f}},
    {"green", {0.0f, 1.0f, 0.0f}},     {"light blue", {0.0f, 0.6f, 1.0f}},     {"blue", {0.0f, 0.0f, 1.0f}},
    {"violet", {0.67f, 0.286f, 0.67f}}, {"white", {1.0f, 1.0f, 1.0f}},         {"grey", {0.31f, 0.31f, 0.31f}},
    {"black", {0.0f, 0.0f, 0.0f}}};

bool IsColorId(int id) { return id >= 0 && id < 10; }
bool IsChannel(int channel) { return channel >= 0 && channel < 4; }

}  // namespace

std::string VoxelProject::GetColorNameStr(int id) { return IsColorId(id) ? k_colors[id].name : std::string(); }

// The match is exact, including case. An unknown name yields Black, which a caller cannot tell
// from a real "black".
VoxelProject::Colors VoxelProject::GetColorTypeFromStr(const std::string& name) {
    for (int id = 0; id < 10; ++id)
        if (name == k_colors[id].name) return Colors(id);
    return Black;
}

glm::vec3 VoxelProject::GetColorRGB(int id) { return IsColorId(id) ? k_colors[id].rgb : glm::vec3(0.0f); }

// Scales a copy, so m_colorMatrix keeps the colour of a channel that is switched off and switching
// it on again restores it. An off channel becomes all zeros, fourth component included.
glm::mat4 VoxelProject::GetSwitchedColorMatrix() const {
    glm::mat4 switched = m_colorMatrix;
    for (int i = 0; i < 4; ++i) switched[i] *= m_colorSwitches[size_t(i)] ? 1.0f : 0.0f;
    return switched;
}

// Changes the matrix only; the stored colour id stays as it was. A channel outside 0..3 alters no
// colour, but the switched matrix is still pushed to the renderer.
void VoxelProject::SetColorForChannel(int channel, const glm::vec3& colour) {
    if (IsChannel(channel)) m_colorMatrix[channel] = glm::vec4(colour, 1.0f);
    if (m_dvr) m_dvr->SetColorMatrix(GetSwitchedColorMatrix());
}

glm::vec3 VoxelProject::GetColorForChannel(int channel) const {
    return IsChannel(channel) ? glm::vec3(m_colorMatrix[channel]) : glm::vec3(0.0f);
}

// Returns -1 for a channel outside 0..3, which is no valid colour id.
int VoxelProject::GetColorIdForChannel(int channel) const {
    return IsChannel(channel) ? m_channelColorIds[size_t(channel)] : -1;
}

// Sets a colour by id and keeps everything that depends on it in step: the stored id, the
// renderer's matrix, the published ids, the session and the voice grammar. The id is stored first
// because the later calls pass on the whole id array.
void VoxelProject::SetColorIdForChannel(int channel, int id) {
    if (!IsChannel(channel) || !IsColorId(id)) {
        Print(LogWarning, "Channel %d cannot take colour %d: channels are 0..3 and colours 0..9", channel, id);
        return;
    }
    ProjectSession& session = GetSession();
    // A playing narration's recorded colours win.
    if (session.GetNarrationPlayerState() == 2) return;
    m_channelColorIds[size_t(channel)] = id;
    SetColorForChannel(channel, k_colors[id].rgb);
    // Sent under the main project's field also for an attached project.
    session.PublishColorIds(false, m_channelColorIds);
    session.OnChannelColorsChanged(m_isAttached, m_channelColorIds, GetChannelCount());
    UpdateVCmdGrammarRule();
}

// A channel outside 0..3 flips no switch, though the matrix is pushed all the same.
void VoxelProject::ToggleColorChannelSwitch(int channel) {
    if (channel >= 0 && channel < 4) m_colorSwitches[size_t(channel)] = !m_colorSwitches[size_t(channel)];
    // Re-applying row 0 with its own colour pushes the switched matrix.
    SetColorForChannel(0, glm::vec3(m_colorMatrix[0]));
}

// With three channels the set is violet, yellow and light blue; a single channel keeps its colour.
// Each change goes through SetColorIdForChannel, so it is published like a user's choice and is
// ignored while a narration plays.
void VoxelProject::SetColorBlindMode() {
    if (!ConfigManager::GetBoolVariable("useColorBlindMode")) return;
    const int n = GetChannelCount();
    if (n > 1) {
        SetColorIdForChannel(0, Violet);
        SetColorIdForChannel(1, Yellow);
    }
    if (n > 2) SetColorIdForChannel(2, LightBlue);
    if (n > 3) SetColorIdForChannel(3, Blue);
}

// Returns 0 while no store is open, which makes SetColorBlindMode change nothing.
int VoxelProject::GetChannelCount() { return m_isStoreOpen ? int(m_project.GetChannelCount()) : 0; }
