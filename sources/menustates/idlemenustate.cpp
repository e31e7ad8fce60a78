/*
 * Runs while a project is shown with no menu open: held keypad keys turn the project, comma and
 * period step through its frames, and the menu button opens the volume menu. Key handlers only set
 * bits in the rotation flags, and Update applies them every frame, scaled by the elapsed time.
 * Init's bindings and voice rule are guarded by flags, and OnExit takes the voice rule back. All
 * work on the project goes through ProjectMenuServices, whose functions may be empty.
 */
#include "menustates/idlemenustate.h"

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configsettings.h"
#include "inputmanager/inputmanager.h"
#include "kzframework/kzassert.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/projectmenuservices.h"
#include "menustates/volumemenuproject.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

IdleMenuState::~IdleMenuState() {
    if (MenuStateMachine* machine = GetMachine()) {
        const ProjectMenuServices& services = machine->Services().Of<ProjectMenuServices>();
        if (services.closeProjects) services.closeProjects();
    }
}

// May run more than once: m_bound and m_pushed keep the keys from being bound twice and the voice
// rule from being pushed twice. Without a machine that has its three states nothing is set up.
void IdleMenuState::Init() {
    MenuStateMachine* machine = GetMachine();
    if (!machine || !machine->HasThreeStates()) return;
    const ProjectMenuServices& services = machine->Services().Of<ProjectMenuServices>();
    if (services.resetCameraForOpening) services.resetCameraForOpening();
    if (!m_voice) m_voice = services.voice;
    if (InputManager* input = GetInputManager(); input && !m_bound) {
        const MenuState* owner = this;
        input->BindFunction(k_comma, InputManager::Released, [machine] {
            // The service is looked up at each key release, not captured, so the function in place
            // at that moment is used.
            if (machine->Services().Of<ProjectMenuServices>().stepFrame) machine->Services().Of<ProjectMenuServices>().stepFrame(-1);
        }, owner);
        input->BindFunction(k_period, InputManager::Released, [machine] {
            if (machine->Services().Of<ProjectMenuServices>().stepFrame) machine->Services().Of<ProjectMenuServices>().stepFrame(1);
        }, owner);
        BindRotationKeys(k_keypad4, k_keypad6, m_rotateX);
        BindRotationKeys(k_keypad2, k_keypad8, m_rotateY);
        BindRotationKeys(k_keypad1, k_keypad7, m_rotateZ);
        m_bound = true;
    }
    if (m_voice && !m_pushed) {
        m_voice->PushGrammarRule(k_voiceRule);
        m_pushed = true;
    }
}

// Packs two keys into one word: bit 1 while the negative key is held, bit 2 for the positive one.
// Separate bits let one key be released without losing the other. The handlers keep a pointer to
// the member, so it must outlive the bindings.
void IdleMenuState::BindRotationKeys(int32_t negative, int32_t positive, int32_t& flags) {
    InputManager* input = GetInputManager();
    if (!input) return;
    const MenuState* owner = this;
    int32_t* word = &flags;
    input->BindFunction(negative, InputManager::Pressed, [word] { *word |= 1; }, owner);
    input->BindFunction(negative, InputManager::Released, [word] { *word &= ~1; }, owner);
    input->BindFunction(positive, InputManager::Pressed, [word] { *word |= 2; }, owner);
    input->BindFunction(positive, InputManager::Released, [word] { *word &= ~2; }, owner);
}

void IdleMenuState::Update(float seconds, const KZ::Camera*) {
    MenuStateMachine* machine = GetMachine();
    if (!machine) return;
    const ProjectMenuServices& services = machine->Services().Of<ProjectMenuServices>();
    glm::mat4 rotation(1.0f);
    if (!services.getRotation || !services.getRotation(rotation)) return;
    if (m_rotateX == 0 && m_rotateY == 0 && m_rotateZ == 0) return;
    const glm::vec3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const int32_t flags[3] = {m_rotateX, m_rotateY, m_rotateZ};
    for (int i = 0; i < 3; ++i) {
        // The angle in radians equals the elapsed seconds, so a held key turns one radian per
        // second at any frame rate. Multiplying on the right turns about the project's own axes.
        // With both keys held (flags 3) the two turns cancel out.
        if (flags[i] & 1) rotation = rotation * glm::rotate(glm::mat4(1.0f), -seconds, axes[i]);
        if (flags[i] & 2) rotation = rotation * glm::rotate(glm::mat4(1.0f), seconds, axes[i]);
    }
    if (services.setRotation) services.setRotation(rotation);
}

void IdleMenuState::OnMenuButton() {
    if (Settings().GetBoolVariable("demoMode")) return;
    MenuStateMachine* machine = GetMachine();
    if (!machine) return;
    const ProjectMenuServices& services = machine->Services().Of<ProjectMenuServices>();
    if (services.resetDisplayPosition) services.resetDisplayPosition();
    // In exhibit mode the project list comes back; the project closes with this state.
    if (services.exhibitMode && services.exhibitMode()) {
        // Nothing of this state is touched after the pop, since the state may end with it.
        machine->PopState();
        return;
    }
    // The volume menu edits the current project; without one there is nothing to show.
    const VolumeMenuServices& volume = machine->Services().Of<VolumeMenuServices>();
    if (!volume.currentProject || !volume.currentProject()) {
        Print(LogInfo, "No current project: the volume menu stays closed");
        return;
    }
    machine->PushState<DenseVoxelActionMenuState>();
}

void IdleMenuState::OnExit() {
    // The project's wrist menu goes with it; tools that need a project are greyed again.
    if (MenuStateMachine* machine = GetMachine()) {
        machine->BuildWristMenu(0, false);
        machine->RequestToolListRefresh(true);
    }
    // Pops only a rule that Init pushed; clearing the flag lets a later Init push it again.
    if (!m_voice || !m_pushed) return;
    m_voice->PopGrammarRule();
    m_pushed = false;
}
