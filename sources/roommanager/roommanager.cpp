/*
 * Loads the meeting room with its tables and chairs and keeps their visibility, brightness and
 * seating up to date. Init must run first, since it loads the models, prepares the chair instances
 * and creates the display image. Update then reads the shared state if there is one, or the local
 * configuration otherwise, advances the brightness fade, refreshes the text display and places the
 * chairs. RenderNodes draws the chairs from the matrices that placement left on the chair node,
 * while GetNode hands out the room tree or null when it should not be drawn.
 */
#include "roommanager/roommanager.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kztextengine.h"

namespace {

constexpr float k_halfPi = 1.5707963f;
// Length of a full fade in the unit of Update's dt, and also the timer value beyond which a fade
// counts as finished.
constexpr float k_fadeSeconds = 3.0f;
constexpr float k_dimBrightness = 0.4f;

// The parts KeepFloorAndTV leaves visible while it hides the rest of the room; names are compared
// exactly.
const char* const k_floorAndScreenParts[] = {"Box001", "Box002", "Box003", "Plane014", "Plane007"};
const char* const k_alwaysShownParts[] = {"Object004", "Object006", "Object007", "Object008",
                                          "Object009", "Object010", "Object011"};

// The rotation applies first and the translation second, so the chair turns about its own vertical
// axis and the angle does not move it.
glm::mat4 ChairAt(float angle, const glm::vec3& position) {
    return glm::rotate(glm::translate(glm::mat4(1.0f), position), angle, glm::vec3(0.0f, 0.0f, 1.0f));
}

bool IsFloorOrScreenPart(const std::string& name) {
    for (const char* part : k_floorAndScreenParts)
        if (name == part) return true;
    return false;
}

// One more instance of every node of the chair tree, with a white colour for each drawable
// one, so that the tree can draw that many chairs.
void AddChairInstance(KZ::SceneNode* node) {
    // The node's own first matrix is repeated, so each instance keeps the same place relative to
    // its parent.
    if (!node->m_localMatrix.empty()) node->m_localMatrix.push_back(node->m_localMatrix.front());
    node->MarkDirty();
    if (!node->m_renderProxies.empty()) node->m_renderProxies.front().AddColor(glm::vec4(1.0f));
    for (int i = 0; i < node->GetChildCount(); ++i) AddChairInstance(node->GetChild(i));
}

// The chairs are drawn in one instanced call per part: their proxies take each chair's
// matrix and colour from the instance buffers.
void UseInstancedMaterial(KZ::SceneNode* node, const std::shared_ptr<KZ::MaterialInstance>& instance) {
    for (KZ::RenderProxy& proxy : node->m_renderProxies) {
        proxy.SetMaterial(instance);
        // The instance colours pair with the chairs from the first one on.
        proxy.ResetColors();
    }
    for (int i = 0; i < node->GetChildCount(); ++i) UseInstancedMaterial(node->GetChild(i), instance);
}

}  // namespace

RoomManager::RoomManager() : m_slideRaster(std::make_unique<Raster>()), m_displayTarget(std::make_unique<KZ::RenderTarget>()) {}

RoomManager::~RoomManager() {
    if (m_roomNode) m_roomNode->Clear();
    m_roomNode.reset();
}

