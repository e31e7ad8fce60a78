/*
 * Builds one shared set of services and registers both surface-mesh tools with it. The closures
 * ask the open projects, the text engine and the texture manager at call time, so a change of
 * project needs no new registration. Objects taken through HandLater or HandCell are likewise
 * turned into pointers on use and tested for null, while the world transform, the geometry
 * renderer and the shared geometry are pointers copied when the struct is made.
 */
#include "application/services/tools/coremeshtools.h"

#include <memory>

#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "application/core/corehandedin.h"
#include "application/frame/hud.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztextengine/labeltexturefactory.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "multiplayer/usergeometrysync.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolregistration.h"
#include "toolchain/components/meshselectortool/meshselectortoolregistration.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

std::shared_ptr<const MeshToolServices> MakeMeshToolServices(Core& core) {
    const SessionObjects objects = core.Objects();
    KZ::EventManager* const eventManager = HandedIn(core, objects.eventManager, "event manager");
    const OpenProjects* const projects = objects.projects;
    VirtualDisplay* const virtualDisplay = HandedIn(core, objects.virtualDisplay, "virtual display");
    auto s = std::make_shared<MeshToolServices>();
    s->currentProject = [projects] { return projects->GetCurrentProject(); };
    // GetProject returns the open project under its base type and ToVoxelProject narrows it; this
    // can be another project than the one GetCurrentProject returns.
    s->openProject = [projects] { return BaseProject::ToVoxelProject(projects->GetProject()); };
    s->attachedProject = [projects] { return projects->GetAttachedProject(); };
    s->menus = [menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)] { return menuStateMachine; };
    s->display = [virtualDisplay] { return virtualDisplay; };
    s->pointsAtOpenMenu = [virtualDisplay, menuStateMachine = core.HandCell(&SessionObjects::menuStateMachine)](const KZ::VR::IControllerPtr& controller) {
        // The handle becomes a pointer here, on each call, so a state machine set after
        // registration is still found.
        const MenuStateMachine* menus = menuStateMachine;
        VirtualDisplay* display = virtualDisplay;
        return menus && display && menus->IsMenuOpen() && display->GetIntersection(controller).distance > 0.0f;
    };
    s->vrActive = [vrSelector = core.HandLater(&SessionObjects::vrSelector)] {
        const VRSelector* selector = vrSelector;
        // A missing selector reads as VR being off.
        return selector && selector->ShouldUseVirtualDisplay();
    };
    s->events = [eventManager] { return eventManager; };
    s->keys = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] { return keyFrames; };
    s->world = objects.worldTransform;
    s->geometry = objects.geometryRenderer;
    UserGeometrySync* sync = objects.userGeometrySync;
    s->lines = sync;
    // Without shared geometry sharePoints stays unset, so a caller has to test it before the call;
    // when it is set, sync is known to be non-null.
    if (sync) s->sharePoints = [sync] { sync->EndPoints(); };
    s->label = [labelTextures = core.HandLater(&SessionObjects::labelTextures)](const std::string& text, const glm::vec4& colour, const glm::vec4& background,
                       const std::string& font, const glm::ivec2& size) -> std::shared_ptr<KZ::Texture> {
        LabelTextureFactory* factory = labelTextures;
        // No factory yet means no label: the caller gets null and has to draw without one.
        if (!factory) return nullptr;
        return factory->GetLabelTexture(text, colour, background, KZ::TextEngine::GetInstance().GetFontIndex(font), size,
                                        true);
    };
    s->measure = [](const std::string& text, const std::string& font) {
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        // Text asked for before the engine is initialised measures 0 x 0, so callers must accept
        // an empty size.
        if (!engine.IsInitialised()) return glm::ivec2(0);
        engine.SetScreenSize(72, 72);
        const std::array<int32_t, 2> size = engine.MeasureText(text, {255, 255, 255, 255}, engine.GetFontIndex(font));
        return glm::ivec2(size[0], size[1]);
    };
    s->texture = [](const std::string& name) { return KZ::TextureManager::GetInstance().GetTexture(name, true); };
    s->notify = [hudObject = core.HandLater(&SessionObjects::hud)](const std::string& text) {
        // The notification is dropped when there is no HUD; 3000 is the time in milliseconds.
        if (HUD* hud = hudObject) hud->ShowNotification(text, 3000);
    };
    return s;
}

}  // namespace

void RegisterMeshTools(ComponentRegistry& registry, Core& core) {
    // Both tools share this one const struct and keep it alive through their shared pointers.
    const std::shared_ptr<const MeshToolServices> services = MakeMeshToolServices(core);
    RegisterMeshReviewTool(registry, services);
    RegisterMeshSelectorTool(registry, services);
}
