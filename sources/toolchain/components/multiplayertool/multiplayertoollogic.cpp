/*
 * Turns controller buttons and radial menu clicks into confetti, mute, slide and session actions.
 * Pad presses, slide steps and prompt answers mark the menu dirty, and the next Update lays out
 * the radial sections or raises the prompt from the slide then on display. Two fields decide
 * between them: m_normalLayout holds the prompt back, and m_declinedPath remembers the slide the
 * user refused, so that the pad does not ask again. Each entry of the services may be empty, so it
 * is tested before the call.
 */
#include "toolchain/components/multiplayertool/multiplayertoollogic.h"

#include <iterator>

#include "confettimanager/confettimanager.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "multiplayer/multiplayerclient.h"
#include "panels/confirmationprompt.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int k_pad = KZ::VR::ButtonPad;
constexpr int k_trigger = KZ::VR::ButtonTrigger;
constexpr int k_grip = KZ::VR::ButtonGrip;

// False only when the controller reports its trigger up; a controller without button states
// counts as held, so that only its release event ends the stream.
bool TriggerHeld(KZ::VR::IController& controller) {
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(&controller);
    if (!hand) return true;
    const std::list<int>& states = hand->GetButtonStates();
    // The list may be shorter than the trigger's index; such a report counts as not held, and the
    // check keeps std::next inside the list.
    if (states.size() <= size_t(k_trigger)) return false;
    return (*std::next(states.begin(), k_trigger) & 2) != 0;
}

}  // namespace

MultiplayerToolLogic::MultiplayerToolLogic(Toolchain* toolchain, MultiplayerToolServices services)
    : ToolComponent(toolchain), m_services(std::move(services)) {}

bool MultiplayerToolLogic::IsDisabled() const {
    return !m_services.state || m_services.state() != MultiplayerClient::Connected;
}

bool MultiplayerToolLogic::ClientActive() const {
    const MultiplayerClient* client = m_services.client ? m_services.client() : nullptr;
    return client && client->IsActiveState();
}

// Sets the fixed sections once per menu, telling a new menu by its pointer. The callbacks hold a
// plain this, so the menu must not call them after this component is gone.
RadialMenuComponent* MultiplayerToolLogic::Radial() {
    RadialMenuComponent* radial = m_toolchain ? m_toolchain->GetRadialMenu() : nullptr;
    if (radial && radial != m_preparedRadial) {
        m_preparedRadial = radial;
        radial->SetLabel(RadialMenuComponent::k_center, "Cancel");
        radial->SetCallback(RadialMenuComponent::k_right, RadialMenuComponent::k_click, [this] { StepSlide(true); });
        radial->SetLabel(RadialMenuComponent::k_right, "Next Slide");
        radial->SetCallback(RadialMenuComponent::k_left, RadialMenuComponent::k_click, [this] { StepSlide(false); });
        radial->SetLabel(RadialMenuComponent::k_left, "Previous Slide");
        // A new menu has none of the party and mute sections yet.
        m_radialDirty = true;
    }
    return radial;
}

// The index is checked against the list because the two come from separate calls: with 3 slides,
// -1 and 3 both give false. path is written only on success.
bool MultiplayerToolLogic::SessionSlide(std::filesystem::path& path) const {
    if (!m_services.slideIndex || !m_services.slides) return false;
    const int index = m_services.slideIndex();
    const std::vector<std::filesystem::path> slides = m_services.slides();
    if (index < 0 || size_t(index) >= slides.size()) return false;
    if (SupplementalLibrary::GetFileFormat(slides[size_t(index)]) != SupplementalLibrary::QVC) return false;
    path = slides[size_t(index)];
    return true;
}

bool MultiplayerToolLogic::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    ConfettiManager* confetti = m_services.confetti ? m_services.confetti() : nullptr;
    switch (button) {
        case k_trigger:
            // Streams while held; the room hears of it from the shared hand poses.
            if (confetti) confetti->SetLauncher(controller);
            return true;
        case k_pad: {
            std::filesystem::path session;
            // A declined session leaves m_normalLayout as Decline set it, true, so the rebuild
            // keeps the radial sections. Another session clears it, and the next Update turns to
            // the prompt.
            if (SessionSlide(session) && session.string() != m_declinedPath) {
                m_normalLayout = false;
                m_declinedPath.clear();
            }
            m_radialDirty = true;
            return true;
        }
        case k_grip:
            if (confetti) confetti->SetLauncher(nullptr);
            EndConfetti();
            // The grip still reaches the rest of the tool (tool switching).
            return false;
        default: return false;
    }
}

// A time of 0.0 marks the end, where Update sends the client's time for a burst; the flag tells
// which hand.
void MultiplayerToolLogic::EndConfetti() {
    if (!ClientActive()) return;
    m_services.client()->UpdateConfetti({0.0, m_toolchain && m_toolchain->IsRightHand()});
}

bool MultiplayerToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    // Mute may have been switched from the other hand or the tool menu, so the label is read anew
    // once the pad is let go.
    if (button == k_pad && m_normalLayout) {
        if (RadialMenuComponent* radial = Radial()) SetMuteSection(*radial);
        return true;
    }
    if (button == k_trigger) {
        ConfettiManager* confetti = m_services.confetti ? m_services.confetti() : nullptr;
        // The other hand may be the source now: it keeps streaming.
        if (confetti && confetti->GetLauncher() == controller) confetti->SetLauncher(nullptr);
        EndConfetti();
        return true;
    }
    return false;
}

