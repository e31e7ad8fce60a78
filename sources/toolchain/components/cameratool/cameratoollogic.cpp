/*
 * Takes one picture through stages held in a few flags: aiming, capture requested, waiting for the
 * frame, picture taken, waiting for the answer. The button handlers begin and end the aiming;
 * Update tests the flags in that order, does one stage per call and returns early, so a later
 * stage sees the flags the earlier one left. The prompt's callbacks then save, drop or share the
 * picture. The pending mark lives in the CameraPictures that both hands' tools share, so a picture
 * waiting on one hand blocks the other.
 */
#include "toolchain/components/cameratool/cameratoollogic.h"


#include <glm/gtc/matrix_transform.hpp>

#include "capture/capturemanager.h"
#include "capture/imageoperations.h"
#include "capture/snapshotcapturereceiver.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "panels/confirmationprompt.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/cameratool/viewfinder.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int k_trigger = KZ::VR::ButtonTrigger;
constexpr int k_grip = KZ::VR::ButtonGrip;

// A null controller, or one that is not a hand controller, fails the cast and gets no pulse.
void Pulse(const KZ::VR::IControllerPtr& controller) {
    if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get())) hand->TriggerHapticPulse(2.0f, 0);
}

// Reads the trigger's entry by its position in the state list; a value below 2 counts as up. When
// there is no hand controller or the list is too short the answer is false, so missing data does
// not end the aiming.
bool TriggerUp(const KZ::VR::IControllerPtr& controller) {
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get());
    if (!hand) return false;
    const std::list<int>& states = hand->GetButtonStates();
    return states.size() > size_t(k_trigger) && *std::next(states.begin(), k_trigger) < 2;
}

}  // namespace

CameraToolLogic::CameraToolLogic(Toolchain* toolchain, CameraToolServices services)
    : ToolComponent(toolchain), m_services(std::move(services)) {
    // The other methods dereference pictures without a check, so it must be set from here on.
    if (!m_services.pictures) m_services.pictures = std::make_shared<CameraPictures>();
}

CameraToolLogic::~CameraToolLogic() = default;

bool CameraToolLogic::IsPicturePending() const { return m_services.pictures->pending; }

// Leaves the flags so that Update has nothing to do until a trigger press: not aiming, nothing
// requested, nothing released, and no answer owed.
void CameraToolLogic::Init(const pugi::xml_node&) {
    m_released = m_aiming = m_captureRequested = m_taken = false;
    m_answered = true;
    m_previewTimer = 0.0f;
    if (m_services.texture) {
        m_flashTexture = m_services.texture("cameraFlash.pvr", false);
        m_tvIcon = m_services.texture("tvIcon.pvr", true);
    }
}

bool CameraToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button != k_trigger) return false;
    ConfirmationPrompt* prompt = m_services.prompt ? m_services.prompt() : nullptr;
    // The prompt takes the trigger while it is shown.
    if (prompt && prompt->IsShown()) return false;
    if (m_services.pictures->pending) {
        if (m_services.notify) m_services.notify("Picture already taken with other camera hand", 2000);
        return true;
    }
    m_released = false;
    m_aiming = true;
    m_taken = false;
    return true;
}

// Reached from the button event or from Update, whichever sees the release first. Clearing
// m_aiming keeps the other from taking a second picture, and clearing m_answered makes the preview
// and prompt follow once the frame has come.
void CameraToolLogic::EndAiming() {
    m_released = true;
    m_aiming = false;
    m_captureRequested = true;
    m_answered = false;
}

bool CameraToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    ConfirmationPrompt* prompt = m_services.prompt ? m_services.prompt() : nullptr;
    const bool promptShown = prompt && prompt->IsShown();
    if (button == k_trigger && !promptShown && !m_services.pictures->pending) {
        // Aiming may already have ended in an update that saw the trigger up: one release is
        // one picture.
        if (m_aiming) {
            Pulse(controller);
            EndAiming();
        }
        return true;
    }
    if (button == k_grip && promptShown) {
        // The grip also takes the prompt's options: letting go of one chooses it, so only a grip
        // that holds none hides the prompt.
        for (int option = 0; option < ConfirmationPrompt::k_optionCount; ++option)
            if (const auto& sphere = prompt->GetOptionObject(option); sphere && sphere->m_grabbed) return false;
        prompt->Hide();
        return true;
    }
    return false;
}

