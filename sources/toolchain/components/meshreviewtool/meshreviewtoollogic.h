#pragma once
// The mesh review tool's hand. Once the project's meshes are in review mode the trigger paints
// review markers on the mesh under review, at the tip or (laser mode) where the laser meets a
// mesh, in the colour the panel chose; the eraser colour takes the marker nearest to the hand at
// the release. The radial menu grades the mesh Good or Bad, skips it, or undoes the last stroke.
// Before review mode a hint at the tip says how to start. Registered as "MeshReviewToolLogic".
#include <memory>

#include <glm/vec3.hpp>

#include "toolchain/components/meshreviewtool/meshreviewstroke.h"
#include "toolchain/meshtoolservices.h"
#include "toolchain/toolcomponent.h"

class MeshReviewPointManager;
class MeshSet;
class VoxelProject;

class MeshReviewToolLogic : public ToolComponent {
public:
    using TypeFamily = MeshReviewToolLogic;
    static constexpr const char* k_hint = "Please enable Mesh Review to use this tool";
    static constexpr float k_laserLength = 100.0f;

    MeshReviewToolLogic(Toolchain* toolchain, std::shared_ptr<const MeshToolServices> services);
    ~MeshReviewToolLogic() override;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsHidden() const override { return false; }
    // Offered only while the project has meshes, meshes loading or mesh work running.
    bool IsDisabled() const override;
    // True for a project (not null) without meshes, meshes loading or mesh work running.
    static bool HasNoMeshWork(VoxelProject* project);

    void SetLaserMode(bool on) { m_laserMode = on; }
    bool GetLaserMode() const { return m_laserMode; }
    const glm::vec3& GetLaserHit() const { return m_laserHit; }
    bool IsDrawing() const { return m_stroke.IsDrawing(); }

    // The radial actions: grade 1 (Good) or 2 (Bad) and move on, move on ungraded, undo.
    void Grade(int grade);
    void Skip();
    void Undo();
    // Tells the review list to rebuild ("meshReview_update" to every receiver of mask 6).
    void SendReviewUpdate();

private:
    VoxelProject* Current() const;
    // The current project's set and markers while it is in review mode; false otherwise.
    bool Reviewing(MeshSet*& set, MeshReviewPointManager*& points) const;
    int Colour() const;
    void ShowHint(const KZ::VR::IController& controller);
    void UpdateLaser(const KZ::VR::IControllerPtr& controller, const MeshSet& set);
    void DrawEraserCursor(const KZ::VR::IController& controller, MeshReviewPointManager& points, const MeshSet& set);
    void DrawColorPreview(const KZ::VR::IController& controller, const MeshReviewPointManager& points,
                          const MeshSet& set);
    void PrepareRadial();
    // Grades the mesh under review (a negative grade leaves it) and goes on to the next.
    void MoveOn(int grade);

    std::shared_ptr<const MeshToolServices> m_services;
    MeshReviewStroke m_stroke;
    bool m_laserMode = false;
    glm::vec3 m_laserHit{0.0f};
    // The laser's direction in mesh-set coordinates this frame (zero without a laser).
    glm::vec3 m_laserDirection{0.0f};
};
