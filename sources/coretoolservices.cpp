/*
 * Supplies the tool chains and the wrist menu with their view of the session. Objects copied at
 * the top of MakeToolchainServices are fixed from then on; everything reached through a lambda is
 * looked up again at each call and may be missing. The wrist menu works on two different projects:
 * channel data comes from the open project, while slider and intensity changes go to the render of
 * the current one, which selectProject can switch.
 */
#include "coretoolservices.h"

#include "core.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/voxelproject.h"
#include "panels/flipmenu.h"
#include "wristwatch/wristwatch.h"

namespace {

// The current render of the current project, or null.
RenderSchemesRender* CurrentRender(Core& core) {
    // Any link of the chain can be missing: no current project, no render schemes or no chosen
    // render all give null.
    VoxelProject* project = core.GetCurrentProject();
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetCurrentRender() : nullptr;
}

// Null also when the open project is not a volume project.
VoxelProject* OpenProject(Core& core) { return BaseProject::ToVoxelProject(core.GetProject()); }

}  // namespace

ToolchainServices MakeToolchainServices(Core& core) {
    ToolchainServices s;
    // These must already exist in Core when the services are made, because the pointers are not
    // refreshed.
    s.display = core.GetVirtualDisplay();
    s.menus = core.GetMenuStateMachine();
    s.objects = core.GetObjectScene();
    s.world = core.GetVRWorldTransform();
    s.geometry = core.GetGeometryRenderer();
    s.projectOpen = [&core] { return core.GetProject() != nullptr; };
    s.countingPoints = [&core]() -> CountingPointManager* {
        BaseProject* project = core.GetProject();
        return project ? project->GetCountingPointManager() : nullptr;
    };
    // Radial menus are shared in an active multiplayer state, and also while a narration is being
    // recorded.
    s.shareRadialMenus = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        const NarrationPlayer* narration = core.GetNarrationPlayer();
        return (client && client->IsActiveState()) || (narration && narration->GetState() == NarrationPlayer::Recording);
    };
    s.reportRadialMenu = [&core](bool rightHand, bool open, uint8_t section) {
        MultiplayerClient* client = core.GetMultiplayerClient();
        if (!client) return;
        // Each hand has its own pair of fields, so a report for one hand leaves the other's state
        // alone.
        if (rightHand) {
            client->UpdateAreRightRadialMenusOpen(open);
            client->UpdateRightRadialSelection(section);
        } else {
            client->UpdateAreLeftRadialMenusOpen(open);
            client->UpdateLeftRadialSelection(section);
        }
    };
    s.attachToWrist = [&core](const glm::mat4& wrist) {
        Wristwatch* watch = core.GetWristwatch();
        if (!watch) return;
        // The watch has to move first: the flip menu is placed from the transform the watch has
        // after this call.
        watch->AttachToWrist(wrist);
        // The flip menu opens above the watch.
        if (FlipMenu* flip = core.GetFlipMenu()) flip->SetWristTransform(watch->GetTransform());
    };
    // The other users of a room see which tool each hand holds (the room's lists are left,
    // then right).
    s.reportToolNames = [&core](const std::string& right, const std::string& left) {
        if (MultiplayerClient* client = core.GetMultiplayerClient()) client->UpdateToolNames(left, right);
    };
    return s;
}

WristMenuServices MakeWristMenuServices(Core& core) {
    WristMenuServices s;
    s.channelCount = [&core] {
        VoxelProject* open = OpenProject(core);
        return open ? open->GetChannelCount() : 0;
    };
    s.channelColor = [&core](int channel) {
        VoxelProject* open = OpenProject(core);
        // White is the colour used when no volume project is open.
        return open ? open->GetColorForChannel(channel) : glm::vec3(1.0f);
    };
    s.hasAttachedProject = [&core] { return core.GetAttachedProject() != nullptr; };
    // Like the other slider and intensity callbacks, this returns whether there was a render to
    // act on; false means nothing was changed.
    s.saveSliderValue = [&core](int channel) {
        RenderSchemesRender* render = CurrentRender(core);
        if (render) render->SaveSliderValue(channel);
        return render != nullptr;
    };
    s.toggleIntensity = [&core](int channel, bool on) {
        RenderSchemesRender* render = CurrentRender(core);
        if (render) render->ToggleIntensityByChannel(channel, on, core.GetIntensityToggleListener());
        return render != nullptr;
    };
    s.setSliderValue = [&core](int channel, float value) {
        RenderSchemesRender* render = CurrentRender(core);
        if (render) render->SetSliderValue(channel, value);
        return render != nullptr;
    };
    s.sliderValue = [&core](int channel, float& value) {
        RenderSchemesRender* render = CurrentRender(core);
        // `channel` is used directly as an index into the render's slider values, so it must be
        // one of that render's channels. Without a render `value` keeps what the caller put in it.
        if (render) value = render->GetSliderValues()[channel];
        return render != nullptr;
    };
    s.rerecordKeyFrame = [&core] {
        KeyFrameManager* keys = core.GetKeyFrameManager();
        // A time of (-1, -1) for key frame 1 blocks the store, so nothing is recorded in that
        // case.
        if (keys && keys->GetKeyFrameTime(1) != std::make_pair(-1, -1)) keys->StoreWorldStateKeyFrame();
    };
    // Selection 1 makes the attached project current, 2 works on both, and any other value makes
    // the open project current. Without both projects there is nothing to choose between and the
    // call does nothing.
    s.selectProject = [&core](int selection) {
        VoxelProject* open = OpenProject(core);
        VoxelProject* attached = core.GetAttachedProject();
        if (!open || !attached) return;
        // Mask dilation is switched off on both projects, whichever is selected.
        open->DilateMasks(false);
        attached->DilateMasks(false);
        VoxelProject* chosen = selection == 1 ? attached : open;
        VoxelProject* other = selection == 1 ? open : attached;
        // With both selected the open project still holds the current flag, so only its histogram
        // and colocalisation are computed, but both bounding boxes fade.
        if (selection == 2) {
            open->SetIsCurrent(true);
            attached->SetIsCurrent(false);
            open->CreateHistogram();
            open->CalculateColoc();
            open->FadeBoundingBox();
            attached->FadeBoundingBox();
            return;
        }
        // The flag is cleared on one project before it is set on the other, so the two are not
        // both current in between.
        other->SetIsCurrent(false);
        other->SetMoveMeshOnly(false);
        chosen->SetIsCurrent(true);
        chosen->CreateHistogram();
        chosen->CalculateColoc();
        chosen->FadeBoundingBox();
        // Only the chosen project's box fades; a fade still running on the other one from an
        // earlier selection is stopped.
        other->StopFadingBoundingBox();
    };
    return s;
}
