#pragma once
// One project's view onto a remote DVID volume: planes are fetched on a worker thread,
// uploaded as a one-channel texture on the frame thread and drawn as a textured plane in
// the project's voxel coordinates.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "projectfileio/dbaccessor.h"
#include "taskmanager/task.h"

namespace KZ {
class Camera;
class Mesh;
class Shader;
class Texture;
}  // namespace KZ
namespace Platform {
class DVIDImageService;
}
class TaskManager;

// One plane, in the project's voxel coordinates (those of the DVID volume).
struct DVIDSliceParams {
    glm::vec3 centre{0.0f};
    glm::vec3 normal{0.0f};  // MoveSlice steps along it
    int width = 0;           // pixels
    int height = 0;
    glm::vec3 xStep{0.0f};  // from one pixel to the next along a row
    glm::vec3 yStep{0.0f};  // from one row to the next
};

class DVIDGrabber {
public:
    // The world matrix of the owning project's transformation, asked at every draw.
    using WorldMatrixSource = std::function<glm::mat4()>;

    // Needs a current OpenGL context (shader, texture). Without a source the plane is drawn
    // in world coordinates.
    static std::shared_ptr<DVIDGrabber> Create(WorldMatrixSource worldMatrix = {});
    ~DVIDGrabber();
    DVIDGrabber(const DVIDGrabber&) = delete;
    DVIDGrabber& operator=(const DVIDGrabber&) = delete;

    // Keeps the accessor and connects to the DVID source the project's metadata names.
    void OpenProjectFile(ProjectIO::DBAccessor accessor);
    // Frame thread: runs the completions of finished fetches.
    void Update(float dt);
    // Draws the plane placed by the owning project's world matrix.
    void Render(KZ::Camera* camera);
    void Render(KZ::Camera* camera, const glm::mat4& world);

    // A new image; a request still waiting is replaced. Ignored without a DVID source or
    // with a width of 0; refused (logged) with a negative size or a side above k_maxSliceSide.
    void RequestSlice(const DVIDSliceParams& params);
    void SetSlice(const DVIDSliceParams& params) { RequestSlice(params); }
    // The last slice asked for moved by steps x normal (the image shown may still be older).
    void MoveSlice(int steps);

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsConfigured() const { return m_configured; }
    bool HasSource() const { return m_configured; }
    bool IsSliceVisible() const { return m_visible; }
    void SetSliceVisible(bool visible) { m_visible = visible; }
    // Which way the hand moves the shown slice: by the touch-pad dial when set, by the
    // controller's motion when clear. Kept here for both hands' tools; the grabber ignores it.
    bool IsDialMode() const { return m_dialMode; }
    void SetDialMode(bool dial) { m_dialMode = dial; }
    // The normal of the last slice asked for.
    glm::vec3 GetNormal() const { return m_requested.normal; }
    glm::vec3 GetSliceNormal() const { return GetNormal(); }
    const DVIDSliceParams& GetRequestedSlice() const { return m_requested; }
    const DVIDSliceParams& GetSlice() const { return m_slice; }

    // The quad's corners as uploaded (none before the first image).
    const std::vector<glm::vec3>& GetQuadCorners() const { return m_corners; }
    const std::shared_ptr<KZ::Texture>& GetTexture() const { return m_texture; }
    // "u_textureTransform" of the current slice.
    glm::vec4 GetTextureTransform() const;
    // Fetches that failed since creation (their images were never shown).
    int GetFailedFetchCount() const { return m_failedFetches; }

    // How long one fetch may take before it counts as failed.
    static constexpr std::chrono::seconds k_fetchTimeout{20};
    // The largest side of a slice: its image is allocated before the fetch.
    static constexpr int k_maxSliceSide = 4096;

private:
    explicit DVIDGrabber(WorldMatrixSource worldMatrix);
    // One fetch. It holds the image service, not the grabber: the grabber owns its task queue,
    // so a queued fetch that held it would keep it (and its GL objects) alive for ever once its
    // owner let go. A completion whose grabber has gone does nothing.
    class FetchTask : public Task {
    public:
        FetchTask(std::weak_ptr<DVIDGrabber> grabber, std::shared_ptr<Platform::DVIDImageService> service,
                  const DVIDSliceParams& params);
        void Run() override;

    private:
        std::weak_ptr<DVIDGrabber> m_grabber;
        std::shared_ptr<Platform::DVIDImageService> m_service;
        DVIDSliceParams m_params;
    };
    void Install(const DVIDSliceParams& params, const std::vector<uint8_t>& image);
    void RebuildQuad();

    WorldMatrixSource m_worldMatrix;
    std::unique_ptr<KZ::Mesh> m_quad;
    KZ::Shader* m_shader = nullptr;
    std::shared_ptr<KZ::Texture> m_texture;
    DVIDSliceParams m_slice;
    DVIDSliceParams m_requested;
    ProjectIO::DBAccessor m_database;
    std::shared_ptr<Platform::DVIDImageService> m_imageService;
    std::weak_ptr<DVIDGrabber> m_self;
    bool m_visible = false;
    bool m_locked = false;
    bool m_configured = false;
    bool m_dialMode = false;
    std::unique_ptr<TaskManager> m_tasks;

    std::vector<glm::vec3> m_corners;
    int m_failedFetches = 0;
};
