#pragma once
// One stroke of review markers, from a trigger press to its release: while held, a marker is
// placed each time the hand has moved farther than 0.025 scene units (divided by the project's
// scale) from the stroke's last one; the release files the stroke as one undo step and, with
// the eraser colour, takes the marker nearest to the hand when it lies within 0.02 scene units.
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class MeshReviewPointManager;
class MeshSet;
class SurfaceMesh;

class MeshReviewStroke {
public:
    static constexpr int k_eraser = 7;
    static constexpr float k_spacing = 0.025f;
    static constexpr double k_eraseReach = 0.02;

    // `reference` is where the press happened (the tip in project coordinates): the first
    // marker must lie farther than the spacing from it.
    void Begin(const glm::vec3& reference);
    bool IsDrawing() const { return m_drawing; }
    const glm::vec3& GetReference() const { return m_reference; }

    // A held frame at `p` (mesh-set coordinates); `direction` the laser's direction in the same
    // space (zero for the tip). True when a marker was placed. Nothing with the eraser, a scale
    // that is not positive, or (`needsHit`) without a hit.
    bool Place(MeshReviewPointManager& points, const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& p,
               const glm::vec3& direction, int colour, float scale, bool needsHit);
    // The release at `p` (mesh-set coordinates) with the hand at `scene` (scene coordinates);
    // `world` maps mesh-set to scene coordinates. True when a marker was erased.
    bool End(MeshReviewPointManager& points, const MeshSet& set, const std::shared_ptr<SurfaceMesh>& mesh,
             const glm::mat4& world, const glm::vec3& p, const glm::vec3& scene, int colour, bool mayErase);

    // A unit direction, or the zero vector for one that has no length or is not finite.
    static glm::vec3 MarkerDirection(const glm::vec3& direction);

private:
    glm::vec3 m_reference{0.0f};
    bool m_drawing = false;
};
