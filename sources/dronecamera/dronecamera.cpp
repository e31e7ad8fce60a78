#include "dronecamera/dronecamera.h"

#include <cmath>
#include <filesystem>

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "capture/capturemanager.h"
#include "capture/snapshotcapturereceiver.h"
#include "configsettings/configmanager.h"
#include "dronecamera/droneframe.h"
#include "geometryrenderer/geometryrenderer.h"
#include "imagerender/imagepanel.h"
#include "imagerender/imagerender.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kztexture/kztexture.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

constexpr const char* k_modelPath = "models/DroneCamera/CameraModel.bdae";
constexpr float k_amplitudeScale = 1.0f / 16384.0f;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        if (!Finite(glm::vec3(m[c])) || !std::isfinite(m[c][3])) return false;
    return true;
}

}  // namespace

DroneCamera::DroneCamera(Services services)
    : m_services(std::move(services)), m_mirrorTarget(std::make_unique<KZ::RenderTarget>()) {
    m_position = ConfigManager::GetVec3Variable("lastDronePosition");
    if (!Finite(m_position)) {
        Print(LogWarning, "The stored drone position is not a number; the drone starts at the origin");
        m_position = glm::vec3(0.0f);
    }

    KZ::ModelLoader loader;
    loader.SetMaterialFactory(m_services.materialFactory);
    m_node = loader.Load(std::filesystem::path(k_modelPath), false);
    if (m_node) m_node->UpdateProxyVisibility(true);

    // The mirror: the only panel of its layer, found there again every update.
    auto mirror = std::make_shared<ImagePanel>();
    mirror->SetLayer(k_mirrorLayer);
    mirror->SetTexture(KZ::Texture::Create(), glm::vec2(0.0f));
    mirror->SetInteractive(false);
    if (m_services.images) m_services.images->AddImage(mirror);
}

DroneCamera::~DroneCamera() {
    ConfigManager::SetVec3Variable("lastDronePosition", m_position);
    ConfigManager::SaveConfig();
    if (m_node) m_node->Clear();
    m_node.reset();
}

ImagePanel* DroneCamera::Mirror() const {
    if (!m_services.images) return nullptr;
    return m_services.images->GetFirstImageOfLayer(k_mirrorLayer);
}

bool DroneCamera::IsKeyFrameCapturing() const {
    return m_services.isKeyFrameCapturing && m_services.isKeyFrameCapturing();
}

void DroneCamera::InstallReceiver() {
    m_receiver = std::make_shared<DiscardCaptureReceiver>(
        glm::ivec2(m_captureSize.m_framebufferWidth, m_captureSize.m_framebufferHeight));
    if (m_services.capture) m_services.capture->SetReciever(m_receiver);
    m_enabled = true;
}

void DroneCamera::SetDroneEnabled(bool on) {
    if (m_enabled) {
        if (on) return;
        m_enabled = false;
        // The drone keeps its receiver object; the capture manager lets go of it.
        if (m_services.capture) m_services.capture->SetReciever(nullptr);
        return;
    }
    if (!on || IsKeyFrameCapturing()) return;
    InstallReceiver();
}

void DroneCamera::SetFocusPoint(const glm::vec3& focus) {
    if (!Finite(focus)) {
        QVWARN("Drone focus point refused: not finite");
        return;
    }
    m_focus = focus;
}

void DroneCamera::SetFocusMode(int mode) {
    m_focusMode = mode;
    if (mode == 1) {
        glm::vec3 centre;
        if (m_services.projectCentre && m_services.projectCentre(centre) && Finite(centre)) m_focus = centre;
        return;
    }
    if (m_services.worldTransform) {
        const glm::vec3 pivot = m_services.worldTransform->GetTransformedPivot();
        if (Finite(pivot)) m_focus = pivot;
    }
}

glm::mat4 DroneCamera::GetTransform() const { return MakeDroneFrame(m_position, m_focus, m_lastLeft).Matrix(m_position); }

void DroneCamera::SetCaptureSize(const KZ::ScreenBufferSizes& size) {
    m_captureSize = size;
    m_captureSizeChanged = true;
}

