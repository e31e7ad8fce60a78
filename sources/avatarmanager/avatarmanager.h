#pragma once
// The three-dimensional avatars of a room's users: binary glTF heads fetched from the URL each
// user announces, cached in the "avatars" folder of the user configuration location, parsed
// on a task pool of the manager's own, uploaded to OpenGL on the frame thread and drawn with
// the mouth following the voice, blinking eyes and the user's emotion as morph-target weights.
// The local user's avatar is "avatars/avatar.glb", kept under the key "avatar"; another user's
// is kept under its cache file name and shared by every slot that shows the same file.
// Frame thread for everything but AddModel and DownloadAvatar.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "avatarmanager/avatarexpression.h"

namespace KZ {
class Camera;
class Shader;
}  // namespace KZ
namespace StateSync {
class WorldState;
}
namespace Avatar {
struct Model;
}
class CurlInstance;
class TaskManager;

class AvatarManager {
public:
    // What the manager reaches of the session; empty members read as offline, no narration.
    struct Services {
        std::function<int()> userId;
        std::function<uint32_t()> clientSlots;
        // 0 idle, 1 recording, 2 playing, 3 paused, 4 waiting.
        std::function<int()> narrationState;
        const StateSync::WorldState* worldState = nullptr;
        // The HTTP service; the process-wide one when null.
        CurlInstance* requests = nullptr;
    };

    static constexpr int k_slotCount = 32;
    // Seconds a transfer may take before it counts as failed.
    static constexpr int k_downloadTimeoutSeconds = 120;
    // A failed download or load of a slot is tried again after 2, 4, 8... up to this many seconds.
    static constexpr float k_maxRetryDelay = 60.0f;

    // Needs the OpenGL context current: fetches the avatar program.
    explicit AvatarManager(Services services);
    // Stops the pool (queued tasks are dropped) and frees every GL buffer and texture.
    ~AvatarManager();
    AvatarManager(const AvatarManager&) = delete;
    AvatarManager& operator=(const AvatarManager&) = delete;

    // Queues the load of a cached file: slot -1 loads "avatars/avatar.glb" (name ignored),
    // another slot "avatars/<name>". Any thread.
    void AddModel(int slot, const std::string& name = "");
    // Fetches url and stores it: for another user (remote) as its cache file name; for the local
    // user as "avatars/avatar.glb", with "avatarGlbURL" and a "avatarGlbVersion" that counts up
    // while the URL stays the same, then loads it. Blocks until the transfer ends; false when it
    // failed or the address may not be fetched (nothing is written then). Any thread.
    bool DownloadAvatar(const std::string& url, uint8_t version = 0, int slot = -1, bool remote = false);
    // Draws a slot's avatar (-1: the local one) at `transform`, the mouth opened by the voice
    // level, the face showing `emotion`. With the GL context current.
    void Draw(const KZ::Camera* camera, int slot, const glm::mat4& transform, float mouthOpen, int emotion);
    // The same seen through a view-projection matrix from the eye at `eye`.
    void Draw(const glm::mat4& viewProjection, const glm::vec3& eye, int slot, const glm::mat4& transform,
              float mouthOpen, int emotion);
    bool HasUserAvatar(int slot) const;
    // Runs finished loads and downloads, moves the blink timers, and starts the downloads and
    // loads that the announced URLs call for.
    void Update(float dt);

    // The model key shown by a slot (empty: none) and how many loads were started (tests).
    const std::string& GetAvatarName(int slot) const;
    int GetLoadsStarted() const { return m_loadsStarted.load(); }
    uint32_t GetPendingDownloads() const { return m_pendingDownloads; }
    uint32_t GetPendingLoads() const { return m_pendingLoads; }

private:
    struct LoadResult;

    void LoadAvatarFile(int slot, const std::string& name, LoadResult& result) const;
    void FinishLoad(int slot, const LoadResult& result);
    void UploadBufferViews(const std::string& key, const Avatar::Model& model);
    void UploadTextures(const std::string& key, const Avatar::Model& model);
    void ReleaseGpu(const std::string& key);
    void DrawModel(const std::string& key, const Avatar::Model& model);
    void DrawNode(const std::string& key, const Avatar::Model& model, int node, const glm::mat4& parent, int depth);
    void DrawMesh(const std::string& key, const Avatar::Model& model, int mesh, const glm::mat4& world);
    void StartDownload(int slot, const std::string& url, uint8_t version);
    void NoteFailure(int slot, const std::string& name);
    bool MayTry(int slot, const std::string& name) const;
    float FreshBlinkInterval() const;

    Services m_services;
    std::unique_ptr<TaskManager> m_taskManager;
    std::map<std::string, std::map<int32_t, uint32_t>> m_bufferObjects;
    std::map<std::string, int32_t> m_attributeLocations;
    KZ::Shader* m_shader = nullptr;
    int32_t m_morphTargetIndices[4] = {0, 2, 0, 0};
    std::vector<std::string> m_avatarNames;
    std::unordered_map<std::string, std::vector<uint32_t>> m_textures;
    std::unordered_map<std::string, std::shared_ptr<Avatar::Model>> m_models;
    std::unordered_map<int32_t, float> m_blinkTimers;
    uint32_t m_pendingDownloads = 0;
    uint32_t m_pendingLoads = 0;
    int32_t m_drawSlot = -1;
    int32_t m_blendMeshIndex = -1;
    glm::mat4 m_blendMeshMatrix{1.0f};
    glm::mat4 m_avatarTransform{1.0f};
    float m_morphWeights[4] = {2.0f, 0.0f, 0.0f, 0.0f};
    float m_mouthOpen = 0.0f;
    // The draw's own vertex array: a core profile has no default one.
    uint32_t m_vertexArray = 0;

    // Back-off per slot: the name that failed last, how often in a row, and when (on the clock
    // of summed frame times) it may be tried again.
    float m_clock = 0.0f;
    std::string m_failedName[k_slotCount];
    int m_failures[k_slotCount] = {};
    float m_retryAt[k_slotCount] = {};
    std::atomic<int> m_loadsStarted{0};
    // Set first by the destructor: downloads under way stop waiting.
    std::atomic<bool> m_stopping{false};
};
