/*
 * Connects the volume menu to the session through two adapters and a set of callbacks. The menu
 * asks for the open, attached or current project; the callback finds it, points one of two
 * long-lived views at it and returns that view, whose methods forward to the project, its render
 * schemes or its meshes. The sharing callbacks send changes to the room and keep key frames up to
 * date. Session pointers are copied into the lambdas, so the objects behind them must outlive the
 * services, and the project list must not be null.
 */
#include "application/services/menus/corevolumemenuservices.h"

#include "application/core/core.h"
#include "application/core/corehandedin.h"
#include "application/services/menus/corepanelservices.h"
#include "datalibraries/volumelibrary.h"
#include "meshes/meshset/meshmanager.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "meshes/meshset/meshset.h"
#include "volume/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/itrack.h"
#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "menustates/thumbnaildecoder.h"
#include "menustates/vrselector.h"
#include "projects/voxelproject/voxelproject.h"
#include "application/frame/thumbnailupload.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace {

// One open project behind the menu's view of it; re-pointed whenever the menu asks.
class VoxelProjectMenuView : public VolumeMenuProject {
public:
    // The listener is kept by reference for ToggleChannel, so it must outlive the view.
    explicit VoxelProjectMenuView(IntensityToggleListener& toggles) : m_toggles(toggles) {}
    // Has to be called with a non-null project before any forwarding method, since those use
    // m_project without testing it. The view does not own the project, so it is pointed again at
    // each request rather than trusted to stay valid.
    void Point(VoxelProject* project) { m_project = project; }

