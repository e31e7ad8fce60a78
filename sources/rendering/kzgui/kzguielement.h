#pragma once
// The base of the GUI toolkit: a named rectangle laid out by anchor rules inside its parent,
// drawn as a quad through its render proxy, owning its children and its actor. Also the
// element of class "Static".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "rendering/kzgui/kzguiactor.h"
#include "rendering/kzgui/kzguitypes.h"
#include "rendering/kzscene/kzrenderproxy.h"

namespace KZ {

class DrawSignature;
class EventManager;

class GUIElement {
public:
    GUIElement();
    virtual ~GUIElement();
    GUIElement& operator=(const GUIElement&) = delete;

    virtual void Draw(const glm::mat4& viewProjection, bool recursive);
    // Folds into `signature` everything a recursive Draw of this element would send now, so
    // that a target holding the tree's picture is drawn again only when it would differ, and
    // only where it differs: each element is an item bounded by its quad. A class that
    // overrides Draw overrides this or AddOwnState too.
    virtual void AddDrawState(DrawSignature& signature) const;
    virtual void RegisterEvents(EventManager& eventManager, uint8_t mask);
    virtual void UnregisterEvents();
    // The menus' names for the same: this element's receivers and its children's, on the
    // channels of `mask`, and their removal.
    void ConnectEvents(EventManager& eventManager, uint8_t mask) { RegisterEvents(eventManager, mask); }
    void DisconnectEvents() { UnregisterEvents(); }
    virtual void Update(const GUIScreen& screen, float dt, bool recursive);
    virtual void SetActive(bool active);
    // A new element of the same kind with this one's own fields; no actor, no children.
    virtual std::unique_ptr<GUIElement> Duplicate() const;

    // Sets the name and the actor (the default actor when none is given).
    void Init(const std::string& name, std::unique_ptr<GUIActor> actor = nullptr);
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    // Hides or shows the element with its children.
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    // Copies the proxy and looks up the widget uniforms of its material once.
    void SetRenderProxy(const RenderProxy& proxy);
    RenderProxy& GetRenderProxy() { return m_renderProxy; }

    GUIElement* AddChild(std::unique_ptr<GUIElement> child);
    // Taken out of the tree without being deleted; the caller owns the result.
    std::unique_ptr<GUIElement> RemoveChild(const GUIElement* child);
    std::unique_ptr<GUIElement> RemoveChildByName(const std::string& name);
    // Moves the children that `match` picks, in their order, to the end of `into`; the others
    // keep their order. One pass, and no allocation once `into` has room.
    void TakeChildren(bool (*match)(const GUIElement&), std::vector<std::unique_ptr<GUIElement>>& into);
    void DeleteChildren();
    GUIElement* FindElement(const std::string& name);
    GUIElement* GetElement(const std::string& name) { return FindElement(name); }
    template <class T>
    T* Find(const std::string& name) {
        return dynamic_cast<T*>(FindElement(name));
    }
    size_t GetChildCount() const { return m_children.size(); }
    GUIElement* GetChild(size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }

    void AddLayoutConstraint(GUIAnchor anchor, GUIUnit unit, float value);
    void SetLayoutConstraint(GUIAnchor anchor, GUIUnit unit, float value);
    void ClearLayoutConstraints() { m_constraints.clear(); }
    std::vector<GUILayoutConstraint>& GetLayoutConstraints() { return m_constraints; }

    void SetClipRect(const glm::vec2& leftTop, const glm::vec2& rightBottom);
    void HideChildrenExcept(const std::string& name, bool hide, const glm::vec4& color);
    void ForEachChild(const std::function<void(GUIElement&)>& function);
    // The index must lie inside the child list; outside it nothing is called.
    bool ApplyToChild(size_t index, const std::function<bool(GUIElement&)>& function);
    std::unique_ptr<GUIElement> Clone() const;
    GUIActor* GetActor() const { return m_actor.get(); }

    // The element's rectangle after layout and actor.
    GUIRect GetRect() const {
        return {m_center.x - m_halfSize.x, m_center.y + m_halfSize.y, m_center.x + m_halfSize.x,
                m_center.y - m_halfSize.y};
    }
    bool InsideOwnRect(float x, float y) const;
    bool InsideClipRect(float x, float y) const;

    RenderProxy m_renderProxy;
    glm::vec2 m_pixelSize{0.01f, 0.01f};
    glm::vec2 m_pointsPerPixel{1.0f, 1.0f};
    std::string m_name;
    bool m_hovered[2] = {false, false};
    bool m_pressed = false;
    float m_elapsed = 0.0f;
    GUIRect m_parentRect;
    glm::vec2 m_halfSize{0.0f};
    glm::vec2 m_center{0.0f};
    glm::vec2 m_textCorner{0.0f};
    glm::mat3 m_localTransform{1.0f};
    glm::vec2 m_rotation{1.0f, 0.0f};
    GUIRect m_clipRect;
    bool m_isRoot = true;
    uint8_t m_eventMask = 0xFF;
    bool m_visible = true;

protected:
    // Copies the element's own fields; the copy has no actor and no children.
    GUIElement(const GUIElement& other);
    // Layout and actor of this element only (steps before the children).
    void UpdateSelf(const GUIScreen& screen, float dt);
    void UpdateChildren(const GUIScreen& screen, float dt, const GUIRect& contentRect);
    // The quad of this element only, without culling.
    void DrawQuad(const glm::mat4& viewProjection);
    // This element's own share of AddDrawState (its quad), without its children.
    virtual void AddOwnState(DrawSignature& signature) const;
    bool IsCulled() const;
    void DrawChildren(const glm::mat4& viewProjection);
    // Writes a float parameter of the material instance when it has one.
    void SetMaterialFloat(const char* name, float value);

    std::vector<GUILayoutConstraint> m_constraints;
    std::vector<std::unique_ptr<GUIElement>> m_children;
    std::unique_ptr<GUIActor> m_actor;
    int32_t m_uniformLocal2dTransform = -1;
    int32_t m_uniformFocus = -1;
    int32_t m_uniformTexture = -1;
    int32_t m_uniformTexture2 = -1;
    uint32_t m_faultsReported = 0;
};

}  // namespace KZ
