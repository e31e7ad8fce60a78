#pragma once
// The open volume project as the volume-action menu sees it, and what that menu uses of the
// session around it. The core fills both over its projects; tests hand in fakes with their
// own renders. Frame thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "meshes/meshset/meshtag.h"
#include "volume/renderschemes/render.h"
#include "menustates/volumemenusharing.h"

namespace KZ {
class GUIElement;
class Texture;
}

class VolumeMenuProject {
public:
    using PaletteMap = std::map<std::string, std::shared_ptr<KZ::Texture>>;
    virtual ~VolumeMenuProject() = default;

    virtual std::string GetProjectName() const = 0;
    // The sample type of the project's store (0 8-bit, 1 16-bit, 2 32-bit, 3 half, 4 float).
    virtual int GetDataType() const = 0;
    virtual int GetChannelCount() = 0;
    // 0 edits all channels at once, 1 to 4 one channel.
    virtual int GetChannelControlState() const = 0;
    virtual void SetChannelControlState(int state) = 0;
    virtual glm::vec3 GetColorForChannel(int channel) const = 0;

    // The render schemes: null without them (a project that failed to open).
    virtual RenderSchemesRender* GetCurrentRender() = 0;
    virtual RenderSchemesRender* GetRender(int index) = 0;
    virtual int GetCurrentRenderID() const = 0;
    virtual std::string GetCurrentPaletteID() const = 0;
    virtual const PaletteMap& GetPalettes() const = 0;

    // Playback over the project's time frames and its fixed list of rates.
    virtual int GetFrameCount() = 0;
    virtual int GetCurrentFrameId() const = 0;
    virtual void LoadFrame(int frame, bool share) = 0;
    virtual void LoadNextFrame() = 0;
    virtual void LoadPreviousFrame() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void SetPlayState(bool play, bool share) = 0;
    virtual bool IsLooping() const = 0;
    virtual void ToggleLoop() = 0;
    virtual int GetFrameHzIndex() const = 0;
    virtual int GetFrameHzIndexEnd() const = 0;
    virtual float GetFrameHzValue() const = 0;
    virtual void SetFrameHzIndex(int index, bool share) = 0;
    virtual bool AreMovieControlsDirty() const = 0;
    virtual void SetAreMovieControlsDirty(bool dirty) = 0;
    virtual void UpdateKeyFrameTime() = 0;

    // Stored shader presets and the analyses that follow a change of them.
    virtual int GetShaderPreset() const = 0;
    virtual bool HasShaderPreset(int preset) = 0;
    virtual void SetShaderPreset(int preset) = 0;
    virtual void CreateHistogram() = 0;
    virtual void CalculateColoc() = 0;
    virtual void AutoWindow() = 0;
    virtual void AutoThreshold() = 0;

    // The project's meshes are being reviewed one by one.
    virtual bool IsMeshReviewMode() const = 0;
    virtual void SetMeshReviewMode(bool on) {}
    // The review records by name, shared with the mesh set and the review tool (a grade given
    // there is seen here); the one under review, null for none.
    virtual std::map<std::string, std::shared_ptr<MeshTag>> GetMeshReviewEntries() const { return {}; }
    virtual std::shared_ptr<MeshTag> GetReviewEntry() const { return nullptr; }
    virtual void SetReviewEntry(std::shared_ptr<MeshTag> entry) {}
    // A channel's display colour: one of the ten named colours (0 red .. 9 black); -1 for a
    // channel the project lacks. Setting applies and shares it.
    virtual int GetColorIdForChannel(int channel) const { return -1; }
    virtual void SetColorIdForChannel(int channel, int id) {}

    // ---- what the sliders and the menu's commands change --------------------------------
    // The attached second project (its changes travel in the attached fields).
    virtual bool IsAttached() const = 0;
    // Set while a slider's handle is held.
    virtual void SetIsAdjustingUniforms(bool adjusting) = 0;
    virtual void UpdateHistogram() = 0;
    // Makes that render current (its slider values kept or not) and applies its shader.
    virtual void ActivateRender(int index, bool keepSliderValues) = 0;
    // Switches channel 0-3 of the current render on (its saved slider value) or off; the
    // session shares the render and recomputes the statistics.
    virtual void ToggleChannel(int channel, bool on) = 0;
    // Selects the palette of that name and applies it.
    virtual void SetCurrentPalette(const std::string& name) = 0;
    // The render settings, colour switches, playback rate, cut planes and their colours (and
    // the multivariate axes) into the project's database. False, with the reason, when the
    // settings could not be stored.
    virtual bool SaveSettings(std::string& why) = 0;
};

// Every function may be empty: the menu then leaves that part alone.
struct VolumeMenuServices {
    // The project the menus edit (the session's current one), the open one and the attached
    // one; null for none. The pointers stay valid while that project is open.
    std::function<VolumeMenuProject*()> currentProject;
    std::function<VolumeMenuProject*()> firstProject;
    std::function<VolumeMenuProject*()> attachedProject;
    // Makes the open (0) or the attached (1) project the one the menus edit; both exist.
    std::function<void(int selection)> selectProject;
    std::function<bool()> isLocationLocked;
    std::function<void(bool locked)> setLocationLocked;
    std::function<bool()> shouldUseVirtualDisplay;
    std::function<bool()> isTabletShown;
    // Shows the tablet in front of the user (with fresh statistics) or hides it.
    std::function<void(bool shown)> showTablet;
    // Views 1 and 2 of the display hide while a slider is dragged.
    std::function<void(int view, bool visible)> setViewVisible;
    // The menu lies over the whole view (the flat desktop window): the volume shows only
    // where the menu hides itself.
    std::function<bool()> menuCoversVolume;
    // Puts the library's thumbnail of the named project on the element's material, or the
    // default picture when the library has none.
    std::function<void(KZ::GUIElement& element, const std::string& projectName)> showThumbnail;
    // The world-state key frame at the current key-frame time, if there is one, records the
    // scene again (after a change the key frame is to keep).
    std::function<void()> refreshWorldStateKeyFrame;
    VolumeMenuSharing sharing;
};
// What a mirrored menu keeps: what reads the projects, nothing that changes them
// (remotemenus.cpp).
VolumeMenuServices MirrorOf(const VolumeMenuServices& services);