void RoomManager::Init(const Services& services) {
    m_services = services;
    m_initialised = true;
    KZ::ModelLoader loader;
    loader.SetMaterialFactory(m_services.materialFactory);
    m_roomNode = loader.Load(std::filesystem::path("models/room/room_0_windows.bdae"), false);
    if (m_roomNode) {
        m_roomNode->UploadMeshes(true);
        HideWindows(ConfigManager::GetIntVariable("skyboxID") < 0);
        m_roomNode->UpdateProxyVisibility(true);
    } else {
        Print(LogError, "Room: the room model did not load; the room stays empty");
    }

    KZ::Shader* highlight = KZ::ShaderManager::GetInstance().GetShader("HighlightedSurface.fs", "HighlightedSurface.vs", "");
    // A shader without a program is treated as missing; RenderInstancedNode then skips the
    // highlight and the chairs still draw.
    m_highlightShader = highlight && highlight->GetProgramID() != KZ::Shader::k_noProgram ? highlight : nullptr;

    // m_furniture owns the node and the caller gets a plain pointer. That pointer stays valid as
    // the vector grows, because only the unique_ptr moves and not the node. A model that fails to
    // load yields null, which later code has to expect.
    auto loadFurniture = [&](const char* path, bool instancing) -> KZ::SceneNode* {
        std::unique_ptr<KZ::SceneNode> node = loader.Load(std::filesystem::path(path), instancing);
        if (!node) {
            Print(LogError, "Room: %s did not load; it is left out", path);
            return nullptr;
        }
        node->UploadMeshes(true);
        node->UpdateProxyVisibility(true);
        m_furniture.push_back(std::move(node));
        return m_furniture.back().get();
    };
    m_tableNode = loadFurniture("models/ConferenceTable/ConferenceTable.bdae", false);
    m_roundTableNode = loadFurniture("models/RoundTable/RoundTable.bdae", false);
    m_chairNode = loadFurniture("models/OfficeChair/OfficeChair.bdae", true);

    if (m_roomNode) m_roomNode->m_localMatrix.front() = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f));
    // Replaces the root matrix the loader supplied, so the table is drawn at 0.8 of its model size
    // and the round table at 1.1.
    if (m_tableNode) m_tableNode->m_localMatrix.front() = glm::scale(glm::mat4(1.0f), glm::vec3(0.8f));
    if (m_roundTableNode) m_roundTableNode->m_localMatrix.front() = glm::scale(glm::mat4(1.0f), glm::vec3(1.1f));
    for (KZ::SceneNode* node : {m_tableNode, m_roundTableNode, m_chairNode})
        if (node) {
            node->MarkDirty();
            // Furniture starts hidden; LayOutChairs shows what the table mode calls for.
            node->m_visible = 0;
        }

    if (m_roomNode)
        for (const char* name : k_alwaysShownParts) {
            KZ::SceneNode* part = m_roomNode->FindChild(name);
            if (part && !part->m_renderProxies.empty())
                part->m_renderProxies.front().SetVisible(true);
            else
                Print(LogWarning, "Room: the room model has no drawable part %s", name);
        }

    if (m_chairNode) {
        KZ::Shader* instanced = KZ::ShaderManager::GetInstance().GetShader("InstancedSphere.fs", "InstancedSphere.vs", "");
        if (instanced && instanced->GetProgramID() != KZ::Shader::k_noProgram)
            UseInstancedMaterial(m_chairNode, KZ::MaterialManager::GetInstance()
                                                  .CreateMaterial("RoomChair", instanced)
                                                  ->CreateInstance("RoomChair"));
        // Must follow UseInstancedMaterial, which resets the colours and would discard those added
        // here. This prepares k_maxChairs instances, the limit that LayOutChairs and
        // RenderInstancedNode both clamp to.
        for (int i = 0; i < k_maxChairs; ++i) AddChairInstance(m_chairNode);
    }

    if (m_roomNode) {
        KZ::SceneNode* maxCorner = m_roomNode->FindChild("WalkingDummyMax");
        KZ::SceneNode* minCorner = m_roomNode->FindChild("WalkingDummyMin");
        // The corners are the world positions of two marker nodes. Both are needed; with one
        // missing the walking area keeps its earlier values.
        if (maxCorner && minCorner) {
            m_maxWalkingArea = glm::vec3(maxCorner->GetWorldMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
            m_minWalkingArea = glm::vec3(minCorner->GetWorldMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        } else {
            Print(LogWarning, "Room: the room model has no walking-area corners");
        }
    }

    // These are borrowed pointers into the room tree, so they are gathered anew for the tree just
    // loaded. The first screen is expected and its absence logged, while the other two are
    // optional.
    m_displayScreens.clear();
    if (m_roomNode) {
        if (KZ::SceneNode* tv = m_roomNode->FindChild("TV"))
            m_displayScreens.push_back(tv);
        else
            Print(LogWarning, "Room: the room model has no display screen TV");
        for (const char* name : {"TV001", "TV002"})
            if (KZ::SceneNode* screen = m_roomNode->FindChild(name)) m_displayScreens.push_back(screen);
    }

    m_displayFont = KZ::TextEngine::GetInstance().GetFontIndex("Regular");
    // Remembered apart from the target, because showing a picture resizes the target and
    // RefreshDisplayText needs this size to go back to.
    m_displaySize[0] = k_displayWidth;
    m_displaySize[1] = k_displayHeight;
    m_displayTarget->Init(k_displayWidth, k_displayHeight, false, true, false, true);
    m_displayTarget->Unbind();

    m_brightnessState = k_bright;
    m_brightness = 1.0f;
    // As if the last fade had just ended: a project opened in the first seconds then dims
    // over the full three seconds instead of starting near the end of the fade.
    m_fadeTimer = k_fadeSeconds;
    m_chairCount = 0;
}

// False both when no service is set and when the service has nothing to share; callers then use
// their local settings.
bool RoomManager::ReadShared(SharedRoomState& state) const {
    return m_services.sharedState && m_services.sharedState(state);
}

void RoomManager::Update(float dt) {
    // Runs on in all brightness states; UpdateBrightness resets it only when a fade starts or
    // turns round.
    m_fadeTimer += dt;
    SharedRoomState shared;
    const bool isShared = ReadShared(shared);
    bool automatic;
    if (isShared) {
        automatic = shared.useAutoBrightness;
        // A mode from a peer that no byte holds counts as "no furniture", never as another mode.
        const int32_t mode = shared.furnitureSettingID;
        m_tableMode = static_cast<uint8_t>(mode >= 0 && mode <= 255 ? mode : k_noFurniture);
        m_chairCount = shared.chairCount;
    } else {
        automatic = ConfigManager::GetBoolVariable("useAutoRoomBrightness");
    }
    UpdateBrightness(automatic, isShared ? &shared : nullptr);

    if (m_displayState == 0 && m_displayTarget->GetName() != KZ::FBO::k_noName) RefreshDisplayText();
    // Cleared on each Update, also while a picture is shown, so the host has to push its lines
    // again for every frame in which they should be seen.
    m_textLog.clear();
    LayOutChairs();
}

// Works as a state machine: bright, dimming, dim and brightening follow whether a project is open,
// and manual takes the value from the settings. An open project dims the room to 0.4, and closing
// it brings the room back to 1.
void RoomManager::UpdateBrightness(bool automatic, const SharedRoomState* shared) {
    const bool projectOpen = m_services.isProjectOpen && m_services.isProjectOpen();
    if (!automatic) {
        m_brightnessState = k_manual;
        m_brightnessWasManual = 1;
    } else if (m_brightnessWasManual) {
        // Starts from the state opposite to the goal, so the switch below begins the right fade in
        // this same call.
        m_brightnessState = projectOpen ? k_bright : k_dim;
        m_brightnessWasManual = 0;
    }
    // A reference, so the assignments to t below change the member timer.
    float& t = m_fadeTimer;
    switch (m_brightnessState) {
        case k_bright:
            if (projectOpen) {
                m_brightnessState = k_dimming;
                // A timer past the fade length gives 0 here and therefore a full fade.
                t = std::max(k_fadeSeconds - t, 0.0f);
            }
            break;
        case k_dimming:
        case k_dim:
            // Only the running fade writes a brightness; a room that is already dim just waits for
            // the project to close.
            if (m_brightnessState == k_dimming) {
                float b;
                if (t > k_fadeSeconds) {
                    m_brightnessState = k_dim;
                    b = k_dimBrightness;
                } else {
                    b = 1.0f + (t / k_fadeSeconds) * (k_dimBrightness - 1.0f);
                }
                m_brightness = b;
                SetBrightness(b);
            }
            if (!projectOpen) {
                m_brightnessState = k_brightening;
                // Mirrors the elapsed time so that a fade turned round midway does not jump. One
                // second into dimming the brightness is 0.8; t becomes 2, and brightening at t = 2
                // gives 0.4 + 2/3 * 0.6, again 0.8.
                t = std::max(k_fadeSeconds - t, 0.0f);
            }
            break;
        case k_brightening: {
            float b;
            if (t > k_fadeSeconds) {
                m_brightnessState = k_bright;
                b = 1.0f;
            } else {
                b = k_dimBrightness + (t / k_fadeSeconds) * (1.0f - k_dimBrightness);
            }
            m_brightness = b;
            SetBrightness(b);
            if (projectOpen) {
                m_brightnessState = k_dimming;
                t = std::max(k_fadeSeconds - t, 0.0f);
            }
            break;
        }
        case k_manual:
        default: {
            const float b = shared ? shared->roomBrightness : ConfigManager::GetFloatVariable("roomBrightness");
            // A NaN from a peer never reaches the colours.
            if (std::isfinite(b) && b != m_brightness) {
                m_brightness = b;
                SetBrightness(b);
            }
            break;
        }
    }
}

void RoomManager::AddChair(const glm::mat4& transform) {
    if (m_chairNode) {
        m_chairNode->m_localMatrix.push_back(transform);
        m_chairNode->MarkDirty();
    }
    // Recorded even if the chair model did not load, so the seat positions exist without it.
    m_chairTransforms.push_back(transform);
}

void RoomManager::LayOutChairs() {
    // The range test relies on the three furnished modes having consecutive values.
    if (m_tableMode < k_conferenceTable || m_tableMode > k_twoChairs) return;
    // The count may come from a peer: no more chairs than Init prepared instances for.
    const int n = std::clamp(m_chairCount, 0, k_maxChairs);
    // The seats are rebuilt on each call; without clearing, the lists would grow from frame to
    // frame.
    if (m_chairNode) m_chairNode->m_localMatrix.clear();
    m_chairTransforms.clear();
    auto show = [](KZ::SceneNode* node, bool visible) {
        if (node) node->m_visible = visible ? 1 : 0;
    };
    switch (m_tableMode) {
        case k_conferenceTable: {
            show(m_tableNode, true);
            show(m_roundTableNode, false);
            show(m_chairNode, n != 0);
            // An odd chair goes to the side at y = -1: five chairs give 3 there and 2 opposite.
            // Each side fills from x = -2 upwards in steps of 1.
            const int sideA = n / 2 + n % 2;
            const int sideB = n / 2;
            for (int i = 0; i < sideA; ++i) AddChair(ChairAt(-k_halfPi, glm::vec3(static_cast<float>(i) - 2.0f, -1.0f, 0.0f)));
            for (int i = 0; i < sideB; ++i) AddChair(ChairAt(k_halfPi, glm::vec3(static_cast<float>(i) - 2.0f, 1.0f, 0.0f)));
            break;
        }
        case k_roundTable: {
            show(m_roundTableNode, true);
            show(m_tableNode, false);
            show(m_chairNode, n != 0);
            for (int i = 0; i < n; ++i) {
                // Seats lie 30 degrees apart on a circle of radius 1.3, beginning at (0, -1.3).
                // Chair 3 has turned 90 degrees and sits at (1.3, 0).
                const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), static_cast<float>(i) * 0.5235988f, glm::vec3(0, 0, 1));
                const glm::vec3 p = glm::vec3(turn * glm::vec4(0.0f, -1.3f, 0.0f, 1.0f));
                const glm::vec3 d = glm::normalize(-p);
                // Builds a frame whose y axis points at the table centre and whose x axis is
                // perpendicular to it in the floor plane. For chair 0 that is a plain translation,
                // so after the quarter turn below it stands exactly as ChairAt(-k_halfPi) would
                // put it.
                const glm::mat4 facing(glm::vec4(d.y, -d.x, 0.0f, 0.0f), glm::vec4(d.x, d.y, d.z, 0.0f),
                                       glm::vec4(0.0f, 0.0f, 1.0f, 0.0f), glm::vec4(p, 1.0f));
                AddChair(glm::rotate(facing, -k_halfPi, glm::vec3(0.0f, 0.0f, 1.0f)));
            }
            break;
        }
        // This mode has two fixed, facing seats and ignores the chair count.
        case k_twoChairs:
            show(m_tableNode, false);
            show(m_roundTableNode, false);
            show(m_chairNode, true);
            AddChair(ChairAt(-k_halfPi, glm::vec3(0.0f, -1.0f, 0.0f)));
            AddChair(ChairAt(k_halfPi, glm::vec3(0.0f, 1.0f, 0.0f)));
            break;
        default: break;
    }
}

