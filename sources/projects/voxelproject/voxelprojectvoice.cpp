// The volume project's voice commands: the names of its channel colours.
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"
#include "sphinxvoicecontroller/grammarrule.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

namespace {

constexpr int k_projectGrammarRule = 2;
constexpr int k_colorCommand = 2;

}  // namespace

void VoxelProject::UpdateVCmdGrammarRule() {
    m_colorGrammarRule->Clear();
    auto names = std::make_shared<VoiceCmd::RuleExpression>(VoiceCmd::RuleExpression::Alternatives, true);
    for (int id : m_channelColorIds) names->AddPhrase(GetColorNameStr(id));
    m_colorGrammarRule->AddNode(names);
    if (!HasSession()) return;
    if (VoiceCmd::VoiceCommandManager* voice = GetSession().GetVoiceCommandManager()) {
        voice->UpdateGrammarRule(k_projectGrammarRule);
        voice->SetCommandRegex(k_colorCommand, m_colorGrammarRule->ToRegex());
    }
}

void VoxelProject::EventReceiver_OnEvent(const VoiceCmd::VoiceCommandEvent& event) {
    BaseProject::EventReceiver_OnEvent(event);
    if (event.type != k_colorCommand || event.matches.size() < 2) return;
    // A word that names no colour stands for black.
    const int spoken = GetColorTypeFromStr(event.matches[1]);
    for (size_t channel = 0; channel < m_channelColorIds.size(); ++channel)
        if (m_channelColorIds[channel] == spoken) m_colorSwitches[channel] = !m_colorSwitches[channel];
    // Re-applying row 0 with its own colour pushes the switched matrix to the renderer.
    SetColorForChannel(0, glm::vec3(m_colorMatrix[0]));
}
