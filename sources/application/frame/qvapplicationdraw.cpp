// Drawing of one frame: the clear, the views of the back end with one scene pass each, and
// the small passes around them.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/services/menus/corepanelservices.h"
#include "application/services/rooms/coresharedroom.h"
#include "dronecamera/dronecamera.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "meshes/meshset/meshset.h"
#include "geometryrenderer/geometryrenderer.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "panels/teleprompter.h"
#include "narration/narrationplayer.h"
#include "menustates/vrselector.h"
#include "application/frame/monitorlaser.h"
#include "materialmanager/primativemeshrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "volume/octreedriver/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "screensaver/screensaver.h"
#include "application/frame/desktopcamera.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzcamerafreeflightcontroller.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzfbo/kzglutils.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzgui/kzguievents.h"
#include "rendering/kzpostprocess/fxaafilter.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzshader/kzshader.h"
#include "kzframework/kzstatistics.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "rendering/kzvr/nullvr.h"
#include "kzframework/kzvrworldtransform.h"
#include "rendering/kzscene/kzscenenode.h"
#include "application/frame/qvapplication.h"
#include "application/frame/qvapplicationusers.h"
#include "roommanager/roommanager.h"
#include "application/frame/scenecache.h"
#include "application/frame/scenedepthkey.h"
#include "virtualdisplay/menudisplay.h"
#include "toolchain/toolchainmanager.h"

std::string argbInt2rgbaHexStr(const int& colour) {
    const uint32_t argb = static_cast<uint32_t>(colour);
    char text[9];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                  (argb >> 24) & 0xFF);
    return text;
}

int GetBuildNumber() { return -1; }

