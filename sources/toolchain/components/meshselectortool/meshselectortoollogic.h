#pragma once
// The mesh selector's hand: a laser from the controller highlights the mesh it meets in the
// current project and, when one is attached, in the attached project; the trigger's release
// selects that mesh (again: deselects it; at nothing: clears the selection) and puts its name
// and tags on a label beside the controller. The radial menu hides the selection, clears it,
// shows all meshes again, or makes the selected mesh the project's mask.
// Registered as "MeshSelectorToolLogic".
#include <memory>
#include <string>

#include "toolchain/meshtoolservices.h"
#include "toolchain/toolcomponent.h"

class VoxelProject;

class MeshSelectorToolLogic : public ToolComponent {
public:
    using TypeFamily = MeshSelectorToolLogic;
    static constexpr float k_laserLength = 100.0f;

    MeshSelectorToolLogic(Toolchain* toolchain, std::shared_ptr<const MeshToolServices> services);
    ~MeshSelectorToolLogic() override;

    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;
    bool IsDisabled() const override;

    void SelectHandMesh(bool attached);
    void DrawSelectionLabel(bool attached);
    // The radial actions. CreateMask answers whether the conversion was asked for, and why not.
    bool CreateMask(std::string& why);
    void HideSelection();
    void ClearSelection();
    void ResetMeshes();
    const std::string& GetLastMaskNote() const { return m_lastMaskNote; }
    // The marked-up text of the last selection's label.
    const std::string& GetLastLabelText() const { return m_lastLabelText; }

private:
    VoxelProject* Current() const;
    VoxelProject* Target(bool attached) const;
    bool IsRight() const;
    void PrepareRadial();
    // The mesh under the laser becomes each project's hand mesh of this hand; none while the
    // hand points at an open menu (the hand meshes then stay).
    void PickHandMeshes(const KZ::VR::IController& controller, bool draw);

    std::shared_ptr<const MeshToolServices> m_services;
    std::string m_lastMaskNote;
    // A requested mask is stored once the conversion has ended and the renderer holds it:
    // -1 none, 0 converting, n > 0 frames still to wait.
    int m_maskSaveFrames = -1;
    std::string m_lastLabelText;
};