    std::string GetProjectName() const override { return m_project->GetProjectName(); }
    int GetDataType() const override { return static_cast<int>(m_project->GetProjectFile().GetDataType()); }
    int GetChannelCount() override { return m_project->GetChannelCount(); }
    int GetChannelControlState() const override { return m_project->GetChannelControlState(); }
    void SetChannelControlState(int state) override { m_project->SetChannelControlState(state); }
    glm::vec3 GetColorForChannel(int channel) const override { return m_project->GetColorForChannel(channel); }
    // Null when the project has no render schemes, so callers must test the result, as
    // ToggleChannel does.
    RenderSchemesRender* GetCurrentRender() override {
        RenderSchemes* schemes = m_project->GetRenderSchemes();
        return schemes ? schemes->GetCurrentRender() : nullptr;
    }
    RenderSchemesRender* GetRender(int index) override {
        RenderSchemes* schemes = m_project->GetRenderSchemes();
        return schemes ? schemes->GetRender(index) : nullptr;
    }
    // Without render schemes the answer is 0, which a caller cannot tell apart from a render whose
    // ID is 0.
    int GetCurrentRenderID() const override {
        RenderSchemes* schemes = m_project->GetRenderSchemes();
        return schemes ? schemes->GetCurrentRenderID() : 0;
    }
    std::string GetCurrentPaletteID() const override {
        RenderSchemes* schemes = m_project->GetRenderSchemes();
        return schemes ? schemes->GetCurrentPaletteID() : std::string();
    }
    // The palettes come from a static call, so both views return the same map whichever project
    // they point at.
    const PaletteMap& GetPalettes() const override { return RenderSchemes::GetPalettes(); }
    int GetFrameCount() override { return m_project->GetFrameCount(); }
    int GetCurrentFrameId() const override { return m_project->GetCurrentFrameId(); }
    void LoadFrame(int frame, bool share) override { m_project->LoadFrame(frame, share); }
    void LoadNextFrame() override { m_project->LoadNextFrame(); }
    void LoadPreviousFrame() override { m_project->LoadPreviousFrame(); }
    bool IsPlaying() const override { return m_project->IsPlaying(); }
    void SetPlayState(bool play, bool share) override { m_project->SetPlayState(play, share); }
    bool IsLooping() const override { return m_project->IsLooping(); }
    void ToggleLoop() override { m_project->ToggleLoop(); }
    int GetFrameHzIndex() const override { return m_project->GetFrameHzIndex(); }
    int GetFrameHzIndexEnd() const override { return m_project->GetFrameHzIndexEnd(); }
    float GetFrameHzValue() const override { return m_project->GetFrameHzValue(); }
    void SetFrameHzIndex(int index, bool share) override { m_project->SetFrameHzIndex(index, share); }
    bool AreMovieControlsDirty() const override { return m_project->AreMovieControlsDirty(); }
    void SetAreMovieControlsDirty(bool dirty) override { m_project->SetAreMovieControlsDirty(dirty); }
    void UpdateKeyFrameTime() override { m_project->UpdateKeyFrameTime(); }
    int GetShaderPreset() const override { return m_project->GetShaderPreset(); }
    bool HasShaderPreset(int preset) override { return m_project->HasShaderPreset(preset); }
    void SetShaderPreset(int preset) override { m_project->SetShaderPreset(preset); }
    void CreateHistogram() override { m_project->CreateHistogram(); }
    void CalculateColoc() override { m_project->CalculateColoc(); }
    void AutoWindow() override { m_project->AutoWindow(); }
    void AutoThreshold() override { m_project->AutoThreshold(); }
    // The local shared pointer keeps the mesh set alive between the null test and the call. A
    // project without meshes counts as not in review mode.
    bool IsMeshReviewMode() const override {
        const std::shared_ptr<MeshSet> meshes = m_project->GetMeshSetPtr();
        return meshes && meshes->IsInReviewMode();
    }
    void SetMeshReviewMode(bool on) override {
        if (const std::shared_ptr<MeshSet> meshes = m_project->GetMeshSetPtr()) meshes->SetReviewMode(on);
    }
    // The map is returned by value, so adding or removing entries in it does not change the
    // manager's map; the tags themselves are shared pointers and still refer to the same objects.
    std::map<std::string, std::shared_ptr<MeshTag>> GetMeshReviewEntries() const override {
        const MeshManager* manager = m_project->GetMeshManager();
        return manager ? manager->GetTags() : std::map<std::string, std::shared_ptr<MeshTag>>();
    }
    // Null means either that there is no mesh set or that the set returned no review tag.
    std::shared_ptr<MeshTag> GetReviewEntry() const override {
        const std::shared_ptr<MeshSet> meshes = m_project->GetMeshSetPtr();
        return meshes ? meshes->GetReviewTag() : nullptr;
    }
    int GetColorIdForChannel(int channel) const override { return m_project->GetColorIdForChannel(channel); }
    void SetColorIdForChannel(int channel, int id) override { m_project->SetColorIdForChannel(channel, id); }
    // The entry is moved into the mesh set; without a mesh set it is simply dropped.
    void SetReviewEntry(std::shared_ptr<MeshTag> entry) override {
        if (const std::shared_ptr<MeshSet> meshes = m_project->GetMeshSetPtr()) meshes->SetReviewTag(std::move(entry));
    }
    bool IsAttached() const override { return m_project->GetIsAttached(); }
    void SetIsAdjustingUniforms(bool adjusting) override { m_project->SetIsAdjustingUniforms(adjusting); }
    void UpdateHistogram() override { m_project->UpdateHistogram(); }
    void ActivateRender(int index, bool keepSliderValues) override {
        if (RenderSchemes* schemes = m_project->GetRenderSchemes()) schemes->ActivateRender(index, keepSliderValues);
    }
    void ToggleChannel(int channel, bool on) override {
        // Goes through GetCurrentRender, so a project without schemes or without a current render
        // ignores the toggle. The listener is passed along for the render to use.
        if (RenderSchemesRender* render = GetCurrentRender())
            render->ToggleIntensityByChannel(channel, on, m_toggles);
    }
    void SetCurrentPalette(const std::string& name) override {
        if (RenderSchemes* schemes = m_project->GetRenderSchemes()) schemes->SetCurrentPalette(name);
    }
    // Only the shader settings decide the result: if saving them fails, why is handed to that save
    // for the reason and nothing further is saved. The later saves run after that success and
    // their outcome is not reported.
    bool SaveSettings(std::string& why) override {
        if (!m_project->SaveShaderSettings(&why)) return false;
        m_project->SaveCutPlanes();
        m_project->SaveCutPlanesColorList();
        // The axis index is saved only while the multivariate data source is 1; for other sources
        // this step is skipped and the method still returns true.
        if (m_project->GetCurrentMultivariateDataSource() == 1) m_project->SaveAnnotationMVDAxisIndex();
        return true;
    }

private:
    IntensityToggleListener& m_toggles;
    // Null until the first Point call.
    VoxelProject* m_project = nullptr;
};

// Two views are needed because the menu can hold the open and the attached project at the same
// time; with a single one, asking for the second project would re-point the first pointer too.
struct MenuViews {
    explicit MenuViews(IntensityToggleListener& toggles) : first(toggles), attached(toggles) {}
    VoxelProjectMenuView first;
    VoxelProjectMenuView attached;
};

