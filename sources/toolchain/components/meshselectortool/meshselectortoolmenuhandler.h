#pragma once
// The mesh selector's panel: one slider row per mesh tag of the current project, and one for all
// surfaces, setting their opacities (stored when a drag ends), and whether a mesh of several tags
// takes the lowest or the highest of them. While a slider is dragged only its row shows, so the
// user sees the meshes change. A change asks the other hand's panel to rebuild.
#include <memory>
#include <string>
#include <string_view>

#include "menustates/actiontable.h"
#include "toolchain/meshtoolservices.h"
#include "toolchain/toolmenuhandler.h"

namespace KZ {
class GUIElement;
}

class VoxelProject;

class MeshSelectorToolMenuHandler : public ToolComponent, public ToolMenuHandler {
public:
    using TypeFamily = MeshSelectorToolMenuHandler;

    MeshSelectorToolMenuHandler(Toolchain* toolchain, std::shared_ptr<const MeshToolServices> services);
    ~MeshSelectorToolMenuHandler() override;

    void Update(float dt) override;
    std::unique_ptr<KZ::GUIElement> LoadMenu() override;
    void SetDisabled(bool disabled) override;
    void EventReceiver_OnEvent(const MenuEvent& event) override;
    using ToolMenuHandler::EventReceiver_OnEvent;
    // Whether the menu handles an action (what its layouts are checked against).
    static bool KnowsAction(std::string_view name);
    // Also hears the wrist menu (the active project's choice).
    bool ReceivesMask20Events() const { return true; }
    void RegisterReceivers(KZ::EventManager& events, uint8_t mask) override;

    void RebuildTagList();
    void SetOpacityFocus(const std::string& tag, bool inProgress);
    void RequestOtherHandRefresh();
    KZ::GUIElement* GetRoot() const { return m_root; }
    int GetBuildCount() const { return m_buildCount; }

private:
    using MenuTable = ActionTable<MeshSelectorToolMenuHandler, MenuEvent>;
    static const MenuTable& Actions();
    void OnTagOpacity(const MenuEvent& event);
    void OnOpacityPrecedence(const MenuEvent& event);
    bool IsRight() const;
    VoxelProject* Current() const;

    std::shared_ptr<const MeshToolServices> m_services;
    KZ::GUIElement* m_root = nullptr;
    bool m_builtWithoutProject = false;
    int m_buildCount = 0;
};