namespace {

// The open project's volume and the attached one's, each when it exists.
template <class Step>
void ForEachProject(const OpenProjects& projects, Step step) {
    if (VoxelProject* project = BaseProject::ToVoxelProject(projects.GetProject())) step(*project);
    if (VoxelProject* attached = projects.GetAttachedProject()) step(*attached);
}

// The open menu into the depth only, at depth 0 where it shows; the frame's colour writes
// and depth range are back as they were afterwards.
void DrawMenuCover(MenuDisplay& display, const KZ::Camera& camera) {
    glDepthRange(0.0, 0.0);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    display.DrawCover(&camera);
    glDepthRange(0.0, 1.0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace

KZ::VR::IVRBackend* qvApplication::GetVRBackend() const {
    // The VR selector's headset when one is active; otherwise the desktop's own.
    if (const VRSelector* selector = m_objects.vrSelector)
        if (KZ::VR::IVRBackend* headset = selector->GetVR().get()) return headset;
    return m_desktopVR.get();
}

bool qvApplication::IsVRActive() const {
    KZ::VR::IVRBackend* backend = GetVRBackend();
    return backend != nullptr && backend != m_desktopVR.get() && backend->IsReady();
}

void qvApplication::SetScreenViewportSize(const KZ::ScreenBufferSizes& sizes) {
    m_screenViewport = sizes;
    if (DroneCamera* drone = m_objects.droneCamera) drone->SetCaptureSize(sizes);
}

void qvApplication::SetVRViewportSize(const KZ::ScreenBufferSizes& sizes) {
    m_vrViewport = sizes;
    if (MenuStateMachine* menus = m_objects.menuStateMachine) menus->SetScreenBufferSizes(sizes);
}

void qvApplication::EndFrameCollectors() {
    if (!m_core) return;
    if (GeometryRenderer* geometry = m_objects.geometryRenderer) geometry->Clear(false);
    if (PrimativeMeshRenderer* spheres = m_objects.instancedSpheres) spheres->ClearInstances();
    if (DrawingManager* drawings = m_objects.drawings) drawings->ClearRenderLists();
}

glm::mat4 qvApplication::GetViewWorldToClip(int view) const {
    return view >= 0 && view < k_recordedViews ? m_viewWorldToClip[view] : glm::mat4(1.0f);
}

void qvApplication::DrawAll() {
    if (!m_core || !m_hasGlfw) return;
    const SessionObjects& objects = m_objects;

    // 1-4: the window cleared; panels, capture hook and head-up display.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, m_screenViewport.m_framebufferWidth, m_screenViewport.m_framebufferHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    PreDrawGUI();
    if (HUD* hud = objects.hud) hud->Draw();
    // 3: a capture that wants an off-screen frame renders it before the window's views.
    if (CaptureManager* capture = objects.capture) capture->DoOffScreenRender(*this);

    // 5: an iconified desktop window draws nothing more. What this frame's update collected
    // is dropped all the same, or it would pile up for as long as the window stays down.
    const bool vrActive = IsVRActive();
    if (m_iconified && !vrActive) {
        EndFrameCollectors();
        return;
    }

    KZ::VR::IVRBackend* backend = GetVRBackend();
    KZ::Camera* camera = objects.camera;
    KZ::VRWorldTransform* world = objects.worldTransform;
    if (backend && camera && world) {
        // 6-7: the back end's targets follow the window; projects draw their slices.
        backend->SetViewportSize(m_screenViewport);
        ForEachProject(*objects.projects, [](VoxelProject& project) { project.GetOctree().RenderOrthogonalPatches(); });
        // 8: one scene pass per view. The desktop view is drawn at a reduced volume size
        // while it moves; a headset's two eyes differ every frame and are always full size.
        ForEachProject(*objects.projects, [vrActive](VoxelProject& project) { project.GetOctree().SetInteractiveView(!vrActive); });
        for (int view = 0; view < backend->GetViewCount(); ++view) {
            KZ::VR::ViewInfo info;
            backend->BeginView(view, info);
            KZ::ScreenBufferSizes sizes;
            sizes.m_framebufferWidth = sizes.m_windowWidth = info.m_width;
            sizes.m_framebufferHeight = sizes.m_windowHeight = info.m_height;
            SetVRViewportSize(sizes);
            SetFOV(info.m_left, info.m_right, info.m_up, info.m_down);
            const bool msaa = ConfigManager::GetBoolVariable("MSAA");
            backend->RefreshMultisampling();
            glm::mat4 eye = info.m_orientation;
            if (!vrActive) eye = DesktopCamera::ReferenceMatrix(camera->GetDirection());
            world->SetReferenceMatrix(eye);
            world->SetPivot(info.m_position);
            // A headset's eye is where this frame's pose puts it: the update placed the camera at
            // the last frame's, which on the first frame in the headset is still the desktop's
            // (the menus would be placed at the floor).
            if (vrActive) camera->SetPosition(world->GetTransformedPivot());
            const uint32_t depth = backend->GetDepthTexture(view);
            backend->BindViewTarget();
            NonGUIDraw(static_cast<int>(depth), backend->IsMultisampled(), true, false, false, 60.0f);
            if (view < k_recordedViews) m_viewWorldToClip[view] = camera->GetProjectionMatrix() * camera->GetViewMatrix();
            if (m_drawnOverKeptScene)
                m_sceneCache->Present();
            else if (msaa)
                backend->EndViewScaled(view, 16);
            else
                backend->EndView(view);
            // 8.10: the monitor laser aims through this eye's projection.
            if (MonitorLaser* laser = objects.monitorLaser) {
                if (view % 2 == 0)
                    laser->SetLeftProjection(camera->GetProjectionMatrix());
                else
                    laser->SetRightProjection(camera->GetProjectionMatrix());
            }
        }
        ForEachProject(*objects.projects, [](VoxelProject& project) { project.GetOctree().SetInteractiveView(false); });
        // 9: where this user's head is, for the other users.
        if (MultiplayerClient* client = objects.multiplayerClient)
            client->UpdateHeadTransform(glm::translate(glm::mat4(1.0f), world->GetTransformedCenter()) *
                                        world->GetCombinedMatrix());
        // 10: the mirror (the drone camera, when enabled, owns the window).
        const DroneCamera* drone = objects.droneCamera;
        backend->EndFrame(drone && drone->GetIsDroneEnabled() ? KZ::ScreenBufferSizes() : m_screenViewport);
    }
    // 11: a capture of the window's own picture.
    if (CaptureManager* capture = objects.capture) capture->OnScreenRenderDone(*this);
    // 12-14: the frame's collectors emptied; highlighted chairs and slice renderers reset.
    EndFrameCollectors();
    if (RoomManager* room = objects.room) room->SetHighlightedChair(false, glm::mat4(1.0f));
    ForEachProject(*objects.projects, [](VoxelProject& project) { project.ResetDataSliceRenderer(); });

    if (!m_iconified) DrawMonitorOnly();
    glEnable(GL_FRAMEBUFFER_SRGB);
    m_debugGui = 0;
    CheckGLError(true);
    KZ::Shader::s_currentProgram = -1;
}

void qvApplication::NonGUIDraw(int depthTexture, bool multisample, bool, bool offScreen, bool captureView, float fieldOfView) {
    if (!m_core) return;
    const SessionObjects& objects = m_objects;
    KZ::Camera* camera = objects.camera;
    if (!camera) return;

    // 1-2: multisampling; the room's display shows capture progress once capturing exists.
    if (multisample)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);

    // 3: the target.
    glViewport(0, 0, m_vrViewport.m_framebufferWidth, m_vrViewport.m_framebufferHeight);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    // 4: the camera. A thumbnail frames the open project from the side where it is thinnest,
    // for this pass only. Without a headset, capture or counting: upright, the smoothed
    // narration camera reset, the given vertical field of view.
    const CaptureManager* capture = objects.capture;
    const bool thumbnail = capture && capture->GetIsThumbnailCapture();
    VoxelProject* framed = thumbnail ? BaseProject::ToVoxelProject(objects.projects->GetProject()) : nullptr;
    ITransformation* framedPlacement = framed ? framed->GetTransformation() : nullptr;
    const glm::mat4 savedPlacement = framedPlacement ? framedPlacement->GetTransform() : glm::mat4(1.0f);
    const bool savedDirty = framed && framed->GetIsTransformationDirty();
    const glm::vec3 savedDirection = camera->GetDirection();
    if (framedPlacement) {
        const glm::vec3 s = framed->GetStackSize();
        const float thinnest = std::min(s.x, std::min(s.y, s.z));
        const glm::vec3 eye = s.x == thinnest   ? glm::vec3(-1.0f, 0.0f, 1.2f)
                              : s.y == thinnest ? glm::vec3(0.0f, -1.0f, 1.2f)
                                                : glm::vec3(0.0f, -0.001f, 2.2f);
        framed->ResetPositionInRoom();
        camera->SetPosition(eye);
        camera->SetTarget(glm::vec3(0.0f, 0.0f, 1.2f));
    }
    // The live headset view looks along the eye's axes as the world transform places them: the
    // head's own turn and the user's turns (a flick, a seat, a teleport's arrival) alike.
    const ScreenSaver* saver = objects.screenSaver;
    const bool headsetView = IsVRActive() && !captureView && !offScreen && !(saver && saver->GetIsScreenSaverOn());
    if (headsetView && m_flyThrough && !framedPlacement)
        m_flyThrough->SyncCamera();
    else if (!offScreen || captureView || thumbnail)
        camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    m_narrationPosition = glm::vec3(0.0f);
    m_narrationRotation = glm::mat4(1.0f);
    if (m_vrViewport.m_framebufferHeight > 0) {
        camera->SetPerspective(fieldOfView, static_cast<float>(m_vrViewport.m_framebufferWidth) /
                                                static_cast<float>(m_vrViewport.m_framebufferHeight));
        m_pixelsPerRadian = static_cast<float>(m_vrViewport.m_framebufferHeight) * 0.95492965f;
    }
    // 5: the projection from the stored tangents; the view from position and direction.
    camera->UpdateProjection();
    camera->UpdateMatrices();
    // A desktop view whose volumes alone move is drawn over the scene kept from its first
    // frame (qvapplicationscene.cpp).
    const SceneUse sceneUse =
        m_sceneKeeping && !offScreen && !captureView && !thumbnail && !IsVRActive() ? ChooseSceneUse(*camera)
                                                                                   : SceneUse::Draw;
    m_drawnOverKeptScene = sceneUse == SceneUse::Over;
    if (m_drawnOverKeptScene) {
        DrawOverKeptScene(*camera);
        CheckGLError(true);
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // What the scene draws into the depth up to the volumes, part by part: a still volume
    // skips reading that depth again while it is the same.
    KZ::DepthKey& depthKey = m_sceneDepthKey;
    SceneDepth::Begin(depthKey, *camera, multisample, thumbnail);
    if (m_skybox) m_skybox->SetDepthKey(&depthKey);

    // 6: the sky. In a room (or a narration) the shared sky, room switch and floor-and-screen
    // flag; otherwise the configured sky. A change hides or shows the room's window walls and
    // refreshes the configuration menu, once; not while recording.
    RoomManager* room = objects.room;
    int32_t sky = ConfigManager::GetIntVariable("skyboxID");
    if (SharedRoomState shared; ReadSharedRoomState(objects, shared)) {
        bool keep = false;
        SplitSharedSky(shared.skyboxID, sky, keep);
        if (room) {
            room->SetRoomVisibleState(shared.isRoomOn);
            if ((room->GetKeepTVandFloor() != 0) != keep) room->KeepFloorAndTV(keep);
        }
    }
    const MultiplayerClient* client = objects.multiplayerClient;
    const bool recording = client && client->GetState() == MultiplayerClient::Recording;
    if (sky != m_lastSkyboxId && !recording) {
        if (room) room->HideWindows(sky < 0);
        if (KZ::EventManager* events = objects.eventManager) {
            KZ::BasicEvents::GUIAction refresh;
            refresh.action = "button_octreeTab";
            refresh.argument = "refresh";
            refresh.inProgress = false;
            events->SendEvent(refresh, 1);
        }
    }
    m_lastSkyboxId = sky;
    // The green screen clears the view and comes first; a cube sky comes after the opaque room,
    // behind it, and shades only the pixels the room leaves.
    const bool skyClears = KZ::Model::SkyClearsView(sky);
    if (m_skybox && !thumbnail && skyClears) m_skybox->DrawSkybox(*camera, sky);

    // 7: the room.
    if (room && m_skybox && !thumbnail) {
        if (KZ::SceneNode* node = room->GetNode()) m_skybox->SetRootNode(node).Draw(*camera);
    }
    // 8-9: the podium is placed only in VR.
    // 10: the drone camera's model, seen from the user's view (not from its own).
    if (const DroneCamera* drone = objects.droneCamera; drone && m_skybox && drone->GetIsDroneEnabled()) {
        if (KZ::SceneNode* node = drone->GetNode(); node && node->m_visible) m_skybox->SetRootNode(node).Draw(*camera);
    }
    if (m_skybox && !thumbnail && !skyClears) m_skybox->DrawSkybox(*camera, sky);
    // 11: outlines of the highlighted meshes of the open project. 12-14: tools, users.
    if (VoxelProject* open = BaseProject::ToVoxelProject(objects.projects->GetProject()))
        if (const std::shared_ptr<MeshSet> meshes = open->GetMeshSetPtr()) {
            if (meshes->GetFirstHighlightedMesh()) depthKey.MarkUnknown();
            meshes->NonGUIDraw(*camera);
        }
    // Parts whose drawing nothing describes: a scene they draw in is not kept.
    const int describedDraws = KZ::Statistics::GetInstance().GetDrawCalls();
    // 13: the root menu state's own scene drawing, unless a recording hides the interfaces.
    if (MenuStateMachine* menus = objects.menuStateMachine) {
        const NarrationPlayer* narration = objects.narrationPlayer;
        if (!narration || !narration->InterfacesShouldHide()) menus->NonGUIDraw(camera);
    }
    // 12: the controllers with the hands' tools, and the tools in the other users' hands.
    if (ToolchainManager* tools = objects.toolchainManager; tools && !thumbnail && camera) {
        KeyFrameManager* keys = objects.keyFrames;
        const NarrationPlayer* narration = objects.narrationPlayer;
        // A key-frame capture of a playing narration shows no hands.
        if (!(keys && keys->GetIsCapturing() && narration && narration->GetState() == NarrationPlayer::Playing))
            tools->NonGUIDraw(*camera);
    }
    const bool undescribed = KZ::Statistics::GetInstance().GetDrawCalls() != describedDraws;
    // 14: the other users of a shared room, into the geometry drawn next.
    if (!thumbnail) {
        if (Users::MayDraw(objects)) depthKey.MarkUnknown();
        Users::DrawOtherUsers(objects, *camera);
        Users::DrawLocalAvatar(objects, *camera);
    }
    // 15: the shared geometry and the freehand strokes.
    if (GeometryRenderer* geometry = objects.geometryRenderer) {
        geometry->AddToDepthKey(depthKey, glm::mat4(1.0f));
        geometry->NonGUIDraw(*camera);
    }
    if (DrawingManager* drawings = objects.drawings) {
        if (drawings->GetRenderCount() > 0) depthKey.MarkUnknown();
        drawings->NonGUIDraw(*camera);
    }
    // 16: anti-aliasing of the finished view.
    if (!captureView && !offScreen) {
        depthKey.Add(m_fxaa && m_fxaa->IsAnyEnabled());
        DrawPostProcessing(false);
    }
    // 17: the GUI layers of the menus: the flat desktop menu writes no depth. An open menu is
    // then drawn once more into the depth alone, at the nearest depth, where it shows: the
    // volume drawn later stays behind it.
    if (!offScreen) {
        const bool cover = SceneDepth::MenuCovers(objects, captureView);
        SceneDepth::AddMenus(depthKey, objects, cover);
        DrawGUI(!captureView, true);
        if (cover) DrawMenuCover(*objects.menuStateMachine->GetDisplay(), *camera);
    }
    // 18: the table and its chairs (the chairs are instances the key does not see).
    if (room && m_skybox && room->GetTableMode() != 0) {
        depthKey.MarkUnknown();
        if (KZ::SceneNode* table = room->GetTable(); table && table->m_visible)
            m_skybox->SetRootNode(table).Draw(*camera);
        if (KZ::SceneNode* round = room->GetRoundTable(); round && round->m_visible)
            m_skybox->SetRootNode(round).Draw(*camera);
        if (KZ::SceneNode* chair = room->GetChair(); chair && chair->m_visible) room->RenderNodes(*m_skybox);
    }
    // The panels' models (their spheres are queued for the next step).
    if (m_skybox && !thumbnail) DrawPanels(objects, *m_skybox, *camera);
    // 19: instanced primitives, over what is drawn so far.
    if (PrimativeMeshRenderer* spheres = objects.instancedSpheres; spheres && m_skybox) {
        glDisable(GL_DEPTH_TEST);
        spheres->NonGUIDraw(*m_skybox);
        glEnable(GL_DEPTH_TEST);
    }
    // 20: the volumes of the open and the attached project, against this view's depth.
    if (m_skybox) m_skybox->SetDepthKey(nullptr);
    if (sceneUse == SceneUse::DrawAndKeep && depthKey.IsKnown() && !undescribed) KeepScene();
    DrawProjects(depthTexture, multisample, *camera, &depthKey);
    // 21: menus. 22: the framed project and the camera back as they were; the framing is
    // no move of the user's to share.
    if (framedPlacement) {
        framedPlacement->SetWorldTransform(savedPlacement);
        framed->SetIsTransformationDirty(savedDirty);
        if (!IsVRActive()) camera->SetDirection(savedDirection);
    }
    CheckGLError(true);
}

void qvApplication::PreDrawGUI() {
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    // The menus into their views, then the tablet's screen and the teleprompter into their targets.
    if (MenuStateMachine* menus = m_objects.menuStateMachine) menus->PreDrawGUIStates();
    if (Tablet* tablet = m_objects.tablet) tablet->PreDrawGUI();
    if (Teleprompter* teleprompter = m_objects.teleprompter) teleprompter->PreDrawGUI();
    if (HUD* hud = m_objects.hud) hud->PreDrawGUI();
    CheckGLError(true);
}

void qvApplication::DrawGUI(bool drawStates, bool) {
    glEnable(GL_FRAMEBUFFER_SRGB);
    if (MenuStateMachine* menus = m_objects.menuStateMachine; menus && drawStates)
        menus->DrawGUIStates(m_objects.camera);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    CheckGLError(true);
}

void qvApplication::DrawMonitorOnly() {
    glViewport(0, 0, m_screenViewport.m_framebufferWidth, m_screenViewport.m_framebufferHeight);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    text.SetProjectionSize({m_screenViewport.m_framebufferWidth, m_screenViewport.m_framebufferHeight});
    text.SetScreenSize(92, 92);
    if (VRSelector* selector = m_objects.vrSelector) selector->Draw();
    CheckGLError(true);
}

void qvApplication::DrawPostProcessing(bool) {
    if (m_pictureOnly && m_fxaa && !m_postTarget) MakePostProcessingTarget();
    if (!m_fxaa || !m_postTarget) return;
    m_fxaa->Apply();
    if (!m_fxaa->IsAnyEnabled()) return;
    // The view is copied into the post-processing target and filtered back over itself.
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    m_postTarget->BindDraw();
    m_postTarget->Resize(m_vrViewport.m_windowWidth, m_vrViewport.m_windowHeight);
    m_postTarget->BindDraw();
    const int width = m_vrViewport.m_framebufferWidth, height = m_vrViewport.m_framebufferHeight;
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    m_fxaa->SetTextureSize(glm::vec2(static_cast<float>(m_vrViewport.m_windowWidth),
                                     static_cast<float>(m_vrViewport.m_windowHeight)));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    m_postTarget->BindColorTexture(0);
    m_fxaa->Draw();
}

void qvApplication::DrawDebugGUI() {
    glEnable(GL_FRAMEBUFFER_SRGB);
    m_debugGui = 0;
    CheckGLError(true);
}
