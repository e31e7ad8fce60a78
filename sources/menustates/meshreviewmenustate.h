#pragma once
// The review list of a project whose meshes are graded one by one, shown over the volume
// menu while the project's meshes are in review mode. For now the panel says that the review
// is under way and how to leave it; the rows of the meshes come with the review menu itself.
#include <cstdint>

#include "menustates/menustate.h"

class MeshReviewMenuState : public MenuEventState {
public:
    static constexpr uint8_t k_menuId = 0;
    explicit MeshReviewMenuState(MenuStateMachine* machine) : MenuEventState(machine, k_menuId) {}
    ~MeshReviewMenuState() override;
    // "MeshReviewMenu.xml"; its buttons are logged until their commands come.
    void Init() override;
    bool IsMenuOpen() const override { return true; }
    // Closes the review list; the volume menu below takes the input again.
    void OnMenuButton() override;
};
