// The volume menu's commands: a colour map from the list, the render options (the surface
// render among them), saving the view settings into the project, closing the menu (and the
// project under it) and the spoken "close menu".
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguibutton.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/namedvalues.h"
#include "menustates/transferfunctionmenustate.h"

namespace {

constexpr int k_commandNarrationPlaying = 2;
constexpr int k_clientConnected = 2;
constexpr int k_clientRecording = 3;

// Which render an option box switches: the surface option shows the surface render or the
// first, colour maps belong to whichever render is shown, any other option to the first one.
enum class OptionRender { Surface, Current, First };

constexpr NamedValue<OptionRender> k_optionRenders[] = {
    {"SURFACE", OptionRender::Surface},
    {"COLORMAP", OptionRender::Current},
    {"ZMAP", OptionRender::Current},
};

}  // namespace

void DenseVoxelActionMenuState::OnPalette(const MenuEvent& event) {
    if (!m_root) return;
    if (KZ::GUIElement* list = m_root->FindElement("LUTList")) {
        for (size_t i = 0; i < list->GetChildCount(); ++i) {
            auto* item = dynamic_cast<KZ::GUICheckBox*>(list->GetChild(i));
            if (item) item->SetChecked(item->GetArgument() == event.argument);
        }
    }
    if (!event.checked || !m_project) return;
    if (auto* transfer = m_root->Find<KZ::GUICheckBox>("TFCheckBox")) transfer->SetChecked(false);
    m_project->SetCurrentPalette(event.argument);
    const VolumeMenuSharing& sharing = Services().sharing;
    if (sharing.palette) sharing.palette(m_project->IsAttached(), event.argument);
    RefreshKeyFrame();
}

void DenseVoxelActionMenuState::OnTransferFunction(const MenuEvent&) {
    // The editor edits what the volume shows: the transfer function becomes the palette
    // (for the others in a room too) before the editor opens over this menu.
    if (m_project) {
        m_project->SetCurrentPalette(k_transferFunctionPalette);
        if (m_root) {
            if (auto* transfer = m_root->Find<KZ::GUICheckBox>("TFCheckBox")) transfer->SetChecked(true);
            if (KZ::GUIElement* list = m_root->FindElement("LUTList"))
                for (size_t i = 0; i < list->GetChildCount(); ++i)
                    if (auto* item = dynamic_cast<KZ::GUICheckBox*>(list->GetChild(i))) item->SetChecked(false);
        }
        const VolumeMenuSharing& sharing = Services().sharing;
        if (sharing.palette) sharing.palette(m_project->IsAttached(), k_transferFunctionPalette);
    }
    if (MenuStateMachine* machine = GetMachine()) machine->PushState<TransferFunctionMenuState>();
}

void DenseVoxelActionMenuState::OnCheckBoxAction(const MenuEvent& event) {
    const VolumeMenuSharing& sharing = Services().sharing;
    // A narration that plays back owns the render; the click is ignored whole.
    if (sharing.narrationState && sharing.narrationState() == k_commandNarrationPlaying) return;
    FlagUnsaved();
    if (!m_project) return;
    RenderSchemesRender* before = m_project->GetCurrentRender();
    if (!before) return;
    const bool roi = before->IsOptionEnabled("ROI");
    const bool cutPlane = before->IsOptionEnabled("CUT_PLANE");
    const std::string& option = event.argument;
    const OptionRender target = FindNamed(k_optionRenders, option).value_or(OptionRender::First);
    if (target == OptionRender::Surface) {
        m_project->ActivateRender(event.checked ? k_surfaceRender : 0, false);
    } else {
        if (target == OptionRender::First) m_project->ActivateRender(0, false);
        if (RenderSchemesRender* render = m_project->GetCurrentRender()) render->EnableOption(option, event.checked, true);
    }
    RenderSchemesRender* now = m_project->GetCurrentRender();
    if (!now) return;
    // The region and the cut plane stay as the user set them, whatever render is shown.
    now->EnableOption("ROI", roi, false);
    now->EnableOption("CUT_PLANE", cutPlane, false);
    if (sharing.render) sharing.render(m_project->IsAttached(), now->GetActiveVariant(), m_project->GetCurrentRenderID());
    m_rebuildControls = true;
    RefreshKeyFrame();
}

void DenseVoxelActionMenuState::OnSave(const MenuEvent&) {
    if (!m_project) return;
    std::string why;
    if (!m_project->SaveSettings(why)) {
        // The icon still says "unsaved": nothing was stored.
        if (m_saveIcon) m_saveIcon->m_renderProxy.SetColor(m_unsavedColor);
        Print(LogError, "The view settings of %s were not saved: %s", m_project->GetProjectName().c_str(), why.c_str());
        return;
    }
    if (m_saveIcon) m_saveIcon->m_renderProxy.SetColor(m_savedColor);
    m_unsaved = false;
    Print(LogInfo, "The view settings of %s are saved", m_project->GetProjectName().c_str());
}

void DenseVoxelActionMenuState::OnClose(const MenuEvent&) {
    const VolumeMenuSharing& sharing = Services().sharing;
    if (sharing.stopPlayback) sharing.stopPlayback();
    MenuStateMachine* machine = GetMachine();
    const int client = sharing.clientState ? sharing.clientState() : 0;
    if (client == k_clientConnected || client == k_clientRecording) {
        if (sharing.clearSharedProject) sharing.clearSharedProject();
        // In a room the project stays open: the room's project is the presenter's business.
        if (client == k_clientConnected) return;
    }
    if (m_project) m_project->SetPlayState(false, true);
    if (!machine) return;
    // This menu and the project's idle state under it; the project closes with the latter.
    machine->PopState();
    machine->PopState();
}

void DenseVoxelActionMenuState::EventReceiver_OnEvent(const VoiceCmd::VoiceCommandEvent& event) {
    if (event.type != VoiceCmd::k_closeMenuCommand) return;
    MenuStateMachine* machine = GetMachine();
    // Only the live menu on top answers: a covered or mirrored one stays silent, so one
    // command never closes two menus.
    if (!machine || machine->GetCurrentState() != this || !m_listensToVoice) return;
    if (KZ::EventManager* events = GetEventManager()) events->RemoveReceiver<VoiceCmd::VoiceCommandEvent>(this);
    m_listensToVoice = false;
    // The send that brought the command goes on to the receivers after this one.
    machine->PopState();
}