void CameraToolLogic::Update(float dt) {
    // exchange reads and clears the flag in one step, so a failed write is reported once and a
    // failure raised by the background write at the same moment is not lost.
    if (m_writeFailed->exchange(false) && m_services.notify)
        m_services.notify("The picture could not be saved in " +
                              KZ::FileSystem::GetAbsolutePath("picture.png", KZ::Location::UserPictures).parent_path().string(),
                          4000);
    const KZ::VR::IControllerPtr& controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (m_services.vrActive && m_services.vrActive() && controller && m_aiming && TriggerUp(controller)) {
        Pulse(controller);
        EndAiming();
    }
    if (m_aiming) {
        m_previewTimer = 0.0f;
        DrawViewfinder();
        return;
    }
    if (m_captureRequested && !m_taken) {
        // The card is made when the capture is requested, not when the user answers, because the
        // view may have moved on by then.
        m_hasCard = m_services.projectOpen && m_services.projectOpen() && m_services.createCard;
        if (m_hasCard) m_card = m_services.createCard();
        CaptureManager* capture = m_services.capture ? m_services.capture() : nullptr;
        // Each request gets its own raster, owned jointly with the callback. The callback stays
        // valid if this tool goes away first, and a late frame of an older request cannot land in
        // the new picture.
        auto delivered = std::make_shared<Raster>();
        m_delivered = delivered;
        if (capture)
            capture->SetReciever(std::make_shared<SnapshotCaptureReceiver>(
                glm::ivec2(k_width, k_height), false, [delivered](Raster frame) { *delivered = std::move(frame); }));
        // Cleared even when there is no capture manager; the next update then finds no valid frame
        // and ends the wait below.
        m_captureRequested = false;
        return;
    }
    if (m_released && !m_taken) {
        // The snapshot's frame comes with a drawn frame: wait for it, not for the last one.
        if (!m_delivered || !m_delivered->Valid()) {
            if (!m_services.capture || !m_services.capture()) {
                // No capture at all: nothing will come.
                m_released = false;
                m_answered = true;
            }
            return;
        }
        m_taken = true;
        m_picture = *m_delivered;
        Print(LogInfo, "Camera: picture taken, %d x %d", m_picture.GetSize().x, m_picture.GetSize().y);
        // After an answer m_released stays true while m_taken goes back to false, which leads
        // Update here again. A raster still held would then be taken as a new picture.
        m_delivered.reset();
        m_pictureTexture = m_services.upload ? m_services.upload(m_picture) : nullptr;
        return;
    }
    // Runs in every update until Save or Discard sets m_answered.
    if (m_released && !m_answered) {
        m_services.pictures->pending = true;
        if (ConfirmationPrompt* prompt = m_services.prompt ? m_services.prompt() : nullptr) {
            SetUpPrompt();
            prompt->Show(false);
        }
        // Counts the current frame before drawing it: at a steady dt of 0.0625 the timer reads
        // 0.0625 to 0.25 for four flash frames, and at 0.3125 the picture replaces the flash.
        m_previewTimer += dt;
        DrawPreview(dt);
    }
}

// Points the prompt's answers at this tool, since both hands' tools ask the same getter for it.
// The caller must have checked that the prompt exists.
void CameraToolLogic::SetUpPrompt() {
    ConfirmationPrompt* prompt = m_services.prompt();
    prompt->SetOption1Callback([this] { KeepPicture(); });
    prompt->SetOption2Callback([this] { DiscardPicture(); });
    prompt->SetOption3Callback([this] { ShowOnTV(); });
    prompt->SetOption3Icon(m_tvIcon);
    prompt->SetOption3Text("Show on TV");
    prompt->SetOption1Text("Save");
    prompt->SetOption2Text("Discard");
}

// Asking also reserves the name, so two calls with the same stamp give different names. The set
// covers names given this session, the disk check files that were there before.
std::string CameraToolLogic::FreePictureName(const std::string& stamp) {
    for (int n = 1;; ++n) {
        std::string name = stamp;
        if (n > 1) name.append("_").append(std::to_string(n));
        name.append(".png");
        if (m_services.pictures->names.count(name) || std::filesystem::exists(KZ::FileSystem::GetAbsolutePath(name, KZ::Location::UserPictures))) continue;
        m_services.pictures->names.insert(name);
        return name;
    }
}

void CameraToolLogic::KeepPicture() {
    m_taken = false;
    m_services.pictures->pending = false;
    m_answered = true;
    // The project is asked for again because it may have closed while the picture waited; the
    // picture then becomes a PNG file instead of a card.
    if (m_hasCard && m_services.projectOpen && m_services.projectOpen() && m_services.saveCard) {
        m_services.saveCard(m_card, m_picture);
        return;
    }
    const std::string name = FreePictureName(KZ::FileSystem::GenDateTimeSecStr());
    std::shared_ptr<std::atomic<bool>> failed = m_writeFailed;
    Print(LogInfo, "Camera: saving %s", name.c_str());
    // The callback holds the flag and not the tool, so the write may end after the tool is gone. A
    // write that is refused at once raises the same flag.
    if (!WritePngFile(m_picture, name, KZ::Location::UserPictures, true, [failed](bool written) {
            if (!written) failed->store(true);
        }))
        failed->store(true);
}

