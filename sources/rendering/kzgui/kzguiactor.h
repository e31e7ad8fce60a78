#pragma once
// Behaviour objects of GUI elements: after layout, an actor may move or resize its element
// while a pointer is over it. The default actor does nothing.
#include <memory>

#include <glm/vec2.hpp>

namespace KZ {

class RenderProxy;

class GUIActor {
public:
    GUIActor() = default;
    virtual ~GUIActor() = default;
    virtual void Update(float dt, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2& center, bool focus, bool pressed) {}
    // A fresh actor of the same kind, enabled whatever this one is.
    virtual std::unique_ptr<GUIActor> Clone() const { return std::make_unique<GUIActor>(); }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool IsEnabled() const { return m_enabled; }

protected:
    bool m_enabled = true;
};

// Slides right by 30 % of its half width while hovered.
class GUISlidingButtonActor : public GUIActor {
public:
    void Update(float dt, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2& center, bool focus, bool pressed) override;
    std::unique_ptr<GUIActor> Clone() const override { return std::make_unique<GUISlidingButtonActor>(); }
};

// Grows by 3 % while hovered.
class GUIHighlightGrowActor : public GUIActor {
public:
    void Update(float dt, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2& center, bool focus, bool pressed) override;
    std::unique_ptr<GUIActor> Clone() const override { return std::make_unique<GUIHighlightGrowActor>(); }
};

}  // namespace KZ
