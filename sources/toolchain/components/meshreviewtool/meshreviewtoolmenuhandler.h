#pragma once
// The mesh review tool's panel: the marker colour (seven colours and the eraser), laser mode,
// colouring all meshes of a label in one colour, and the button that starts the review (the
// project's markers loaded, review mode on, the review list opened). Frame thread only.
#include <memory>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/meshtoolservices.h"
#include "toolchain/toolmenuhandler.h"

class MeshReviewToolLogic;
class MeshReviewToolScene;
namespace KZ {
class GUIElement;
}

class MeshReviewToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = MeshReviewToolMenuHandler;
    // The menu stack's depth at which the review list opens.
    static constexpr size_t k_reviewDepth = 4;

    MeshReviewToolMenuHandler(Toolchain* toolchain, std::shared_ptr<const MeshToolServices> services);
    ~MeshReviewToolMenuHandler() override;

    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layout is checked against).
    static bool KnowsAction(std::string_view name);

    // Starts the review; false (and why, in `why`) when it could not.
    bool BeginReview(std::string& why);
    KZ::GUIElement* GetRoot() const { return m_root; }

private:
    using MenuTable = ActionTable<MeshReviewToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    MeshReviewToolLogic* Logic() const;
    MeshReviewToolScene* Scene() const;

    std::shared_ptr<const MeshToolServices> m_services;
    KZ::GUIElement* m_root = nullptr;
};