// What the volume menu's sliders and commands tell the room and the players.
VolumeMenuSharing MakeSharing(const SessionObjects& objects) {
    // The callbacks outlive this function's reference to objects, so the pointers are copied out
    // first and captured by value.
    const OpenProjects* const projects = objects.projects;
    NarrationPlayer* const player = objects.narrationPlayer;
    MultiplayerClient* const client = objects.multiplayerClient;
    PresentationManager* const presentations = objects.presentations;
    KeyFrameManager* const keys = objects.keyFrames;
    VolumeMenuSharing s;
    s.narrationState = [player] { return player ? player->GetState() : 0; };
    s.clientState = [client] { return client ? client->GetState() : 0; };
    s.stopPlayback = [player, presentations] {
        // Narration is stopped in states 2 and 3 and a presentation in state 1; in other states
        // the stop call is not made. The two tests are independent, so one call can stop both.
        if (player && (player->GetState() == 2 || player->GetState() == 3)) player->StopPlaying();
        if (presentations && presentations->GetState() == 1) presentations->StopPlaying();
    };
    s.shaderUniforms = [client, projects](bool attached, const std::string& json) {
        if (!client) return;
        // The flag picks the project as well as the client call below, so the noted uniforms
        // belong to the same side as the sent ones. A project that is not found skips the note,
        // but the uniforms are still sent.
        VoxelProject* project = attached ? projects->GetAttachedProject() : BaseProject::ToVoxelProject(projects->GetProject());
        if (project) project->NoteUniformsToPublish(json);
        if (attached)
            client->UpdateAttachedShaderUniforms(json);
        else
            client->UpdateShaderUniforms(json);
    };
    s.palette = [client, projects](bool attached, const std::string& name) {
        if (!client) return;
        VoxelProject* current = projects->GetCurrentProject();
        const RenderSchemes* schemes = current ? current->GetRenderSchemes() : nullptr;
        // Without a current project or its schemes an empty raster is sent along with the name.
        // The raster is a local value used by just one branch, so it can be moved into the client
        // call.
        Raster raster = schemes ? schemes->GetRaster() : Raster();
        if (attached) {
            client->UpdateNewAttachedColorPalette(name);
            client->UpdateAttachedRasterPalette(std::move(raster));
        } else {
            client->UpdateNewColorPalette(name);
            client->UpdateRasterPalette(std::move(raster));
        }
    };
    s.render = [client](bool attached, int variant, int renderId) {
        if (!client) return;
        // The variant is sent before the render ID on both sides; they are two separate updates,
        // not one.
        if (attached) {
            client->UpdateAttachedShaderVariant(variant);
            client->UpdateAttachedShaderRenderID(renderId);
        } else {
            client->UpdateShaderVariant(variant);
            client->UpdateShaderRenderID(renderId);
        }
    };
    s.refreshKeyFrame = [keys] {
        // The pair (-1, -1) means there is no key frame to refresh. A time of (120, 30) differs
        // from it and the world state is stored again; with (-1, -1) nothing is stored, so a
        // slider change does not create a key frame by itself.
        if (keys && keys->GetKeyFrameTime(1) != std::make_pair(-1, -1)) keys->StoreWorldStateKeyFrame();
    };
    s.clearSharedProject = [client] {
        if (!client) return;
        // The client holds separate values for the open and the attached project, so each reset
        // below is made twice, once for each side. Clearing one side alone would leave the other's
        // last values shared.
        client->UpdateOpenedProject("\n");
        client->UpdateAttachedProject("\n");
        client->UpdateShaderUniforms("");
        client->UpdateAttachedShaderUniforms("");
        client->UpdateShaderVariant(-1);
        client->UpdateAttachedShaderVariant(-1);
        client->UpdateColorMatrix(glm::ivec4(-1));
        client->UpdateAttachedColorMatrix(glm::ivec4(-1));
        client->UpdateColorPalette(-1);
        client->UpdateNewColorPalette("");
        client->UpdateAttachedColorPalette(-1);
        client->UpdateNewAttachedColorPalette("");
    };
    return s;
}

// The library's picture as the element's own sRGB texture; the default picture without one.
void ShowThumbnail(const VolumeLibrary* library, KZ::GUIElement& element, const std::string& projectName) {
    // Without a material there is nowhere to put a texture, so the element is left untouched.
    const auto& material = element.m_renderProxy.GetMaterial();
    if (!material) return;
    std::string thumbnail;
    if (library) thumbnail = library->GetEntry(projectName).thumbnail;
    Thumbnail::Image image;
    std::string why;
    // An empty thumbnail and one that cannot be decoded both end in the default picture, but only
    // the second is logged: having no picture is an ordinary case. The emptiness test comes first,
    // so Decode is not called on empty data.
    if (thumbnail.empty() || !Thumbnail::Decode(thumbnail, image, &why)) {
        if (!thumbnail.empty()) Print(LogWarning, "Thumbnail of %s refused: %s", projectName.c_str(), why.c_str());
        // Replaces the whole texture list with this single one, so no picture from an earlier
        // project remains on the element.
        material->GetTextures().assign(1, KZ::TextureManager::GetInstance().GetTexture("defaultProjectThumbnail.pvr", true));
        return;
    }
    UploadThumbnail(element, image);
}

}  // namespace

