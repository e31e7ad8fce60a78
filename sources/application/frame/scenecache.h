#pragma once
// The desktop view's scene (room, sky and whatever else is drawn before the volumes), kept
// while only the volumes move: turning a project changes nothing around it, so the frames of
// the turn lay the volumes over the kept scene instead of drawing the scene again. The kept
// copy is single-sampled (a multisampled view is resolved into it once), and the frames drawn
// over it are too; a still view is always drawn whole.
#include <cstdint>

#include "kzframework/kzdepthkey.h"
#include "rendering/kztexture/kzglhandle.h"

class SceneCache {
public:
    // Whether the scene kept was drawn from `digest` at this size.
    bool Holds(const KZ::DepthKey::Digest& digest, int width, int height) const;
    // Keeps the scene drawn so far in the bound draw framebuffer (colour and depth, its
    // samples resolved), drawn from `digest`; the binding is left as it was. False, with
    // nothing kept, when the copy cannot be made.
    bool Keep(const KZ::DepthKey::Digest& digest, int width, int height);
    // Binds a target holding a copy of the kept scene, with its viewport, for the volumes to
    // be drawn over; returns the (single-sampled) depth texture they read. With `inWindow`
    // the kept colour is copied straight into the window's back buffer when it has the kept
    // scene's size and colour encoding: one copy a frame instead of two. The volumes then
    // read the kept depth itself and the window's depth is not the scene's, so nothing drawn
    // over it may test against the depth. Otherwise the copy goes to a target of the cache's own.
    uint32_t BeginOver(bool inWindow, int windowWidth, int windowHeight);
    // Copies the picture drawn since BeginOver into the window's back buffer, unless it was
    // drawn there.
    void Present();
    void Forget() { m_held = false; }
    // Frames drawn over the kept scene.
    int64_t GetReuseCount() const { return m_reuses; }

private:
    // A single-sampled colour and depth target in the formats given.
    struct Target {
        KZ::GLFramebuffer framebuffer;
        KZ::GLTexture colour, depth;
        int width = 0, height = 0;
        uint32_t colourFormat = 0, depthFormat = 0;
        bool Make(int w, int h, uint32_t colourFormat, uint32_t depthFormat);
    };

    // Whether the window's back buffer, bound for drawing, has the kept picture's encoding.
    bool WindowEncodesAsKept() const;

    Target m_kept, m_over;
    KZ::DepthKey::Digest m_digest;
    bool m_held = false;
    // The last frame was drawn in the window; a copy into it failed once for this kept scene.
    bool m_inWindow = false, m_windowRefused = false;
    int64_t m_reuses = 0;
};
