#pragma once
// The surface every menu GUI is shown on: eight views rendered into targets, drawn as curved
// bands around the user in the headset (mode 0) or as one flat quad over the desktop view
// (mode 1). In the headset it also shows the wrist band and the radial menus at the hands with
// their section markers; the display is placed in front of the head at its first draw with a
// menu open and then follows its handle. Frame thread only; needs a GL context from Init on.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "virtualdisplay/menudisplay.h"
#include "virtualdisplay/virtualdisplaycursors.h"
#include "virtualdisplay/virtualdisplaylayout.h"
#include "virtualdisplay/virtualdisplayradial.h"

class InteractiveSphere;
class ObjectScene;
namespace KZ {
class EventManager;
class GUIElement;
class IMaterialFactory;
class Model;
class SceneNode;
class Shader;
class VRWorldTransform;
}

class VirtualDisplay : public MenuDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay() override;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The geometry, the cursors and the handle, without graphics.
    void InitGeometry(const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi);
    // The geometry, then the band mesh (columns x rows), the programs, the view targets and the
    // handle's model, whose materials `materials` makes (null: the loader's own).
    void Init(int columns, int rows, const glm::vec2& mainSize, float mainAngle, const glm::ivec2& dpi,
              KZ::IMaterialFactory* materials = nullptr);
    void Update(float seconds);

    // MenuDisplay
    bool IsViewVisible(int view) const override { return m_layout.IsViewVisible(view); }
    KZ::GUIScreen GetSurface(int view) override;
    // The handle can be grabbed only while the display is enabled.
    void SetEnabled(bool enabled) override;
    void Bind(int view) override;
    void BindRegion(int view, const glm::vec4& bounds) override;
    void UnBind() override;
    glm::mat4 GetProjectionMatrix(int view) const override;
    void DrawCursor(int view) override;
    void TrigerFadeOut() override { m_fadeStart = Now(); }
    void Draw(const KZ::Camera* camera, bool menuOpen) override;
    bool HasHandleMenu() const override { return m_layout.HasHandleMenu(); }
    int32_t GetTransitionState() const override { return m_layout.GetTransitionState(); }
    void StartTransitionToDedicatedMode() override { m_layout.StartTransitionToDedicatedMode(); }
    void StartTransitionToNormalMode() override { m_layout.StartTransitionToNormalMode(); }
    void SetScreenSize(const KZ::ScreenBufferSizes& sizes) override { m_screenSizes = sizes; }
    glm::mat4 GetHandleObjectTransfrom() const override;
    void AddViewState(int view, KZ::DrawSignature& signature) const override;
    void DrawCover(const KZ::Camera* camera) override;
    // Known on the desktop once the menu has faded in and no transition runs; the headset's
    // bands follow the head and the hands, and are unknown.
    void AddCoverState(KZ::DepthKey& key) const override;

    KZ::RenderTarget* GetFrameBuffer(int view);
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_layout.GetMode(); }
    glm::ivec2 GetDPI() const { return m_layout.GetDPI(); }
    void SetViewVisible(int view, bool visible) override { m_layout.SetViewVisible(view, visible); }
    bool GetEnabled() const { return m_enabled; }
    bool ResetPosition() { return m_layout.ResetPosition(); }
    void SetIsLocationLocked(bool locked) { m_layout.SetIsLocationLocked(locked); }
    bool GetIsLocationLocked() const { return m_layout.GetIsLocationLocked(); }
    void SetHandleObjectTransform(const glm::mat4& transform) override;
    float RayDistance(const glm::vec3& origin, const glm::vec3& direction, int hand) override {
        const MenuViewIntersection hit = GetIntersection(origin, direction, hand);
        return hit.distance;
    }
    void SetRadial(bool right, const glm::mat4& transform, unsigned sections, int selected) override {
        SetRadialTransform(transform, right);
        SetActiveRadialSections(right, sections);
        SetSelectedRadial(selected, right);
    }
    void ChangeWristMenuWidthHeight(float scale) override;
    const VirtualDisplayLayout& GetLayout() const { return m_layout; }

    // Controllers: right first; the pointers' events go to the GUI receivers of `events`, and
    // controller poses map into the world through `world` (either may be null).
    void SetControllers(KZ::VR::IControllerPtr right, KZ::VR::IControllerPtr left);
    void SetEventManager(KZ::EventManager* events) { m_cursors.SetEventManager(events); }
    void SetWorldTransform(const KZ::VRWorldTransform* world) { m_world = world; }
    // 0 right, 1 left; any other controller is reported and gives -1.
    int GetControllerIndex(const KZ::VR::IControllerPtr& controller) const;
    // The controller's -Z axis from its position; with no menu open the wrist band alone.
    MenuViewIntersection GetIntersection(const KZ::VR::IControllerPtr& controller, bool menuOpen = true);
    MenuViewIntersection GetIntersection(const glm::vec3& origin, const glm::vec3& direction, int id);
    void CursorDown(const MenuViewIntersection& hit) { m_cursors.CursorDown(hit); }
    void CursorMove(const MenuViewIntersection& hit) { m_cursors.CursorMove(hit, m_layout); }
    void CursorUp(const MenuViewIntersection& hit) { m_cursors.CursorUp(hit); }
    void ReleaseCursor(int id) { m_cursors.ReleaseCursor(id); }
    void HideCursor(int id) { m_cursors.HideCursor(id); }
    int GetPrevIntersection(int id) const { return m_cursors.GetPrevIntersection(id); }
    const VirtualDisplayCursors& GetCursors() const { return m_cursors; }
    // Where the bands stand in the world: the head's pose at placement, then the handle's.
    const glm::mat4& GetDisplayTransform() const { return m_displayTransform; }
    const glm::mat4& GetWristTransform() const { return m_wristTransform; }
    // The grabbable handle the display follows.
    const std::shared_ptr<InteractiveSphere>& GetHandleObject() const { return m_handleObject; }
    // Puts the display's own handle in `scene` under `group`, where hands can grab it (the
    // core's object scene). A handle the display makes anew (Init) takes its place there.
    void PublishHandle(ObjectScene* scene, std::string group);
    // Another grabbable sphere (standing in a scene of its own) takes the handle's place; the
    // display follows it from now on and its own handle leaves the scene it was published in,
    // so no hand grabs a handle that moves nothing.
    void SetHandleObject(std::shared_ptr<InteractiveSphere> handle) { ReplaceHandle(std::move(handle), false); }
    // The handle's visible model (null when its file did not load) and its "glow" node.
    KZ::SceneNode* GetHandleModel() const { return m_handleModelRoot.get(); }
    KZ::SceneNode* GetHandleGlow() const { return m_handleGlow; }
    // The right controller's pose in the world, for the wrist band.
    void UpdateWristTransform();

    // The radial menus of the hands (views 5 right, 4 left; 7 and 6 sections only).
    void StartScaleTimer(bool isRight) { m_radial.StartScaleTimer(isRight, Now()); }
    void SetRadialTransform(const glm::mat4& transform, bool isRight) { m_radial.SetTransform(transform, isRight); }
    const glm::mat4& GetRadialTransform(bool isRight) const { return m_radial.GetTransform(isRight); }
    void SetActiveRadialSections(bool isRight, unsigned mask) { m_radial.SetActiveSections(isRight, mask); }
    void SetSelectedRadial(int section, bool isRight) { m_radial.SetSelected(section, isRight); }
    const VirtualDisplayRadial& GetRadial() const { return m_radial; }
    // Where the section markers go (a world matrix and an sRGB colour each): the core's
    // instanced spheres. They are queued once a frame, at the first draw after Update, since
    // every view of the frame draws the same queue.
    using SectionSink = std::function<void(const glm::mat4&, const glm::vec4&)>;
    void SetSectionSink(SectionSink sink) { m_sectionSink = std::move(sink); }