void MultiplayerToolLogic::Update(float) {
    ConfettiManager* confetti = m_services.confetti ? m_services.confetti() : nullptr;
    const KZ::VR::IControllerPtr& own = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (confetti && own && confetti->GetLauncher() == own) {
        // A release the events missed still ends the stream.
        if (!TriggerHeld(*own))
            confetti->SetLauncher(nullptr);
        else if (ClientActive())
            // Each new time is one more burst from this hand for the other users.
            m_services.client()->UpdateConfetti({m_services.client()->GetTime(), m_toolchain->IsRightHand()});
    }
    if (m_radialDirty) RebuildRadialMenu();
}

void MultiplayerToolLogic::RebuildRadialMenu() {
    // Fetched first: Radial may raise m_radialDirty itself for a new menu, and the flag is lowered
    // only after the sections are laid out.
    RadialMenuComponent* radial = Radial();
    std::filesystem::path session;
    const bool sessionShown = SessionSlide(session);
    // With m_normalLayout true a session slide does not prompt, which is the case at the start and
    // after Decline. StepSlide makes it false, so landing on a session prompts and landing on
    // another slide restores the sections.
    if (!sessionShown || m_normalLayout) {
        if (radial) LayOutNormalSections(*radial);
        m_normalLayout = true;
    } else if (ConfirmationPrompt* prompt = m_services.prompt ? m_services.prompt() : nullptr) {
        prompt->SetOption1Callback([this] { Launch(); });
        prompt->SetOption2Callback([this] { Decline(); });
        prompt->SetOption3Callback(nullptr);
        prompt->SetOption3Icon(nullptr);
        prompt->SetOption1Text("Launch Data");
        prompt->SetOption2Text("Don't Launch Data");
        prompt->Show(false);
    }
    m_radialDirty = false;
}

void MultiplayerToolLogic::LayOutNormalSections(RadialMenuComponent& radial) {
    radial.SetCallback(RadialMenuComponent::k_up, RadialMenuComponent::k_click, [this] { Party(); });
    radial.SetLabel(RadialMenuComponent::k_up, "Party Mode");
    radial.SetCallback(RadialMenuComponent::k_down, RadialMenuComponent::k_click, [this] { ToggleMute(); });
    SetMuteSection(radial);
}

void MultiplayerToolLogic::SetMuteSection(RadialMenuComponent& radial) {
    const MultiplayerClient* client = m_services.client ? m_services.client() : nullptr;
    radial.SetLabel(RadialMenuComponent::k_down, client && client->GetIsMuted() ? "Unmute" : "Mute");
}

void MultiplayerToolLogic::Party() {
    ConfettiManager* confetti = m_services.confetti ? m_services.confetti() : nullptr;
    // An active room is told the time of the party; with no active client the confetti starts only
    // here.
    if (ClientActive()) {
        MultiplayerClient* client = m_services.client();
        client->UpdatePartyMode(client->GetTime());
        // A recording keeps no room to send the bursts back: they start here.
        if (confetti && m_services.narrationRecording && m_services.narrationRecording()) confetti->LaunchBorderBursts();
    } else if (confetti) {
        confetti->LaunchBorderBursts();
    }
}

void MultiplayerToolLogic::ToggleMute() {
    MultiplayerClient* client = m_services.client ? m_services.client() : nullptr;
    if (!client) return;
    // UpdateIsMuted takes no value, so the client's flag must be set before it. The label of this
    // menu follows when the pad is released.
    client->SetIsMuted(!client->GetIsMuted());
    client->UpdateIsMuted();
    // Both hands' menus show the mute button.
    client->SetAreMenusDirty({true, true});
}

void MultiplayerToolLogic::StepSlide(bool forward) {
    if (m_services.stepSlide) m_services.stepSlide(forward);
    // Forgetting the refusal lets a declined session ask again once the user steps away and back.
    m_declinedPath.clear();
    m_radialDirty = true;
    m_normalLayout = false;
}

void MultiplayerToolLogic::Launch() {
    m_radialDirty = true;
    m_declinedPath.clear();
    std::filesystem::path session;
    // The slide is read again, as it may have changed while the prompt was open; if it is no
    // session now, nothing launches and the rebuild returns the normal sections.
    if (SessionSlide(session)) {
        if (m_services.launchSession) m_services.launchSession(session);
        m_normalLayout = false;
    }
}

void MultiplayerToolLogic::Decline() {
    m_radialDirty = true;
    m_normalLayout = true;
    const int index = m_services.slideIndex ? m_services.slideIndex() : -1;
    const std::vector<std::filesystem::path> slides = m_services.slides ? m_services.slides() : std::vector<std::filesystem::path>();
    // An index off the list, including the -1 used without a service, clears the path, so no slide
    // counts as declined.
    if (index >= 0 && size_t(index) < slides.size())
        m_declinedPath = slides[size_t(index)].string();
    else
        m_declinedPath.clear();
}