void CameraToolLogic::DiscardPicture() {
    m_services.pictures->pending = false;
    m_answered = true;
    m_taken = false;
}

// Leaves the flags alone, so the picture goes on waiting and can still be saved or discarded
// afterwards. The room's display does not depend on a multiplayer client; the other users get a
// PNG encoded in memory, or nothing if encoding gives no bytes.
void CameraToolLogic::ShowOnTV() {
    if (m_services.showOnDisplay) m_services.showOnDisplay(m_picture);
    MultiplayerClient* client = m_services.client ? m_services.client() : nullptr;
    if (!client) return;
    const std::vector<uint8_t> png = Raster2PNG(m_picture);
    if (png.empty()) return;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    file.Write(png.data(), png.size());
    client->UpdateSupplementalImage("TVImage.png", file);
}

void CameraToolLogic::DrawViewfinder() {
    GeometryRenderer* geometry = m_services.geometry ? m_services.geometry() : nullptr;
    const KZ::VRWorldTransform* world = m_services.world ? m_services.world() : nullptr;
    if (!geometry || !world) return;
    const glm::vec4 accent = m_services.accent ? m_services.accent() : glm::vec4(1.0f);
    // Scales 0 to 1 up to 0 to 255 and cuts off the fraction: 0.5 becomes 127.
    const glm::ivec4 colour(glm::vec4(accent) * 255.0f);
    // A corner goes through the combined matrix first and is then shifted by the head's centre.
    const glm::mat4 w = glm::translate(glm::mat4(1.0f), world->GetTransformedCenter()) * world->GetCombinedMatrix();
    const std::array<glm::vec3, 8> corners = Viewfinder::Corners();
    auto at = [&](int k) { return glm::vec3(w * glm::vec4(corners[size_t(k)], 1.0f)); };
    // The near rectangle, closed by returning to corner 0. Going 0, 1, 2, 3 would cross it
    // diagonally, as 1 and 2 differ in both x and y.
    for (int k : {0, 1, 3, 2, 0}) geometry->AddVertex(at(k), 0.001f, colour);
    geometry->EndLineStrip();
    // Corner k + 4 is the far end of the edge from near corner k. Each edge ends its own strip, or
    // the four would be joined together.
    for (const auto& [a, b] : {std::pair{0, 4}, {1, 5}, {3, 7}, {2, 6}}) {
        geometry->AddVertex(at(a), 0.001f, colour);
        geometry->AddVertex(at(b), 0.001f, colour);
        geometry->EndLineStrip();
    }
}

void CameraToolLogic::DrawPreview(float dt) {
    GeometryRenderer* geometry = m_services.geometry ? m_services.geometry() : nullptr;
    const KZ::VRWorldTransform* world = m_services.world ? m_services.world() : nullptr;
    if (!geometry || !world) return;
    const glm::vec3 head = world->GetTransformedCenter();
    const glm::mat4 m = world->GetCombinedMatrix();
    const glm::vec3 x(m[0]), y(m[1]), z(m[2]);
    // The picture's centre lies 0.525 units from the head, against the matrix's z axis.
    const glm::vec3 o = head - z * (1.5f * 0.35f);
    // Half width and half height of a 16:9 rectangle whose half diagonal is 1. Scaled by 0.25 the
    // picture is about 0.436 wide and 0.245 high, matching 2560 x 1440 without distortion.
    const float a = 0.8715758f, b = 0.4902608f;
    const glm::ivec4 white(255);
    geometry->AddVertex(o + 0.25f * (-a * x - b * y), 0.001f, white);
    geometry->AddVertex(o + 0.25f * (a * x - b * y), 0.001f, white);
    geometry->AddVertex(o + 0.25f * (-a * x + b * y), 0.001f, white);
    // The flash for about five frames, then the picture.
    if (m_previewTimer < 5.0f * dt)
        geometry->SetBillboardTexture(m_flashTexture, {16, 16}, {8, 8});
    else if (m_taken)
        geometry->SetBillboardTexture(m_pictureTexture, {k_width, k_height}, {k_width / 2, k_height / 2});
    geometry->EndTexturedPlanes();
}

void RegisterCameraTool(ComponentRegistry& registry, const CameraToolServices& services) {
    CameraToolServices shared = services;
    // Must come before Register copies the services: with an empty pointer each tool's constructor
    // would make its own, and the hands would not see each other's pending picture.
    if (!shared.pictures) shared.pictures = std::make_shared<CameraPictures>();
    registry.Register<CameraToolLogic>("CameraToolLogic", shared);
}