// The pointer leads into the room tree and is good only as long as that node exists. Null means no
// room or no part of that name.
const glm::mat4* RoomManager::GetSceneNodeMatrix(const std::string& name) {
    KZ::SceneNode* node = m_roomNode ? m_roomNode->FindChild(name) : nullptr;
    return node ? &node->GetWorldMatrix() : nullptr;
}

KZ::SceneNode* RoomManager::GetNode() {
    if (!m_roomNode) return nullptr;
    // During key frame capture the local visibility alone decides, ahead of the shared state and
    // the skybox.
    if (m_roomVisibilityState != 0 && m_services.isKeyFrameCapturing && m_services.isKeyFrameCapturing())
        return m_roomNode.get();
    SharedRoomState shared;
    int on, sky;
    if (ReadShared(shared)) {
        on = shared.isRoomOn ? 1 : 0;
        sky = shared.skyboxID;
    } else {
        on = m_roomVisibilityState;
        sky = ConfigManager::GetIntVariable("skyboxID");
    }
    // A skybox of -2 counts like a room switched off. With the floor and screens kept, the tree is
    // still returned, because KeepFloorAndTV has already hidden its other parts.
    if (!m_keepTVandFloor && (on == 0 || sky == -2)) return nullptr;
    return m_roomNode.get();
}