void DroneCamera::SetDronePosition(const glm::vec3& position) {
    if (!Finite(position)) {
        QVWARN("Drone position refused: not finite");
        return;
    }
    glm::vec3 teleprompter;
    if (m_services.getTeleprompterPosition && m_services.setTeleprompterPosition &&
        m_services.getTeleprompterPosition(teleprompter) && Finite(teleprompter)) {
        // The teleprompter turns with the drone's view about the drone: its offset from
        // the drone, seen in the old frame, is the same offset seen in the new one.
        const glm::mat3 before = MakeDroneFrame(m_position, m_focus, m_lastLeft).Rotation();
        const DroneFrame after = MakeDroneFrame(position, m_focus, m_lastLeft);
        const glm::vec3 offset = after.Rotation() * (glm::transpose(before) * (teleprompter - m_position));
        // Rotations keep the length, so this is the offset's length along its new direction
        // (and a teleprompter on the drone stays on it instead of becoming NaN).
        m_services.setTeleprompterPosition(position + offset);
    }
    m_position = position;
}

void DroneCamera::Update() {
    ImagePanel* mirror = Mirror();
    // 1-3: the model and the mirror show what the previous update left.
    if (m_node) m_node->m_visible = (m_enabled && !m_tooClose) ? 1 : 0;
    if (mirror) mirror->SetVisible(m_enabled && !IsKeyFrameCapturing());
    m_shouldDrawAvatarMesh = false;

    // 4: a pending switch-on takes the whole update.
    if (m_shouldEnable) {
        if (!m_enabled && !IsKeyFrameCapturing()) InstallReceiver();
        m_shouldEnable = false;
        return;
    }
    if (!m_enabled) return;

    // 6: the volume renderer sees the drone as the head.
    if (m_services.setFakeHeadPosition) m_services.setFakeHeadPosition(m_position);

    // 7: the window's size reaches the receiver; a window without a size gets the default.
    if (m_captureSizeChanged) {
        if (m_captureSize.m_framebufferWidth == 0 || m_captureSize.m_framebufferHeight == 0) {
            m_captureSize = KZ::ScreenBufferSizes{k_defaultCaptureWidth, k_defaultCaptureHeight,
                                                  k_defaultCaptureWidth, k_defaultCaptureHeight};
        }
        if (m_receiver) m_receiver->SetSize(glm::ivec2(m_captureSize.m_framebufferWidth, m_captureSize.m_framebufferHeight));
        m_captureSizeChanged = false;
    }

    // 8: the narration and session state of this frame.
    const int narration = m_services.narrationState ? m_services.narrationState() : 0;
    const bool playing = narration == 2;
    const bool recording = narration == 1;
    const int multiplayer = m_services.multiplayerState ? m_services.multiplayerState() : 0;
    const bool followRecordedHead = playing && multiplayer != 2;
    // The shared head comes from peers or a narration file: unusable values are ignored.
    glm::vec3 remoteHead(0.0f);
    bool remoteHeadUsable = false;
    if (m_services.firstSlotHead) {
        remoteHead = glm::vec3(m_services.firstSlotHead()[3]);
        remoteHeadUsable = Finite(remoteHead);
    }
    bool userUsable = false;
    glm::vec3 user(0.0f);
    if (followRecordedHead) {
        user = remoteHead;
        userUsable = remoteHeadUsable;
    } else if (m_services.worldTransform) {
        user = m_services.worldTransform->GetTransformedCenter();
        userUsable = Finite(user);
    }

    // 9: where the drone looks.
    if (m_focusMode == 1) {
        glm::vec3 centre;
        if (m_services.projectCentre && m_services.projectCentre(centre) && Finite(centre)) m_focus = centre;
    } else if (userUsable) {
        m_focus = user;
    }

    // 10: while a narration records the drone stays where the recording began.
    if (recording) {
        m_position = m_savedPosition;
    } else {
        m_savedFocus = m_focus;
        m_savedPosition = m_position;
    }

    // 11-12: the drone's frame drives the main camera and the model.
    const DroneFrame frame = MakeDroneFrame(m_position, m_focus, m_lastLeft);
    m_lastLeft = frame.left;
    const bool capturing = IsKeyFrameCapturing();
    if (KZ::Camera* camera = m_services.camera) {
        if (followRecordedHead || (!capturing && !recording)) {
            camera->SetPosition(m_position);
            camera->SetDirection(frame.forward);
            if (m_node) {
                m_node->MarkDirty();
                if (m_node->m_localMatrix.empty()) m_node->m_localMatrix.emplace_back(1.0f);
                m_node->m_localMatrix[0] = frame.Matrix(m_position);
            }
        } else {
            camera->SetPosition(m_savedPosition);
            camera->SetDirection(MakeDroneFrame(m_savedPosition, m_savedFocus, m_lastLeft).forward);
        }
    }

    // 13: a user right in front of the lens hides the mirror now and the model next frame.
    m_tooClose = userUsable && glm::length(user - m_position) < k_tooCloseDistance;

    // 14: the local user's face, so that the user is seen in the drone's picture.
    DrawLocalFace(multiplayer, playing, recording);

    // 15-17: the mirror shows the last capture behind the camera.
    if (!mirror) return;
    mirror->SetVisible(!m_tooClose);
    UploadLastCapture(*mirror);
    const glm::vec3 height = mirror->GetHeightVector();
    const glm::vec3 position = m_position + (0.01f - height.z) * frame.up - 0.075f * frame.forward;
    if (!recording) {
        mirror->SetPosition(position);
        mirror->SetTransform(glm::mat4(glm::vec4(frame.left, 0.0f), glm::vec4(frame.forward, 0.0f),
                                       glm::vec4(frame.up, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)));
    }
}

