#pragma once
// What the menu state machine asks of the display its menus are drawn on: which views are
// shown, their surfaces and targets, and the display's own draw. `VirtualDisplay` is the
// real one; tests hand the machine a recording fake.
#include <cstdint>

#include <glm/mat4x4.hpp>

#include "rendering/kzgui/kzguitypes.h"
#include "kzframework/kzscreenbuffersizes.h"

namespace KZ {
class Camera;
class DepthKey;
class DrawSignature;
}

class MenuDisplay {
public:
    // Views: 0 the menu on top, 1 toolbar, 2 tool menu, 3 wrist menu, 4 and 5 the radial
    // menus of the left and right hand, 6 and 7 their sections only.
    static constexpr int k_viewCount = 8;
    // Transition states.
    enum Transition : int32_t { k_normal = 0, k_dedicated = 1, k_toDedicated = 2, k_toNormal = 3 };

    virtual ~MenuDisplay() = default;

    virtual bool IsViewVisible(int view) const = 0;
    // The screen a view's tree is laid out on; may re-create view 0's target on the desktop.
    virtual KZ::GUIScreen GetSurface(int view) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void Bind(int view) = 0;
    // Bind for redrawing only the part of the view's target under `bounds` (left, bottom,
    // right, top in the units of its trees, as GetProjectionMatrix maps them): the rest keeps
    // its picture. A display that cannot binds the whole view.
    virtual void BindRegion(int view, const glm::vec4& bounds) { Bind(view); }
    virtual void UnBind() = 0;
    virtual glm::mat4 GetProjectionMatrix(int view) const = 0;
    virtual void DrawCursor(int view) = 0;
    virtual void TrigerFadeOut() = 0;
    virtual void Draw(const KZ::Camera* camera, bool menuOpen) = 0;
    virtual bool HasHandleMenu() const = 0;
    virtual int32_t GetTransitionState() const = 0;
    virtual void StartTransitionToDedicatedMode() = 0;
    virtual void StartTransitionToNormalMode() = 0;
    virtual void SetScreenSize(const KZ::ScreenBufferSizes& sizes) = 0;
    virtual glm::mat4 GetHandleObjectTransfrom() const = 0;
    // Shows or hides a view (the wrist and radial views come and go with tools and projects).
    virtual void SetViewVisible(int view, bool visible) {}
    // The wrist band's width follows the channel count (1 for four channels).
    virtual void ChangeWristMenuWidthHeight(float scale) {}
    // The mirrored display of another user's menu: placed by the shared handle transform, hit
    // by that user's rays (the distance along the ray as controller 0 right or 1 left; 0 or
    // less for a miss), and showing other users' radial menus (views 7 right, 6 left) where
    // they opened.
    virtual void SetHandleObjectTransform(const glm::mat4& transform) {}
    virtual float RayDistance(const glm::vec3& origin, const glm::vec3& direction, int hand) { return -1.0f; }
    virtual void SetRadial(bool right, const glm::mat4& transform, unsigned sections, int selected) {}
    // Folds into `signature` what a view's picture depends on besides its tree: its target,
    // size and text scale, and the cursors drawn into it. A display that cannot say marks it
    // volatile, and its views are drawn every frame.
    virtual void AddViewState(int view, KZ::DrawSignature& signature) const;
    // The open menu drawn again into the depth alone, under the depth range and colour mask the
    // caller set, so that what is drawn afterwards stays behind it: unlike the picture pass, the
    // flat desktop menu then tests and writes depth as the headset's bands do.
    virtual void DrawCover(const KZ::Camera* camera) { Draw(camera, true); }
    // Folds into `key` what that cover depends on besides the views' pictures and the camera.
    // A display that cannot say marks the key unknown.
    virtual void AddCoverState(KZ::DepthKey& key) const;

    // The event mask of a view's controls: 1, 2, 28 (the tool menu with both tools' own
    // menus), 32; 0 for the radial views and outside 0-7.
    static uint8_t GetMask(int view);
};
