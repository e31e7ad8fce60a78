#pragma once
// Draws many small coloured spheres in one instanced call per view: objects queue a world
// matrix and a colour each during the update, every view draws the queue, and the owner
// empties it after the last view.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace KZ {
class Camera;
class IMaterialFactory;
class Model;
class SceneNode;
}  // namespace KZ

class PrimativeMeshRenderer {
public:
    // What the application core supplies: the material factory for the model and the camera
    // the spheres are drawn with.
    struct Services {
        KZ::IMaterialFactory* materialFactory = nullptr;
        std::function<const KZ::Camera*()> camera;
    };

    explicit PrimativeMeshRenderer(Services services, const std::string& modelPath = "models/FlipMenu/Sphere.bdae");
    ~PrimativeMeshRenderer();
    PrimativeMeshRenderer(const PrimativeMeshRenderer&) = delete;
    PrimativeMeshRenderer& operator=(const PrimativeMeshRenderer&) = delete;

    // `color` in sRGB; it is linearised when queued.
    void AddInstance(const glm::mat4& world, const glm::vec4& color);
    // Draws the queue once for the current view into `target` (nothing when it is empty).
    void NonGUIDraw(KZ::Model& target);
    void ClearInstances();
    size_t GetInstanceCount() const { return m_matrices.size(); }
    bool IsLoaded() const { return m_sphere != nullptr; }

private:
    Services m_services;
    std::unique_ptr<KZ::SceneNode> m_model;
    KZ::SceneNode* m_sphere = nullptr;
    std::vector<glm::mat4> m_matrices;   // queued, in order
    std::vector<glm::mat4> m_drawMatrices;  // queued × the sphere's placement, uploaded per view
};
