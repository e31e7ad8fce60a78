// Pictures of the scene for the host: one view rendered off-screen into a raster, a stereo
// panorama out of twelve such views, the bound texture read back, and the room as six
// cube-map TGA files.
#include <epoxy/gl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "dronecamera/dronecamera.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "voxels/raster.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kztexture/kzpackstate.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzshader/kzshader.h"
#include "kzframework/kzvrworldtransform.h"
#include "application/frame/panoramamap.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/qvapplication.h"
#include "roommanager/roommanager.h"

namespace {

// The open project's volume renderer switched out of foveation for one render and back.
class FoveationPause {
public:
    // A null project leaves m_renderer empty and m_wasOn false, so the whole object does nothing
    // and callers need no check of their own. A renderer that was not foveated beforehand is left
    // alone, and Restore will not switch foveation on for it.
    explicit FoveationPause(VoxelProject* project) {
        if (!project) return;
        // The shared pointer is kept as a member, so the renderer stays alive until the pause ends
        // even if the project lets go of it during the render.
        m_renderer = project->GetDVR().lock();
        m_wasOn = m_renderer && m_renderer->IsFoveated();
        if (m_wasOn) m_renderer->SetFoveated(false);
    }
    void Restore() {
        if (m_wasOn) m_renderer->SetFoveated(true);
        // Clearing the flag makes a second call do nothing, so an explicit Restore and the
        // destructor can both run.
        m_wasOn = false;
    }
    ~FoveationPause() { Restore(); }

private:
    std::shared_ptr<DenseVoxelRenderer> m_renderer;
    bool m_wasOn = false;
};

void SetHeadClipping(VoxelProject* project, VoxelProject* attached, bool on) {
    if (project) project->GetOctreeDriver().SetUseHeadClipping(on);
    if (attached) attached->GetOctreeDriver().SetUseHeadClipping(on);
}

// One camera orientation of the cube map and the file its picture goes to. The name is relative,
// so it lands in the working folder.
struct CubeFace {
    const char* file;
    glm::vec3 up;
    glm::vec3 direction;
};
// The two y faces need an up vector along z: the (0, 1, 0) of the other four would be parallel to
// their viewing direction and leave the picture's roll undefined.
constexpr CubeFace k_cubeFaces[6] = {
    {"xp.tga", {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},  {"xn.tga", {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
    {"yp.tga", {0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}}, {"yn.tga", {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},
    {"zp.tga", {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},  {"zn.tga", {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
};

// An uncompressed 24-bit TGA of bottom-up RGB rows (the origin bottom left, as the header's
// zero descriptor says), written under a temporary name and renamed into place.
bool WriteTGA(const std::string& path, const unsigned char* rgb, int width, int height, std::string& error) {
    // Until the final rename an earlier file under path stays untouched, so a write that fails
    // halfway does not cost the previous picture.
    const std::string temporary = path + ".writing";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    unsigned char header[18] = {};
    header[2] = 2;
    // Sizes are stored low byte first in two bytes each: a width of 1000 (0x03E8) gives 0xE8, then
    // 0x03. Neither side may exceed 65535.
    header[12] = static_cast<unsigned char>(width & 0xFF);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height & 0xFF);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = 24;
    // TGA keeps its pixels as blue, green, red, so the first and third byte of each pixel change
    // places. The source is read as width * height * 3 bytes without padding between rows; the
    // caller has to supply it packed that way.
    std::vector<unsigned char> bgr(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
    }
    // The flush belongs to the test because fwrite may only have filled the buffer: a full disk
    // can show up as late as here.
    bool written = std::fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
                   std::fwrite(bgr.data(), 1, bgr.size(), file) == bgr.size() && std::fflush(file) == 0;
    // fclose stands first in the condition so that the file is closed even when writing has
    // already failed. Its own result counts too, and the rename below needs the file closed on
    // some platforms.
    written = std::fclose(file) == 0 && written;
    std::error_code failed;
    if (written) std::filesystem::rename(temporary, path, failed);
    if (!written || failed) {
        error = "cannot write " + path + (failed ? ": " + failed.message() : std::string());
        // The message is put together before this call, because remove reuses the error code and
        // would overwrite the rename's reason.
        std::filesystem::remove(temporary, failed);
        return false;
    }
    return true;
}

}  // namespace

// Renders the scene into m_captureTarget, directly or through a multisampled target, and reads the
// colour back with GrabScreen. Failure gives an empty raster. The camera's perspective,
// m_pixelsPerRadian and the VR viewport size keep this render's values afterwards, so a caller
// that needs others sets them again.
Raster qvApplication::OffScreenRender(glm::ivec2 size, bool withAlpha, float fieldOfView) {
    // A picture-only application gets its target at the first valid request; later calls find it
    // and only resize it. If it could not be made, the next check ends the call.
    if (m_pictureOnly && m_core && m_hasGlfw && !m_captureTarget && size.x > 0 && size.y > 0) MakeCaptureTarget(size);
    if (!m_core || !m_captureTarget || size.x < 1 || size.y < 1) {
        Print(LogError, "An off-screen render of %d x %d needs a running application with a window", size.x, size.y);
        return Raster();
    }
    const SessionObjects& objects = m_objects;
    KZ::Camera* camera = objects.camera;
    if (!camera) return Raster();

    // 1-3: neither project renders foveated; the drone camera's view is not clipped at the head.
    VoxelProject* project = BaseProject::ToVoxelProject(objects.projects->GetProject());
    VoxelProject* attached = objects.projects->GetAttachedProject();
    FoveationPause projectFoveation(project);
    FoveationPause attachedFoveation(attached);
    const DroneCamera* droneCamera = objects.droneCamera;
    const bool drone = droneCamera && droneCamera->GetIsDroneEnabled();
    // Switched back after the drone's pass under the same two conditions; both places have to
    // change together.
    if (drone && project) SetHeadClipping(project, attached, false);

    // 4-5: the target.
    const bool msaa = ConfigManager::GetBoolVariable("useMSAA");
    // The capture target is resized even when the scene goes to the multisampled one, since it
    // receives the resolve and GrabScreen compares its texture with size.
    m_captureTarget->Resize(size.x, size.y);
    m_captureTarget->Bind();
    // The drone's view is drawn straight into the capture target, whatever useMSAA says.
    const bool multisampled = !drone && msaa;
    if (multisampled) {
        m_captureTarget->Unbind();
        // Made at the first multisampled render and kept for later ones, which only resize it.
        if (!m_sceneTarget) {
            m_sceneTarget = std::make_unique<KZ::RenderTarget>();
            m_sceneTarget->InitMultisampled(size.x, size.y, true, false, true, true);
        }
        m_sceneTarget->ResizeMultisampled(size.x, size.y);
        m_sceneTarget->Bind();
    }

    // 6-8: the camera, the view's size and whether the view is a capture.
    camera->SetPerspective(fieldOfView, static_cast<float>(size.x) / static_cast<float>(size.y));
    m_pixelsPerRadian = static_cast<float>(size.y) * 0.95492965f;
    KZ::ScreenBufferSizes sizes;
    // Window and framebuffer get the same size: off-screen there is no display scaling between the
    // two.
    sizes.m_framebufferWidth = sizes.m_windowWidth = size.x;
    sizes.m_framebufferHeight = sizes.m_windowHeight = size.y;
    SetVRViewportSize(sizes);
    KeyFrameManager* keyFrames = objects.keyFrames;
    const bool captureView = drone || (keyFrames && keyFrames->GetIsCapturing());

    // 9: the scene pass.
    auto depthName = [](KZ::RenderTarget& target) {
        // A target without a depth texture yields 0, OpenGL's name for no texture.
        const KZ::TexturePtr depth = target.GetDepthTexture();
        return depth ? static_cast<int>(depth->GetName()) : 0;
    };
    if (drone) {
        NonGUIDraw(depthName(*m_captureTarget), false, true, true, captureView, fieldOfView);
        // The drone's view is also what the window shows.
        const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, m_screenViewport.m_framebufferWidth, m_screenViewport.m_framebufferHeight, 0, 0,
                          m_screenViewport.m_framebufferWidth, m_screenViewport.m_framebufferHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
        if (project) SetHeadClipping(project, attached, true);
    } else if (multisampled) {
        NonGUIDraw(depthName(*m_sceneTarget), true, true, true, captureView, fieldOfView);
        // The resolve covers the render itself: a rectangle taken from the window's size would
        // copy nothing while the window has no size.
        m_captureTarget->BindDraw();
        // Only colour is resolved, so after this branch the capture target's depth does not hold
        // the scene. The two rectangles are equal because a multisampled blit cannot scale.
        glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        NonGUIDraw(depthName(*m_captureTarget), false, true, true, captureView, fieldOfView);
    }

    // 10-11: the colour read back.
    m_captureTarget->Unbind();
    // GrabScreen takes whatever 2D texture is bound, so this binding has to stand until it
    // returns.
    m_captureTarget->BindColorTexture(0);
    attachedFoveation.Restore();
    Raster result = GrabScreen(size, withAlpha);
    projectFoveation.Restore();
    glBindTexture(GL_TEXTURE_2D, 0);
    KZ::Shader::s_currentProgram = -1;
    return result;
}

// Reads level 0 of the 2D texture bound on the active texture unit and leaves the binding as it
// was. No bound texture, another size or a raster that cannot be made gives an empty result.
// OpenGL delivers the bottom row first.
Raster qvApplication::GrabScreen(glm::ivec2 size, bool withAlpha) {
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    if (texture == 0) {
        Print(LogError, "Screen grab refused: no texture is bound");
        return Raster();
    }
    // glGetTexImage writes the whole level: a raster of another size would be overrun or
    // left half-written.
    int width = 0, height = 0;
    KZ::BoundTexture2DSize(width, height);
    if (width != size.x || height != size.y) {
        Print(LogError, "Screen grab of %d x %d refused: the bound texture is %d x %d", size.x, size.y, width, height);
        return Raster();
    }
    // The raster's format has to agree with the one given to glGetTexImage: 100 x 50 pixels take
    // 15000 bytes as RGB and 20000 as RGBA.
    Raster raster = Raster::ConstructEmpty(withAlpha ? Raster::RGBA8 : Raster::RGB8, glm::ivec3(size.x, size.y, 1));
    if (!raster.Valid()) return Raster();
    KZ::PackState pack;
    glGetTexImage(GL_TEXTURE_2D, 0, withAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, raster.GetBuffer().get());
    return raster;
}

// Reads the window's back buffer, so it belongs after the drawing and before the buffer swap,
// which leaves that buffer's content undefined. The size should lie within the window, as pixels
// read from outside it are undefined.
Raster qvApplication::GrabOnScreenFrame(glm::ivec2 size, bool withAlpha) {
    if (!m_hasGlfw || size.x < 1 || size.y < 1) return Raster();
    Raster raster = Raster::ConstructEmpty(withAlpha ? Raster::RGBA8 : Raster::RGB8, glm::ivec3(size.x, size.y, 1));
    if (!raster.Valid()) return Raster();
    KZ::PackState pack;
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Must follow the binding of framebuffer 0: GL_BACK is not a valid read buffer for a
    // framebuffer object.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size.x, size.y, withAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, raster.GetBuffer().get());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return raster;
}

// Renders six square views per eye with OffScreenRender, lets the panorama map sample them into
// one picture per eye and stacks the two in a square. Only size.x counts; the height follows from
// the layout.
Raster qvApplication::OffScreenRenderStereoVR(glm::ivec2 size, bool) {
    const SessionObjects& objects = m_objects;
    if (!m_core || !objects.camera || !objects.worldTransform) return Raster();
    KZ::Camera& camera = *objects.camera;

    // 1-2: the layout and its map, kept while the size stays.
    const bool phone = ConfigManager::GetStringVariable("videoCaptureMode") == "Stereo for Phone";
    // A width of 4096 gives faces of 2048 for the phone layout and 1024 otherwise, and both end in
    // a 4096 square. The division rounds down: 4098 in the four-face layout also gives 1024, and
    // so a result 4096 wide.
    const int faceSize = size.x / (phone ? 2 : 4);
    if (faceSize < 1) {
        Print(LogError, "A stereo panorama %d pixels wide is too small", size.x);
        return Raster();
    }
    if (!m_panoramaMap || m_panoramaMap->GetFaceSize() != faceSize || m_panoramaPhone != phone) {
        // The old map is released first, so that two of them are never in memory together.
        m_panoramaMap.reset();
        m_panoramaMap = std::make_unique<PanoramaMap>(faceSize, phone);
        m_panoramaPhone = phone;
    }
    const PanoramaMap& map = *m_panoramaMap;
    if (map.IsEmpty()) return Raster();
    const int rowStep = phone ? 2 : 1;

    // 3-6: the viewer and the horizontal frame.
    VoxelProject* project = BaseProject::ToVoxelProject(objects.projects->GetProject());
    VoxelProject* attached = objects.projects->GetAttachedProject();
    // Position and direction are read once before the loop, which moves and turns the camera for
    // each face.
    const glm::vec3 position = camera.GetPosition();
    const float rotation = objects.worldTransform->GetRotation();
    const glm::vec3 direction = camera.GetDirection();
    // The narrator's view replaces these while a narration plays into a capture, once both exist.
    const glm::vec3 tilt(-std::sin(rotation) * 0.00001f, std::cos(rotation) * 0.00001f, 1.0f);
    glm::vec2 forward(direction.x, direction.y);
    // Looking straight up or down leaves no horizontal direction: the world's facing stands in.
    forward = glm::length(forward) > 1e-6f ? glm::normalize(forward) : glm::vec2(-std::sin(rotation), std::cos(rotation));
    // Forward turned a quarter clockwise seen from above: (0, 1) gives (1, 0). Its unit length
    // makes the eye offset below a true distance.
    const glm::vec2 right = glm::normalize(glm::vec2(forward.y, -forward.x));
    const glm::vec3 n(forward, 0.0f), r(right, 0.0f);

    std::array<Raster, 6> faces;
    Raster eyes[2];
    for (int eye = 0; eye < 2; ++eye) {
        // The eyes stand 0.032 apart, half to each side of the camera's position.
        const float offset = eye == 0 ? 0.016f : -0.016f;
        const glm::vec3 q = position + offset * r;
        camera.SetPosition(q);
        if (project) project->GetOctreeDriver().SetFakeHeadPosition(q);
        if (attached) attached->GetOctreeDriver().SetFakeHeadPosition(q);
        // Down, left, ahead, right, behind and up, in the order in which the map receives the
        // faces; reordering them would mix up the panorama. The tiny tilt keeps the down and up
        // views from being exactly vertical, where the facing would be undefined.
        const glm::vec3 targets[6] = {q + glm::vec3(tilt.x, tilt.y, -1.0f), q - r, q + n, q + r, q - n, q + tilt};
        for (int face = 0; face < 6; ++face) {
            camera.SetTarget(targets[face]);
            // A square view of 90 degrees is a sixth of the full surround, so neighbouring faces
            // meet at their edges without gap or overlap.
            faces[size_t(face)] = OffScreenRender(glm::ivec2(faceSize, faceSize), false, 90.0f);
        }
        eyes[eye] = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(map.GetWidth(), map.GetHeight() / rowStep, 1));
        if (!map.Sample(faces, eyes[eye], rowStep)) {
            Print(LogError, "The stereo panorama's faces could not be rendered");
            // The same fixed pose as at the normal end, so a failed panorama does not leave the
            // camera at an eye position; keep the two places alike.
            camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
            camera.SetPosition(glm::vec3(0.0f, 1.0f, 2.0f));
            return Raster();
        }
    }

    // 8-9: the camera back at its start; eye 0 (offset to the right) below eye 1.
    camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetPosition(glm::vec3(0.0f, 1.0f, 2.0f));
    // With faces of 1024 the phone square is 2048 wide and its second eye starts at row 1024; the
    // other layout is 4096 wide with the second eye at row 2048.
    const int side = phone ? 2 * faceSize : 4 * faceSize;
    Raster result = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(side, side, 1));
    result.Place(eyes[0], glm::ivec3(0));
    result.Place(eyes[1], glm::ivec3(0, phone ? faceSize : 2 * faceSize, 0));
    return result;
}

// Draws the room from one fixed point in six directions and writes each view as a file. It returns
// true only when all six are written; the first failure ends the loop, and files finished before
// it stay. The camera is left at the last face's settings.
bool qvApplication::GenerateCubeMap() {
    if (!m_core || !m_skybox || !m_objects.camera) {
        Print(LogError, "The cube map needs a running application with a window");
        return false;
    }
    constexpr int k_side = k_cubeMapFaceSize;
    KZ::Camera& camera = *m_objects.camera;
    RoomManager* room = m_objects.room;
    KZ::SceneNode* node = room ? room->GetNode() : nullptr;

    KZ::RenderTarget target;
    if (target.Init(k_side, k_side, false, false, false, true) != 0) {
        Print(LogError, "The cube map's render target could not be made");
        target.Unbind();
        return false;
    }
    glViewport(0, 0, k_side, k_side);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    camera.SetPosition(glm::vec3(0.0f, 0.0f, 1.5f));
    // One buffer serves all six faces, as each is written out before the next is read.
    std::vector<unsigned char> rgb(size_t(k_side) * k_side * 3);
    // The files go into the working folder, named relative to it (it may be gone: then the
    // opening fails like any other).
    std::error_code noFolder;
    // This overload reports a missing folder through the error code instead of throwing. The path
    // serves only the log message; the files are opened by their relative names.
    const std::string folder = std::filesystem::current_path(noFolder).string();
    bool written = true;
    for (const CubeFace& face : k_cubeFaces) {
        camera.SetUp(face.up);
        camera.SetPerspective(90.0f, 1.0f);
        camera.SetDirection(face.direction);
        // Up vector, perspective and direction are all set before the projection and matrices are
        // updated, and the update comes before Draw, so that no face is drawn with the previous
        // one's view.
        camera.UpdateProjection();
        camera.UpdateMatrices();
        target.Bind();
        // Each face starts from black: what one face leaves uncovered must not show the last.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        m_skybox->Clear();
        // Without a room the face stays as cleared, and a black picture is still written.
        if (node) m_skybox->SetRootNode(node).Draw(camera);
        target.Unbind();
        target.BindColorTexture(0);
        {
            KZ::PackState pack;
            // WriteTGA expects rows without padding. With an alignment of 4, a row of 5 RGB pixels
            // would take 16 bytes instead of 15 and shift the rows after it.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        std::string error;
        if (!WriteTGA(face.file, rgb.data(), k_side, k_side, error)) {
            Print(LogError, "The cube map was not written into the working folder %s: %s",
                  noFolder ? "(it no longer exists)" : folder.c_str(), error.c_str());
            written = false;
            break;
        }
    }
    KZ::Shader::s_currentProgram = -1;
    return written;
}