VolumeMenuServices MakeVolumeMenuServices(Core& core, const SessionObjects& objects) {
    const OpenProjects* const projects = objects.projects;
    VirtualDisplay* const virtualDisplay = objects.virtualDisplay;
    const VRSelector* const selector = objects.vrSelector;
    Tablet* const tablet = objects.tablet;
    const KZ::Camera* const camera = objects.camera;
    const VolumeLibrary* const library = objects.volumeLibrary;
    KeyFrameManager* const keyFrames = objects.keyFrames;
    // The views are shared by the three project callbacks below and live as long as one of those
    // callbacks does. The pointers the callbacks return are therefore not owned by the menu and
    // must not be kept after the services are gone.
    auto views = std::make_shared<MenuViews>(core.GetIntensityToggleListener());
    VolumeMenuServices s;
    s.sharing = MakeSharing(objects);
    s.firstProject = [views, projects]() -> VolumeMenuProject* {
        VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject());
        if (!open) return nullptr;
        // A pointer returned earlier is this same view, so after this line it shows the newly
        // found project too.
        views->first.Point(open);
        return &views->first;
    };
    s.attachedProject = [views, projects]() -> VolumeMenuProject* {
        VoxelProject* attached = projects->GetAttachedProject();
        if (!attached) return nullptr;
        views->attached.Point(attached);
        return &views->attached;
    };
    s.currentProject = [views, projects]() -> VolumeMenuProject* {
        VoxelProject* current = projects->GetCurrentProject();
        if (!current) return nullptr;
        // Picks the view that the matching callback above would return, so the current project and
        // the attached project share one address when they are the same project, and the attached
        // view is not left pointing elsewhere.
        VoxelProjectMenuView& view = current == projects->GetAttachedProject() ? views->attached : views->first;
        view.Point(current);
        return &view;
    };
    s.selectProject = [projects](int selection) {
        VoxelProject* open = BaseProject::ToVoxelProject(projects->GetProject());
        VoxelProject* attached = projects->GetAttachedProject();
        // Selecting needs two projects to choose between; with only one, the call changes nothing.
        if (!open || !attached) return;
        // Back to the open project, the masks of both are dilated again (the open one first).
        if (selection == 0) {
            open->DilateMasks(false);
            attached->DilateMasks(false);
        }
        // Selection 1 means the attached project and every other value the open one. For 1, chosen
        // is the attached project and other the open one; for 0 they swap, and only then are the
        // masks dilated above.
        VoxelProject* chosen = selection == 1 ? attached : open;
        VoxelProject* other = selection == 1 ? open : attached;
        // The old project gives up its current flag before the chosen one takes it, so the two are
        // not both current in between. The attached project is unbound whichever one is chosen.
        other->SetIsCurrent(false);
        other->SetMoveMeshOnly(false);
        attached->SetIsBound(false);
        chosen->SetIsCurrent(true);
        // The histogram and colocalization are worked out again for the chosen project, after it
        // has become current.
        chosen->CreateHistogram();
        chosen->CalculateColoc();
        chosen->FadeBoundingBox();
        other->StopFadingBoundingBox();
    };
    s.isLocationLocked = [virtualDisplay] {
        const VirtualDisplay* display = virtualDisplay;
        return display && display->GetIsLocationLocked();
    };
    s.setLocationLocked = [virtualDisplay](bool locked) {
        if (VirtualDisplay* display = virtualDisplay) display->SetIsLocationLocked(locked);
    };
    s.shouldUseVirtualDisplay = [selector] { return selector && selector->ShouldUseVirtualDisplay(); };
    s.isTabletShown = [tablet] { return IsTabletShown(tablet); };
    // The project list is dereferenced here, so it must exist even when the tablet does not.
    s.showTablet = [tablet, projects, camera](bool shown) { ShowTablet(tablet, *projects, camera, shown); };
    s.setViewVisible = [virtualDisplay](int view, bool visible) {
        if (VirtualDisplay* display = virtualDisplay) display->SetViewVisible(view, visible);
    };
    s.menuCoversVolume = [virtualDisplay] {
        const VirtualDisplay* display = virtualDisplay;
        // Only the desktop layout counts as covering the volume; without a display the answer is
        // false.
        return display && display->GetMode() == VirtualDisplayLayout::k_desktop;
    };
    s.showThumbnail = [library](KZ::GUIElement& element, const std::string& projectName) {
        ShowThumbnail(library, element, projectName);
    };
    s.refreshWorldStateKeyFrame = [keyFrames] {
        if (!keyFrames) return;
        const std::pair<int, int> at = keyFrames->GetKeyFrameTime(1);
        // With (-1, -1) there is no key frame to renew. Otherwise one is added at the same start
        // and duration, so (120, 30) leads to AddKeyFrame(120, 30, false).
        if (at.first == -1 && at.second == -1) return;
        if (const std::shared_ptr<ITrack> track = keyFrames->GetKeyFrameTrack(1)) track->AddKeyFrame(at.first, at.second, false);
    };
    return s;
}
