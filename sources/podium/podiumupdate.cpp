// The podium's per-frame update: which buttons exist, their colours and labels, where the
// podium stands and how the drag handles move the teleprompter and the studio camera.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "imagearc/imagearc.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzscene/kzrenderproxy.h"
#include "rendering/kzscene/kzscenenode.h"
#include "kzframework/kzvrworldtransform.h"
#include "podium/podium.h"
#include "podium/podiumbutton.h"
#include "podium/preview.h"

namespace {

constexpr float k_turnThresholdDegrees = 60.0f;
// 75 degrees in radians, the same angle at which Update draws the teleprompter handle's label.
constexpr float k_teleprompterAnchorAngle = 1.3089969f;
// 90 degrees in radians, matching the angle of the studio camera handle's label.
constexpr float k_studioCameraAnchorAngle = 1.5707964f;
const glm::ivec4 k_white(255);
const glm::ivec4 k_handleColour(80, 80, 210, 255);

// The matrix with its translation removed.
glm::mat4 RotationOf(glm::mat4 matrix) {
    matrix[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return matrix;
}

}  // namespace

// A key without a button is ignored, so Update can name buttons without checking that they exist.
void Podium::SetButtonShown(const char* key, bool shown) {
    if (PodiumButton* button = GetButton(key))
        button->SetShown(shown);
}

void Podium::SetButtonColor(const char* key, const glm::vec4& colour) {
    if (PodiumButton* button = GetButton(key))
        button->m_color = colour;
}

// Text, texture and extent are replaced together by SetLabel, so a changed text needs no further
// step before the button is drawn.
void Podium::SetButtonLabel(const char* key, const std::string& text) {
    if (PodiumButton* button = GetButton(key))
        button->SetLabel(text, "Medium");
}

// Disables the handles and buttons as well as hiding them, so that nothing invisible can be
// grabbed. The resume button is left alone: Update has already set it, and it may float while the
// podium is hidden.
void Podium::HideAll() {
    if (m_ringModel)
        m_ringModel->m_visible = 0;
    m_podiumHandle->m_enabled = false;
    m_teleprompterHandle->m_enabled = false;
    m_studioCameraHandle->m_enabled = false;
    if (m_services.imageArc)
        m_services.imageArc->SetEnabled(m_shown);
    SetPreviewVisible(m_shown);
    for (const auto& [key, button] : m_buttons)
        button->SetShown(false);
}

// Gives the axes the arcs are laid out on: c0 to the right, c1 forward, c2 up. At a fixed location
// they come from the podium handle, which can be turned by hand. Otherwise m_right and m_forward
// must be non-zero and not parallel, since normalising a zero vector gives no usable axis; Update
// sets both before it draws.
void Podium::ArcBasis(glm::vec3& c0, glm::vec3& c1, glm::vec3& c2) const {
    if (m_fixedLocation) {
        const glm::mat4 model = m_podiumHandle->GetModelMatrix();
        c0 = glm::vec3(model[0]);
        c1 = glm::vec3(model[1]);
        c2 = glm::vec3(model[2]);
        return;
    }
    c0 = glm::normalize(m_right);
    c1 = glm::normalize(m_forward);
    c2 = glm::normalize(glm::cross(m_right, m_forward));
}

// Uses the same arc formula as PodiumButton::Update, so an icon with a button's angle and radius
// sits 0.05 above that button. At 90 degrees and radius 0.6 the arc term cancels the 0.6 step
// back, which leaves m_position + 0.05 * c2.
void Podium::DrawIcon(const std::shared_ptr<KZ::Texture>& texture, float angle, float radius) {
    GeometryRenderer* geometry = m_services.geometry;
    if (!geometry)
        return;
    glm::vec3 c0, c1, c2;
    ArcBasis(c0, c1, c2);
    const glm::vec3 dir = glm::angleAxis(glm::radians(angle), c2) * c0;
    geometry->AddVertex(m_position + 0.05f * c2 - 0.6f * c1 + radius * dir, 0.0001f, k_white);
    geometry->SetBillboardTexture(texture, glm::ivec2(256, 256), glm::ivec2(128, 128));
    geometry->EndBillboards();
}

// The same placement as DrawIcon, but with a free height along c2 and the label's own pixel size.
void Podium::DrawLabel(const std::shared_ptr<KZ::Texture>& texture, float angle, float radius, float height,
                       const glm::ivec2& extent) {
    GeometryRenderer* geometry = m_services.geometry;
    if (!geometry)
        return;
    glm::vec3 c0, c1, c2;
    ArcBasis(c0, c1, c2);
    const glm::vec3 dir = glm::angleAxis(glm::radians(angle), c2) * c0;
    geometry->AddVertex(m_position + height * c2 - 0.6f * c1 + radius * dir, 0.0005f, k_white);
    geometry->SetBillboardTexture(texture, extent, extent / 2);
    geometry->EndBillboards();
}

void Podium::QueueHandleSphere(const glm::vec3& position) {
    if (GeometryRenderer* geometry = m_services.geometry) {
        geometry->AddVertex(position, 0.03f, k_handleColour);
        geometry->EndSpheres();
    }
}

// A released handle rests at its anchor, and a grabbed one steers its target for as long as it is
// held away from it. The teleprompter flag picks which service is moved; if that service is null,
// the handle still follows the hand but moves nothing.
void Podium::DriveHandle(InteractiveSphere& handle, const glm::vec3& anchor, float dt, bool teleprompter) {
    GeometryRenderer* geometry = m_services.geometry;
    if (handle.m_grabbed) {
        const glm::vec3 held = handle.m_position;
        const glm::vec3 delta = held - anchor;
        if (geometry) {
            geometry->AddVertexRGB(held, 0.0025f, glm::ivec3(255, 0, 0));
            // The line runs from the handle away from the anchor and is as long as the
            // displacement, so it shows both the direction and the speed of the motion.
            geometry->AddVertexRGB(held + delta, 0.0025f, glm::ivec3(255, 0, 0));
            geometry->EndLineStrip();
        }
        // A joystick: the target moves at the handle's displacement per second.
        if (teleprompter && m_services.teleprompter)
            m_services.teleprompter->SetPosition(m_services.teleprompter->GetPosition() + delta * dt);
        if (!teleprompter && m_services.studioCamera)
            m_services.studioCamera->SetDronePosition(m_services.studioCamera->GetDronePosition() + delta * dt);
        handle.SetTransform(held, glm::mat4(1.0f));
    } else {
        handle.SetTransform(anchor, glm::mat4(1.0f));
    }
    QueueHandleSphere(handle.m_position);
}

void Podium::UpdatePaused() {
    const glm::mat4 hand = RotationOf(m_leftHandMatrix);
    // hand[3] is (0, 0, 0, 1) after RotationOf, and the hand position is added with w = 0, so the
    // sum keeps w = 1 and can serve as the translation column below.
    const glm::vec4 t = hand[3] + 0.1f * hand[0] - 0.05f * hand[2] + glm::vec4(m_leftHandPosition, 0.0f);
    const glm::mat4 placed(hand[0], hand[1], hand[2], t);
    m_resumeButton->SetTransform(glm::vec3(t), hand);
    if (!m_playButtonModel)
        return;
    m_playButtonModel->MarkDirty();
    // This model has a single instance, so its first matrix is overwritten; pushing one each frame
    // would pile up copies.
    if (m_playButtonModel->m_localMatrix.empty())
        m_playButtonModel->m_localMatrix.push_back(placed);
    else
        m_playButtonModel->m_localMatrix.front() = placed;
    // Read only after the new matrix is stored and the node is marked dirty, so that the label
    // follows this frame's hand.
    const glm::mat4& world = m_playButtonModel->GetWorldMatrix();
    if (GeometryRenderer* geometry = m_services.geometry) {
        geometry->AddVertex(glm::vec3(world[3]) - 0.1f * glm::vec3(world[2]), 0.0005f, k_white);
        geometry->SetBillboardTexture(m_labels[ResumeLabel], m_labelExtents[ResumeLabel], m_labelExtents[ResumeLabel] / 2);
        geometry->EndBillboards();
    }
}

// Runs in a fixed order: visibility and default colours first, then the podium's facing and
// position, then the parts that depend on them, and the buttons last. The early returns matter:
// outside VR only flags, colours, labels and a few places are set, and nothing of the podium is
// placed or drawn.
void Podium::Update(float dt) {
    const int state = NarrationState();
    const bool vr = m_services.vrActive && m_services.vrActive();

    // The resume button floats beside the left hand while a narration is paused in VR,
    // whether or not the podium is shown.
    const bool paused = state == 3;
    if (m_playButtonModel)
        m_playButtonModel->m_visible = paused && vr;
    m_resumeButton->m_enabled = paused && vr;
    if (paused && vr)
        UpdatePaused();

    if (!m_shown || (m_services.narration && m_services.narration->InterfacesShouldHide())) {
        HideAll();
        return;
    }
    // Only the preview is hidden here. The ring, handles and buttons keep the flags that the last
    // full update gave them.
    if (m_services.keyFramesCapturing && m_services.keyFramesCapturing()) {
        SetPreviewVisible(false);
        return;
    }
    // Playback forces the viewer mode before m_mode is read below, so the recorder's buttons are
    // not offered while a narration plays.
    if (state == 2 && m_mode != PodiumMode::Viewer)
        SetMode(PodiumMode::Viewer);

    const KZ::GUILoader& gui = KZ::GUILoader::GetInstance();
    const glm::vec4 malibu = gui.GetColorVariable("Malibu");
    const glm::vec4 cerise = gui.GetColorVariable("Cerise");
    const glm::vec4 yellowSea = gui.GetColorVariable("YellowSea");
    // These are defaults for every frame. Buttons whose colour shows a state, such as togglePlay,
    // are coloured again further down, so that code has to stay after this.
    for (const char* key : {"showPreview", "stop", "prevSlide", "prevScript", "recordDecline"})
        SetButtonColor(key, cerise);
    for (const char* key : {"nextSlide", "nextScript", "recordAccept"})
        SetButtonColor(key, malibu);
    for (const char* key : {"toggleFixedPosition", "toggleFastForward", "togglePlay", "toggleDroneCamera",
                            "toggleTeleprompter", "resetPosition", "fullScript", "minimize", "stateSwitch",
                            "resetTeleprompterPosition"})
        SetButtonColor(key, yellowSea);

    const bool show3d = m_shown && vr;
    if (m_ringModel)
        m_ringModel->m_visible = show3d;
    m_podiumHandle->m_enabled = show3d;
    SetPreviewVisible(show3d);
    m_teleprompterHandle->m_enabled = false;
    m_studioCameraHandle->m_enabled = false;

    // The shown set is rebuilt from nothing each frame: a button that no later line names stays
    // hidden and cannot be pressed.
    for (const auto& [key, button] : m_buttons)
        button->SetShown(false);
    for (const char* key : {"toggleFixedPosition", "showPreview", "stateSwitch", "minimize", "resetPosition"})
        SetButtonShown(key, true);
    if (PodiumButton* minimize = GetButton("minimize")) {
        minimize->m_hasModel = true;
        minimize->m_absolute = false;
        minimize->SetLabel("Minimize Podium", "Medium");
        minimize->m_color = yellowSea;
        minimize->m_place = glm::vec3(130.0f, 0.5f, 0.0f);
    }
    // 90 degrees is straight ahead, and the radius 0.7 less the 0.6 step back puts the button 0.1
    // in front of the podium's position.
    if (PodiumButton* stateSwitch = GetButton("stateSwitch"))
        stateSwitch->m_place = glm::vec3(90.0f, 0.7f, 0.0f);
    if (m_mode == PodiumMode::Viewer) {
        SetButtonLabel("stateSwitch", "Current Mode: Viewer");
        SetButtonLabel("showPreview", "Show Scenes");
        for (const char* key : {"togglePlay", "toggleFastForward", "stop"})
            SetButtonShown(key, true);
    } else {
        SetButtonLabel("stateSwitch", "Current Mode: Recorder");
        SetButtonLabel("showPreview", "Show Slides");
        for (const char* key : {"toggleDroneCamera", "toggleTeleprompter", "prevSlide", "nextSlide", "autoScroll",
                                "prevScript", "nextScript", "fullScript", "record"})
            SetButtonShown(key, true);
        m_teleprompterHandle->m_enabled = true;
        m_studioCameraHandle->m_enabled = true;
    }

    if (!vr)
        return;

    // Facing: the podium turns towards the gaze only once the gaze has left it by more than
    // 60 degrees. A gaze straight up or down has no horizontal direction and keeps it.
    const glm::vec3 centre =
        m_services.worldTransform ? m_services.worldTransform->GetTransformedCenter() : glm::vec3(0.0f);
    const glm::vec3 gaze = m_services.camera ? m_services.camera->GetDirection() : glm::vec3(0.0f, 1.0f, 0.0f);
    const float horizontal = std::sqrt(gaze.x * gaze.x + gaze.y * gaze.y);
    glm::vec3 h = m_forward;
    // Dividing by a tiny or non-finite length would spoil m_forward for the following frames too,
    // since it is carried over from one to the next.
    if (horizontal > 1e-6f && std::isfinite(horizontal))
        h = glm::vec3(gaze.x / horizontal, gaze.y / horizontal, 0.0f);
    else if (m_forward == glm::vec3(0.0f))
        h = glm::vec3(0.0f, 1.0f, 0.0f);
    // A zero m_forward means no facing has been chosen yet, so the first gaze is taken at once
    // instead of being eased towards.
    if (m_forward == glm::vec3(0.0f)) {
        m_forward = h;
    } else {
        // Rounding can push the product of two unit vectors slightly past 1, where acos gives NaN;
        // the clamp prevents that.
        const float cosine = std::clamp(m_forward.x * h.x + m_forward.y * h.y, -1.0f, 1.0f);
        if (glm::degrees(std::acos(cosine)) > k_turnThresholdDegrees) {
            // Moves by the fraction dt of the difference, and only while the angle is above 60
            // degrees, so the podium stops near that limit instead of centring on the gaze. Facing
            // (0, 1, 0) with the gaze at (1, 0, 0) and dt = 0.1 gives (0.1, 0.9, 0), a turn of
            // about 6 degrees.
            const glm::vec3 turned = m_forward + (h - m_forward) * dt;
            // With an opposite gaze and dt = 0.5 the blend is zero and has no direction, so the
            // old facing is kept.
            if (glm::length(turned) > 1e-6f)
                m_forward = glm::normalize(turned);
        }
    }
    // A quarter turn clockwise seen from above: forward (0, 1, 0) gives right (1, 0, 0).
    m_right = glm::vec3(m_forward.y, -m_forward.x, 0.0f);
    if (glm::length(m_right) > 0.0f)
        m_right = glm::normalize(m_right);

    if (m_podiumHandle->m_grabbed) {
        const glm::vec3 held = m_podiumHandle->m_position;
        // A drag is stored as a height and a distance along the gaze, not as a point. With the
        // centre at (0, 0, 1.6), the handle at (0.1, 0.5, 1.1) and the gaze along y, the height is
        // -0.5 and the distance 0.5; the 0.1 sideways is dropped. The lower bound of 0 keeps the
        // podium from going behind the user.
        m_offset.y = held.z - centre.z;
        m_offset.x = std::max(0.0f, (held.x - centre.x) * h.x + (held.y - centre.y) * h.y);
    }

    m_position = centre + m_offset.x * m_forward + glm::vec3(0.0f, 0.0f, m_offset.y);
    glm::mat4 r(glm::vec4(m_right, 0.0f), glm::vec4(m_forward, 0.0f),
                glm::vec4(glm::normalize(glm::cross(m_right, m_forward)), 0.0f),
                glm::vec4(m_position.x, m_position.y, m_position.z - 0.02f, 1.0f));

    m_fixedLocation = ConfigManager::GetBoolVariable("toggleFixedLocation");
    SetButtonShown("resetPosition", m_fixedLocation);
    glm::mat4 handleRotation(1.0f);
    if (m_fixedLocation) {
        // A handle at exactly the origin counts as not placed yet and takes the podium's current
        // position. From then on the handle leads, and the podium follows it wherever it is
        // dragged.
        if (m_podiumHandle->m_position == glm::vec3(0.0f))
            m_podiumHandle->SetTransform(m_position, glm::mat4(1.0f));
        else
            m_position = m_podiumHandle->m_position;
        const glm::mat4 model = m_podiumHandle->GetModelMatrix();
        // The handle's axes replace the gaze-based ones, so turning the handle turns the ring and
        // the arcs with it.
        for (int c = 0; c < 3; ++c)
            r[c] = glm::vec4(glm::vec3(model[c]), 0.0f);
        r[3] = glm::vec4(m_position + 0.05f * glm::vec3(model[1]) - 0.02f * glm::vec3(model[2]), 1.0f);
        handleRotation = m_podiumHandle->m_rotation;
    }

    if (GeometryRenderer* geometry = m_services.geometry) {
        geometry->AddVertex(m_position + glm::vec3(handleRotation * glm::vec4(0.0f, 0.0f, 0.04f, 1.0f)), 0.0005f,
                            k_white);
        geometry->SetBillboardTexture(m_labels[MovePodiumLabel], m_labelExtents[MovePodiumLabel],
                                      m_labelExtents[MovePodiumLabel] / 2);
        geometry->EndBillboards();
    }

    if (m_ringModel) {
        m_ringModel->MarkDirty();
        if (m_ringModel->m_localMatrix.empty())
            m_ringModel->m_localMatrix.push_back(r);
        else
            m_ringModel->m_localMatrix.front() = r;
    }
    // The ring has used the translation by now. It must go before r reaches the buttons, because
    // they add the podium's position themselves and would otherwise be offset twice.
    r[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    m_rotation = r;

    if (m_mode == PodiumMode::Recorder) {
        // The left pair belongs to the scripts and the right pair to the slides; each label below
        // sits midway between its two icons, at 125 and 55 degrees.
        DrawIcon(m_previousIcon, 130.0f, 0.6f);
        DrawIcon(m_nextIcon, 120.0f, 0.6f);
        DrawIcon(m_previousIcon, 60.0f, 0.6f);
        DrawIcon(m_nextIcon, 50.0f, 0.6f);
        DrawArcLabel(m_labels[ScriptsLabel], 125.0f, 0.6f, m_labelExtents[ScriptsLabel]);
        DrawArcLabel(m_labels[SlidesLabel], 55.0f, 0.6f, m_labelExtents[SlidesLabel]);
    }

    if (m_slidesShown && m_services.imageRender && m_services.imageArc) {
        const int count = static_cast<int>(m_services.imageRender->GetImages(false).size());
        // At most five pictures are shown at once; with no images the count is 0.
        m_services.imageArc->SetVisibleCount(std::min(count, 5));
        m_services.imageArc->SetCenter(m_position);
        m_services.imageArc->SetOrientation(r);
        m_services.imageArc->SetRadius(0.6f);
    }

    SetButtonColor("record", state == 1 ? malibu : cerise);
    SetButtonColor("togglePlay", state == 2 ? malibu : cerise);
    SetButtonLabel("togglePlay", state == 2 ? "Playing" : "Paused");
    const bool autoScroll = m_services.teleprompter && m_services.teleprompter->IsAutoScroll();
    SetButtonColor("autoScroll", autoScroll ? malibu : cerise);
    if (state == 4) {
        SetButtonShown("recordAccept", true);
        SetButtonShown("recordDecline", true);
    }
    SetButtonLabel("record", state == 1 ? "Stop Recording" : "Start Recording");

    // Must come before the reset button is set up below, which replaces this matrix with the
    // hand's.
    for (const auto& [key, button] : m_buttons)
        button->m_matrix = r;

    // The hand matrix may carry the hand's position; only its axes place the offset.
    const glm::mat4 hand = RotationOf(m_leftHandMatrix);
    // The offset is added to the member itself, so m_leftHandPosition has to be set afresh before
    // each update; otherwise the button would drift a little further every frame. UpdatePaused has
    // already used the value without this offset.
    m_leftHandPosition += glm::vec3(hand * glm::vec4(0.1f, -0.01f, 0.05f, 1.0f));
    if (PodiumButton* reset = GetButton("resetPosition")) {
        reset->m_absolute = true;
        reset->m_place = m_leftHandPosition;
        reset->m_matrix = hand;
    }

    if (m_fixedLocation) {
        m_podiumHandle->SetTransform(m_podiumHandle->m_position, m_podiumHandle->m_rotation);
        QueueHandleSphere(m_podiumHandle->m_position);
    } else {
        // Done even while the handle is grabbed: it snaps back onto the podium, which drops the
        // part of the drag that the stored offset cannot express.
        m_podiumHandle->SetTransform(m_position, glm::mat4(1.0f));
        QueueHandleSphere(m_position);
    }

    const glm::vec3 c0(r[0]), c2(r[2]);
    // The w of 0 makes this a pure direction: 0.6 back and 0.1 up from the podium. The handles add
    // 0.6 along their own angle, and their labels at height 0.15 float 0.05 above them.
    const glm::vec3 anchorBase = m_position + glm::vec3(r * glm::vec4(0.0f, -0.6f, 0.1f, 0.0f));
    if (m_services.teleprompter && m_services.teleprompter->IsShown()) {
        DrawLabel(m_labels[MoveTeleprompterLabel], 75.0f, 0.6f, 0.15f, m_labelExtents[MoveTeleprompterLabel]);
        DriveHandle(*m_teleprompterHandle, anchorBase + 0.6f * (glm::angleAxis(k_teleprompterAnchorAngle, c2) * c0),
                    dt, true);
    }
    if (m_services.studioCamera && m_services.studioCamera->GetIsDroneEnabled() && m_mode != PodiumMode::Viewer) {
        DrawLabel(m_labels[MoveStudioCameraLabel], 90.0f, 0.6f, 0.15f, m_labelExtents[MoveStudioCameraLabel]);
        DriveHandle(*m_studioCameraHandle, anchorBase + 0.6f * (glm::angleAxis(k_studioCameraAnchorAngle, c2) * c0),
                    dt, false);
    }

    // Fast forward lasts exactly as long as the button is held.
    if (PodiumButton* fastForward = GetButton("toggleFastForward")) {
        if (fastForward->GetSphere()->m_grabbed) {
            fastForward->m_color = malibu;
            if (m_services.narration) {
                m_services.narration->SetNextTimeMultiplier(3.0f);
                m_services.narration->SetFastForwardPressed(true);
            }
        } else {
            fastForward->m_color = cerise;
        }
    }

    SetButtonShown("resetTeleprompterPosition", m_services.teleprompter && m_services.teleprompter->IsShown());

    if (m_buttonModel) {
        // Each visible button appends a matrix and its colours again below, so the lists must
        // start empty or last frame's instances would be drawn as well. The matrices of the parts
        // stay, because they are added when a button is built, not every frame.
        m_buttonModel->m_localMatrix.clear();
        for (const char* name : {PodiumButton::k_sphereNode, PodiumButton::k_cylinderNode, PodiumButton::k_cylinderNode2})
            if (KZ::SceneNode* part = m_buttonModel->FindChild(name))
                for (KZ::RenderProxy& proxy : part->m_renderProxies)
                    proxy.ResetColors();
    }
    // Last, because each button reads the matrix, place, colour and label set above.
    for (const auto& [key, button] : m_buttons)
        button->Update(m_position);
}