void DroneCamera::DrawLocalFace(int multiplayer, bool playing, bool recording) {
    KZ::VRWorldTransform* world = m_services.worldTransform;
    if (!world) return;
    const bool capturing = IsKeyFrameCapturing();
    const bool playbackCapture = playing && capturing;

    glm::mat4 head = world->GetCombinedMatrix();
    head[3] = glm::vec4(world->GetTransformedCenter(), head[3][3]);

    glm::ivec3 colour;
    if (multiplayer == 2 || playbackCapture || recording) {
        const int argb = ConfigManager::GetIntVariable("avatarColorARGB");
        colour = glm::ivec3((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    } else {
        const glm::vec4 accent = KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid");
        colour = glm::ivec3(static_cast<int>(accent.r * 255.0f), static_cast<int>(accent.g * 255.0f),
                            static_cast<int>(accent.b * 255.0f));
    }

    float level = 0.0f;
    if ((!playing || capturing) && m_services.userAmplitude) level = m_services.userAmplitude(0) * k_amplitudeScale;
    if ((multiplayer == 2 || multiplayer == 4) && m_services.captureAmplitude)
        level = m_services.captureAmplitude() * k_amplitudeScale;
    const int emotion = ConfigManager::GetIntVariable("avatarEmotion");
    if (playbackCapture && m_services.firstSlotHead) head = m_services.firstSlotHead();

    if (m_services.hasUserAvatar && m_services.hasUserAvatar()) {
        m_shouldDrawAvatarMesh = true;
        m_avatarMouthOpen = level;
        m_avatarHead = head;
    } else if (m_services.geometry && Finite(head)) {
        m_services.geometry->DrawAvatarFace(colour, head, level, true, emotion);
    }
}

bool DroneCamera::UploadLastCapture(ImagePanel& mirror) {
    if (!m_services.capture) return false;
    Raster frame = m_services.capture->GetLastRaster();
    if (!frame.Valid()) return false;
    const glm::ivec3 size = frame.GetSize();
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (size.x < 1 || size.y < 1 || size.x > maxSide || size.y > maxSide) {
        QVWARN("Capture of %d x %d not shown on the drone's mirror", size.x, size.y);
        return false;
    }
    GLenum internalFormat = GL_SRGB8;
    GLenum format = GL_RGB;
    switch (frame.GetDataType()) {
        case Raster::R8:
            // Grey: the one channel in all three.
            frame = Raster::Combine(frame, frame, frame);
            break;
        case Raster::RGBA8:
            internalFormat = GL_SRGB8_ALPHA8;
            format = GL_RGBA;
            break;
        default:
            break;
    }
    // Texels of three bytes are read from the raster's rows: a type with other voxels would
    // be read past its rows (or misread), so it is not shown.
    const size_t texelBytes = format == GL_RGBA ? 4 : 3;
    if (!frame.Valid() || frame.GetBytesPerVoxel() != texelBytes) {
        QVWARN("Capture of data type %d not shown on the drone's mirror", static_cast<int>(frame.GetDataType()));
        return false;
    }

    m_mirrorTarget->Resize(size.x, size.y);
    const KZ::TexturePtr texture = m_mirrorTarget->GetColorTexture();
    if (!texture) return false;
    texture->Bind(0);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Raster rows are padded to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), size.x, size.y, 0, format, GL_UNSIGNED_BYTE,
                 frame.GetBuffer().get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    texture->Unbind();
    texture->SetSize(size.x, size.y);
    mirror.SetTexture(texture, glm::vec2(size.x, size.y));
    mirror.SetScale(ConfigManager::GetFloatVariable("mirrorSize"));
    return true;
}