void RoomManager::SetRoomVisibleState(bool visible) {
    const uint8_t state = visible ? 1 : 0;
    if (state == m_roomVisibilityState) return;
    m_roomVisibilityState = state;
    SharedRoomState shared;
    if (ReadShared(shared))
        KeepFloorAndTV(shared.skyboxID / 8 != 0);
    else
        KeepFloorAndTV(m_keepTVandFloor != 0);
}

void RoomManager::KeepFloorAndTV(bool keep) {
    SharedRoomState shared;
    // C++ keeps the sign of the dividend, as the shared record's encoding expects.
    const int sky = ReadShared(shared) ? shared.skyboxID % 8 : ConfigManager::GetIntVariable("skyboxID");
    const bool all = (m_roomVisibilityState != 0 && sky != -2) || !keep;
    if (m_roomNode)
        for (int i = 0; i < m_roomNode->GetChildCount(); ++i) {
            KZ::SceneNode* child = m_roomNode->GetChild(i);
            child->m_visible = (all || IsFloorOrScreenPart(child->m_name)) ? 1 : 0;
        }
    // Must come after the loop, which has just made both versions of the window wall visible; this
    // hides one of them again.
    if (all) HideWindows(sky < 0);
    m_keepTVandFloor = keep ? 1 : 0;
}

