/*
 * Turns the finger's circling on the touch pad into a brush size and keeps the text lines about
 * the current mask up to date. Touch events only start or end the dial's contact; the frame update
 * turns the dial and hands the new size to the tool's logic. Display requests merely set flags,
 * and the next update rebuilds the lines from the region manager and the project. Services are
 * looked up anew on each call, as a project can come and go between frames.
 */
#include "toolchain/components/roitool/roitoolscene.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <list>

#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/octreedriver.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolrules.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"

namespace {

// The dial starts in the middle of its last detent: the smallest brush.
constexpr float k_startValue = 31.0f * 3.1415927f / 16.0f;

// Pressed down (2 or more), not merely touched.
bool PadPressed(const KZ::VR::IControllerPtr& controller) {
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get());
    if (!hand) return false;
    const std::list<int>& states = hand->GetButtonStates();
    // The list is indexed by button number, so its size is checked before stepping to the pad's
    // entry.
    return states.size() > size_t(KZ::VR::ButtonPad) && *std::next(states.begin(), KZ::VR::ButtonPad) >= 2;
}

}  // namespace

RoiToolScene::RoiToolScene(Toolchain* toolchain) : DefaultToolScene(toolchain) { SetUpDial(); }

RoiToolScene::~RoiToolScene() = default;

void RoiToolScene::SetUpDial() {
    m_brushDial.steps[0] = k_brushSteps;
    m_brushDial.inertia[0] = false;
    m_brushDial.wrap = false;
    m_brushDial.speed[0] = 0.0f;
    m_brushDial.value[0] = k_startValue;
    // Must agree with the start value: a detent spans pi/8, so 31 pi/16 lies at 15.5 detents,
    // which is detent 15 and brush size 1.
    m_brushDial.step[0] = k_brushSteps - 1;
    // The finger circling on the pad must not also count as a swipe.
    m_brushDial.listener = [this] {
        if (SwipeControlComponent* swipe = m_toolchain ? m_toolchain->GetSwipeControl() : nullptr) swipe->CancelSwipe();
    };
}

void RoiToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    // Runs again after construction, so every Init puts the dial back to the smallest brush.
    SetUpDial();
}

bool RoiToolScene::OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    ROIManager* roi = m_services->roi ? m_services->roi() : nullptr;
    if (!roi || button != KZ::VR::ButtonPad || !roi->GetLocked()) return false;
    TrackpadDial1::Touch(m_brushDial, controller);
    return true;
}

bool RoiToolScene::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    // Unlike the touch, this does not ask for a locked region: a finger lifted after an unlock
    // must still end the contact.
    if (button != KZ::VR::ButtonPad) return false;
    m_brushDial.touched = false;
    return true;
}

void RoiToolScene::Update(float dt) {
    DefaultToolScene::Update(dt);
    // The region manager is the current project's: none, no project.
    ROIManager* roi = m_services->roi ? m_services->roi() : nullptr;
    if (!roi) {
        m_displayDirty = true;
        RedrawDisplay();
        return;
    }
    // While the region is unlocked this empties the lines every frame. After locking again they
    // stay empty until RefreshMaskDisplay raises the flag.
    if (m_displayDirty || !roi->GetLocked()) RedrawDisplay();
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!controller || PadPressed(controller) || roi->GetMaskEditMode() != k_maskPaint) return;
    TrackpadDial1::Update(m_brushDial, controller, dt);
    if (!m_brushDial.turned) return;
    // A non-null controller implies a non-null toolchain here. Detent 4, for example, sets brush
    // size 12.
    if (RoiToolLogic* logic = m_toolchain->GetComponent<RoiToolLogic>()) logic->SetBrushSize(BrushSizeOf(m_brushDial.step[0]));
}

void RoiToolScene::RefreshMaskDisplay(bool showMask, bool alsoOtherHand) {
    m_displayDirty = true;
    m_showMaskLine = showMask;
    if (!alsoOtherHand || !m_toolchain || !m_services->handLogic) return;
    RoiToolLogic* other = m_services->handLogic(!m_toolchain->IsRightHand());
    Toolchain* otherTool = other ? other->GetToolchain() : nullptr;
    // The cast gives null when the other hand's scene is of another type. The call below passes
    // false, so the two hands cannot keep refreshing each other.
    if (auto* scene = otherTool && otherTool != m_toolchain ? dynamic_cast<RoiToolScene*>(otherTool->GetScene()) : nullptr)
        scene->RefreshMaskDisplay(showMask, false);
}

std::vector<std::string> RoiToolScene::DisplayLines(int maskId, float volume, const std::string& unit) {
    char amount[64];
    // A volume that is infinite or not a number is shown as 0.0.
    std::snprintf(amount, sizeof amount, "%1.1f", std::isfinite(volume) ? volume : 0.0f);
    const std::string shownUnit = unit.empty() || unit == "??" ? "units" : unit;
    // Mask 3 with volume 12.34 and no unit gives "Mask #3", "12.3" and "units3".
    return {"Mask #" + std::to_string(maskId), amount, shownUnit + "3"};
}

void RoiToolScene::RedrawDisplay() {
    // Cleared before the checks, so each early return leaves an empty display rather than old
    // lines.
    m_lines.clear();
    m_displayDirty = false;
    ROIManager* roi = m_services->roi ? m_services->roi() : nullptr;
    if (!roi || !roi->GetLocked() || !m_showMaskLine) return;
    const uint16_t mask = roi->GetMaskID();
    // A manager without its project (the tests') has no volumes counted and no unit.
    VoxelProject* project = m_services->project ? m_services->project() : nullptr;
    m_lines = DisplayLines(mask, project ? project->GetOctreeDriver().GetMaskedVolumeByID(mask) : 0.0f,
                           project ? project->GetProjectUnit() : std::string());
}
