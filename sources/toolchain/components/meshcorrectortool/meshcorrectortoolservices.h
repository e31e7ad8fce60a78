#pragma once
// What the mesh corrector reaches of the session; the core fills it. Any member may be empty
// or give null: the tool then does without (headless tests run so).
#include <functional>
#include <memory>

#include "rendering/kzvr/kzvrcontroller.h"

class ConfirmationPrompt;
class GeometryRenderer;
class MeshManager;
class MeshSet;
namespace KZ {
class VRWorldTransform;
}

// The meshes of one project and their manager; empty when there is no such project.
struct MeshCorrectorTarget {
    std::shared_ptr<MeshSet> set;
    MeshManager* manager = nullptr;
    explicit operator bool() const { return set && manager; }
};

struct MeshCorrectorToolServices {
    // The open project's meshes, and those of the project the user just switched away from.
    std::function<MeshCorrectorTarget()> current;
    std::function<MeshCorrectorTarget()> previous;
    std::function<ConfirmationPrompt*()> prompt;
    // True while the hand points at an open menu: it then neither picks nor shows its laser.
    std::function<bool(const KZ::VR::IControllerPtr& controller)> pointsAtMenu;
    const KZ::VRWorldTransform* world = nullptr;
    GeometryRenderer* geometry = nullptr;
};