void RoomManager::HideWindows(bool hide) {
    if (!m_roomNode) return;
    KZ::SceneNode* windowWall = m_roomNode->FindChild("wall_px002");
    KZ::SceneNode* closedWall = m_roomNode->FindChild("wall_px001");
    // If neither wall is visible, KeepFloorAndTV has hidden them, and switching here would bring
    // one back into an otherwise hidden room.
    if (!windowWall || !closedWall || !(windowWall->m_visible || closedWall->m_visible)) return;
    closedWall->m_visible = hide ? 1 : 0;
    windowWall->m_visible = hide ? 0 : 1;
}

// Tints each proxy in the room tree with a grey of this value. Display screens stay at full white
// so that their text and pictures remain readable in a dimmed room.
void RoomManager::SetBrightness(float brightness) {
    if (!m_roomNode) return;
    std::vector<KZ::SceneNode*> stack{m_roomNode.get()};
    while (!stack.empty()) {
        KZ::SceneNode* node = stack.back();
        stack.pop_back();
        const bool isScreen = std::find(m_displayScreens.begin(), m_displayScreens.end(), node) != m_displayScreens.end();
        const float a = isScreen ? 1.0f : brightness;
        for (KZ::RenderProxy& proxy : node->m_renderProxies) proxy.SetColor(glm::vec4(a, a, a, 1.0f));
        for (int i = 0; i < node->GetChildCount(); ++i) stack.push_back(node->GetChild(i));
    }
}

// Calls with on set add up, so several chairs can be highlighted together. Switching off clears
// them all and ignores the transform.
void RoomManager::SetHighlightedChair(bool on, const glm::mat4& transform) {
    if (on)
        m_highlightedChairs.push_back(transform);
    else
        m_highlightedChairs.clear();
    m_chairsHighlighted = on ? 1 : 0;
}

void RoomManager::SetSelectedChairTransform(const glm::mat4& transform) {
    m_selectedChairTransform = transform;
    m_chairSelected = 1;
}

void RoomManager::MoveTransformToFrontOfChair(ITransformation& transformation) const {
    if (!m_chairSelected) return;
    // Set before the offset and base are read, so the step below starts from the values that
    // belong to the chosen chair.
    transformation.SetChairTransform(m_selectedChairTransform);
    const glm::vec3 offset = transformation.GetOffset();
    const glm::mat4 base = transformation.GetBaseTransform();
    const glm::mat4 inverse = glm::inverse(base);
    // For a base without projection this is its first row in the inverse, negated: the direction
    // against the base's x axis. An identity base gives (-1, 0, 0), and dividing by the length
    // makes the step one unit whatever the scale.
    const glm::vec3 step(inverse[0][3] - inverse[0][0], inverse[1][3] - inverse[1][0], inverse[2][3] - inverse[2][0]);
    const float length = glm::length(step);
    // A singular base gives no direction to step in: the offset stays.
    if (std::isfinite(length) && length > 0.0f) transformation.SetOffset(offset + step / length);
    // The quarter turn uses the base read earlier, so the step is taken along the axis as it was
    // before turning.
    transformation.SetBaseTransform(glm::rotate(base, glm::half_pi<float>(), glm::vec3(0.0f, 0.0f, 1.0f)));
}

