#pragma once
// A per-frame draw list: the owner appends the visible proxies of one or more node trees,
// then draws them for a camera, which empties the list. The same record carries the sky.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rendering/kzscene/kzrenderproxy.h"
#include "rendering/kztexture/kzglhandle.h"

namespace KZ {

class Camera;
class DepthKey;
class SceneNode;
class Shader;
class Texture;

class Model {
public:
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    Model& SetRootNode(SceneNode* node);
    void Draw(const Camera& camera);
    void DrawWithShader(const Camera& camera, Shader& shader, bool clearAfter);
    // Forgets the listed proxies, and with them their hold on meshes and materials. The
    // proxies themselves stay as slots for the next list: a frame that lists the same nodes
    // again assigns over them and allocates nothing.
    void Clear() {
        for (size_t i = 0; i < m_used; ++i) m_proxies[i].ReleaseResources();
        m_used = 0;
    }
    // Advances the clock that animated materials read, by the monotonic time since the last
    // call (since construction for the first); the tools call it once a frame.
    void UpdateClock();
    // While set, each draw that writes depth adds what it draws to `key` (null: none).
    void SetDepthKey(DepthKey* key) { m_depthKey = key; }

    // The sky: the cube program and geometry are made once (createGeometry), the cube map
    // follows the sky number. -1 is no sky, -2 a flat green-screen clear.
    void LoadSkybox(bool createGeometry, int32_t skyNumber);
    void DrawSkybox(const Camera& camera, int32_t skyNumber);
    // Whether the sky is a clear of the whole colour buffer (the green screen), which must come
    // before the scene; the cube sky lies at the far depth and can come after opaque geometry.
    static bool SkyClearsView(int32_t skyNumber);

    std::span<const RenderProxy> GetProxies() const { return {m_proxies.data(), m_used}; }
    float GetTime() const { return m_time; }
    int32_t GetSkyNumber() const { return m_skyNumber; }
    const std::shared_ptr<Texture>& GetSkyTexture() const { return m_skyTexture; }

private:
    void AddToDepthKey(const Shader* shader) const;

    std::vector<RenderProxy> m_proxies;
    size_t m_used = 0;
    DepthKey* m_depthKey = nullptr;
    float m_time = 0.0f;
    double m_lastTime = 0.0;
    Shader* m_skyShader = nullptr;
    std::shared_ptr<Texture> m_skyTexture;
    GLBuffer m_skyBuffer;
    int32_t m_skyNumber = -1;
};

}  // namespace KZ