private:
    // `own`: a handle the display made, published where the display publishes its handle.
    void ReplaceHandle(std::shared_ptr<InteractiveSphere> handle, bool own);
    static int64_t Now();
    // (Re)creates the targets of views 0 to 5 at the layout's sizes.
    void MakeTargets();
    void MakeTarget(int view, const glm::ivec2& size);
    void DrawBand(int view, const glm::mat4& wvp, const glm::vec4& color);
    void MakeCursorSprite();
    // The display follows the handle once it is placed.
    void FollowHandle();
    void DrawRadialViews(const glm::mat4& pv);
    void LoadHandleModel(KZ::IMaterialFactory* materials);
    // The handle's model where the handle stands, then its glow added over it.
    void DrawHandle(const KZ::Camera& camera);

    VirtualDisplayLayout m_layout;
    uint32_t m_vertexBuffer = 0;
    uint32_t m_indexBuffer = 0;
    int32_t m_indexCount = 0;
    KZ::Shader* m_curvedShader = nullptr;
    KZ::Shader* m_screenSpaceShader = nullptr;
    KZ::Shader* m_shader = nullptr;  // the one in use during a draw
    std::array<std::unique_ptr<KZ::RenderTarget>, k_viewCount> m_frameBuffers;
    std::array<glm::ivec2, k_viewCount> m_targetSizes{};
    // Changes whenever a target is made anew (its picture is gone).
    std::array<uint64_t, k_viewCount> m_targetVersions{};
    int32_t m_previousFramebuffer = 0;
    bool m_scissored = false;  // a region is being redrawn
    glm::mat4 m_displayTransform{1.0f};
    glm::mat4 m_wristTransform{1.0f};
    std::shared_ptr<InteractiveSphere> m_handleObject;
    // Where the display publishes its own handle; m_handlePublished while the handle stands there.
    ObjectScene* m_handleScene = nullptr;
    std::string m_handleGroup;
    bool m_handlePublished = false;
    std::unique_ptr<KZ::SceneNode> m_handleModelRoot;
    KZ::SceneNode* m_handleGlow = nullptr;
    std::unique_ptr<KZ::Model> m_handleModel;
    VirtualDisplayCursors m_cursors;
    VirtualDisplayRadial m_radial;
    SectionSink m_sectionSink;
    bool m_sectionsQueued = false;
    KZ::VR::IControllerPtr m_rightController;
    KZ::VR::IControllerPtr m_leftController;
    const KZ::VRWorldTransform* m_world = nullptr;
    // The laser-pointer sprite: a GUI element drawn at each shown cursor.
    std::unique_ptr<KZ::GUIElement> m_cursorSprite;
    KZ::ScreenBufferSizes m_screenSizes;
    int64_t m_fadeStart = 0;
    bool m_enabled = false;
    bool m_initialised = false;
    bool m_cover = false;  // DrawCover's pass: the desktop menu tests depth too
};