void RoomManager::RenderNodes(KZ::Model& renderer) {
    RenderChairs(renderer, m_services.camera ? m_services.camera() : nullptr);
}

void RoomManager::RenderNodes(KZ::Model& renderer, const KZ::Camera& camera) { RenderChairs(renderer, &camera); }

void RoomManager::RenderChairs(KZ::Model& renderer, const KZ::Camera* camera) {
    // The highlight is drawn first, so the ordinary chairs that follow can draw over it.
    if (!m_chairNode || !m_chairNode->m_visible) return;
    if (m_chairsHighlighted && !m_highlightedChairs.empty())
        RenderInstancedNode(m_chairNode, renderer, camera, m_highlightedChairs, true);
    RenderInstancedNode(m_chairNode, renderer, camera, m_chairNode->m_localMatrix, false);
}

// Walks down the tree and multiplies each child's matrix onto all the parent's instances, so the
// transforms passed in must already include the node's own. A missing camera or an empty list
// draws nothing; further down, instances.front() needs at least one entry.
void RoomManager::RenderInstancedNode(KZ::SceneNode* node, KZ::Model& renderer, const KZ::Camera* camera,
                                      const std::vector<glm::mat4>& transforms, bool highlight) {
    if (!node || !camera || transforms.empty()) return;
    if (highlight && !m_highlightShader) return;
    GLint depthFunction = GL_LESS;
    if (highlight) {
        // The depth function is saved because the highlight ignores depth, and the end of this
        // call puts it back.
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_ALWAYS);
    }
    // Never more instances than the chair tree has colours for.
    const int count = std::min<int>(static_cast<int>(transforms.size()), k_maxChairs);
    for (int i = 0; i < node->GetChildCount(); ++i) {
        KZ::SceneNode* child = node->GetChild(i);
        // Init gave the child identical copies of its matrix, so the first one serves for all
        // chairs.
        const glm::mat4 own = child->m_localMatrix.empty() ? glm::mat4(1.0f) : child->m_localMatrix.front();
        std::vector<glm::mat4> instances(static_cast<size_t>(count));
        for (int j = 0; j < count; ++j) instances[static_cast<size_t>(j)] = transforms[static_cast<size_t>(j)] * own;
        // A node without geometry only passes its matrices on. A child with geometry is drawn from
        // its first proxy, and its own children are not visited.
        if (child->m_renderProxies.empty()) {
            RenderInstancedNode(child, renderer, camera, instances, highlight);
            continue;
        }
        KZ::RenderProxy& proxy = child->m_renderProxies.front();
        const std::shared_ptr<KZ::Mesh>& mesh = proxy.GetMesh();
        // The colour upload hands over a bare pointer, so fewer colours than instances would make
        // it read past the end of the list.
        if (!mesh || static_cast<int>(proxy.GetColors().size()) < count) continue;
        // Count, matrices and colours are set before each draw, because the highlight and the
        // ordinary pass use the same mesh with different lists.
        mesh->SetInstanceCount(count);
        mesh->SetMatrixData(glm::value_ptr(instances.front()));
        mesh->UploadMatrices();
        mesh->SetColorData(glm::value_ptr(proxy.GetColors().front()));
        mesh->UploadColors();
        renderer.SetRootNode(child);
        if (!highlight) {
            renderer.Draw(*camera);
            continue;
        }
        m_highlightShader->Use();
        const KZ::ProgramUniforms uniforms(*m_highlightShader);
        uniforms.Float("u_instanced", 2.0f);
        uniforms.Int("u_model_matrix_tbo", 1);
        const char* colour = ConfigManager::GetBoolVariable("useColorBlindMode") ? "Accent" : "GreenTeleport";
        uniforms.Vec4("u_highlightColor", KZ::GUILoader::GetInstance().GetColorVariable(colour));
        uniforms.Float("u_mode", 1.0f);
        renderer.DrawWithShader(*camera, *m_highlightShader, false);
        uniforms.Float("u_mode", 0.0f);
        renderer.DrawWithShader(*camera, *m_highlightShader, true);
    }
    if (highlight) {
        glDepthFunc(static_cast<GLenum>(depthFunction));
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
    }
}
