/*
 * Keeps a tree of rectangles that is laid out and drawn from the parent down. Update resolves the
 * constraints inside m_parentRect, lets the actor adjust the result, then hands the final
 * rectangle and the clip rectangle to the children, so a parent must be laid out before them.
 * Draw, AddDrawState and the hit tests read the stored centre and half size, and so reflect the
 * last layout. The y axis points up, which makes top the larger value in a GUIRect. Children are
 * owned by unique_ptr, and the raw pointers handed out are valid only while the element lives.
 */
#include "rendering/kzgui/kzguielement.h"

#include <cmath>
#include <cstdlib>

#include "kzframework/kzassert.h"
#include "kzframework/kzdrawsignature.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzshader/kzshader.h"

namespace KZ {

namespace {

// Shares m_faultsReported with the fault bits from ResolveLayout, so it must not overlap any of
// them.
constexpr uint32_t k_faultScreen = 0x100u;

}  // namespace

GUIElement::GUIElement() : m_actor(std::make_unique<GUIActor>()) {}

// A field neither listed here nor assigned in the body starts at its default. That is intended for
// the children, the actor and m_faultsReported, which lets a copy log its own faults; any other
// new field must be added by hand or Clone loses it.
GUIElement::GUIElement(const GUIElement& other)
    : m_renderProxy(other.m_renderProxy),
      m_pixelSize(other.m_pixelSize),
      m_pointsPerPixel(other.m_pointsPerPixel),
      m_name(other.m_name),
      m_pressed(other.m_pressed),
      m_elapsed(other.m_elapsed),
      m_parentRect(other.m_parentRect),
      m_halfSize(other.m_halfSize),
      m_center(other.m_center),
      m_textCorner(other.m_textCorner),
      m_localTransform(other.m_localTransform),
      m_rotation(other.m_rotation),
      m_clipRect(other.m_clipRect),
      m_isRoot(other.m_isRoot),
      m_eventMask(other.m_eventMask),
      m_visible(other.m_visible),
      m_constraints(other.m_constraints),
      m_uniformLocal2dTransform(other.m_uniformLocal2dTransform),
      m_uniformFocus(other.m_uniformFocus),
      m_uniformTexture(other.m_uniformTexture),
      m_uniformTexture2(other.m_uniformTexture2) {
    m_hovered[0] = other.m_hovered[0];
    m_hovered[1] = other.m_hovered[1];
}

GUIElement::~GUIElement() = default;

std::unique_ptr<GUIElement> GUIElement::Duplicate() const { return std::unique_ptr<GUIElement>(new GUIElement(*this)); }

void GUIElement::Init(const std::string& name, std::unique_ptr<GUIActor> actor) {
    m_name = name;
    m_actor = actor ? std::move(actor) : std::make_unique<GUIActor>();
}

void GUIElement::SetRenderProxy(const RenderProxy& proxy) {
    m_renderProxy = proxy;
    // The indices belong to one material, so they are cleared before the early return; DrawQuad
    // skips a parameter whose index is -1.
    m_uniformLocal2dTransform = m_uniformFocus = m_uniformTexture = m_uniformTexture2 = -1;
    const auto& instance = m_renderProxy.GetMaterial();
    if (!instance) return;
    m_uniformLocal2dTransform = instance->GetParameterIndex("u_local2dTransform");
    m_uniformFocus = instance->GetParameterIndex("u_focus");
    m_uniformTexture = instance->GetParameterIndex("u_texture");
    m_uniformTexture2 = instance->GetParameterIndex("u_texture2");
}

GUIElement* GUIElement::AddChild(std::unique_ptr<GUIElement> child) {
    if (!child) return nullptr;
    // UpdateSelf gives a root the whole screen as its parent rectangle; a child must keep the one
    // its parent passes down.
    child->m_isRoot = false;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

// Searches the whole subtree depth first and returns right after the erase, which invalidates the
// iterator. A pointer that isn't found gives null and changes nothing.
std::unique_ptr<GUIElement> GUIElement::RemoveChild(const GUIElement* child) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<GUIElement> taken = std::move(*it);
            m_children.erase(it);
            return taken;
        }
        if (auto found = (*it)->RemoveChild(child)) return found;
    }
    return nullptr;
}

// When names repeat, the first match in depth-first order is taken. This element's own name isn't
// compared.
std::unique_ptr<GUIElement> GUIElement::RemoveChildByName(const std::string& name) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if ((*it)->m_name == name) {
            std::unique_ptr<GUIElement> taken = std::move(*it);
            m_children.erase(it);
            return taken;
        }
        if (auto found = (*it)->RemoveChildByName(name)) return found;
    }
    return nullptr;
}

void GUIElement::TakeChildren(bool (*match)(const GUIElement&), std::vector<std::unique_ptr<GUIElement>>& into) {
    size_t kept = 0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        // Kept children slide down over the gaps. If B is picked from A, B, C, D, then A stays, C
        // moves to slot 1 and D to slot 2, and the resize to 3 drops the emptied last slot.
        if (match(*m_children[i]))
            into.push_back(std::move(m_children[i]));
        else if (kept++ != i)
            m_children[kept - 1] = std::move(m_children[i]);
    }
    m_children.resize(kept);
}

void GUIElement::DeleteChildren() { m_children.clear(); }

// Tests this element first and then each child's subtree in turn, so the first match wins when
// names repeat.
GUIElement* GUIElement::FindElement(const std::string& name) {
    if (m_name == name) return this;
    for (auto& child : m_children)
        if (GUIElement* found = child->FindElement(name)) return found;
    return nullptr;
}

void GUIElement::AddLayoutConstraint(GUIAnchor anchor, GUIUnit unit, float value) {
    m_constraints.push_back({anchor, unit, value});
}

// Rewrites each rule that has this anchor and adds none, so nothing happens when the anchor has no
// rule yet.
void GUIElement::SetLayoutConstraint(GUIAnchor anchor, GUIUnit unit, float value) {
    for (GUILayoutConstraint& rule : m_constraints)
        if (rule.anchor == anchor) rule.unit = unit, rule.value = value;
}

void GUIElement::SetClipRect(const glm::vec2& leftTop, const glm::vec2& rightBottom) {
    m_clipRect = {leftTop.x, leftTop.y, rightBottom.x, rightBottom.y};
    for (auto& child : m_children) child->SetClipRect(leftTop, rightBottom);
}

void GUIElement::HideChildrenExcept(const std::string& name, bool hide, const glm::vec4& color) {
    for (auto& child : m_children)
        if (child->m_name != name) child->m_visible = !hide;
    // The element is made transparent instead of invisible, because m_visible = false would also
    // stop the one child that should remain from being drawn.
    m_renderProxy.SetColor(hide ? glm::vec4(0.0f) : color);
}

void GUIElement::ForEachChild(const std::function<void(GUIElement&)>& function) {
    // Walking a copy lets the function add children or remove the one it is given. It must not
    // destroy a child still to be visited, whose pointer would dangle.
    std::vector<GUIElement*> copy;
    copy.reserve(m_children.size());
    for (auto& child : m_children) copy.push_back(child.get());
    for (GUIElement* child : copy) function(*child);
}

bool GUIElement::ApplyToChild(size_t index, const std::function<bool(GUIElement&)>& function) {
    QVASSERT(index < m_children.size(), "Child index %zu outside %zu children", index, m_children.size());
    if (index >= m_children.size()) return false;
    return function(*m_children[index]);
}

// Duplicate is virtual, so the copy has the derived class. The actor and children are then cloned
// separately, which leaves the two trees with no shared elements.
std::unique_ptr<GUIElement> GUIElement::Clone() const {
    std::unique_ptr<GUIElement> copy = Duplicate();
    copy->m_actor = m_actor ? m_actor->Clone() : std::make_unique<GUIActor>();
    copy->m_children.clear();
    for (const auto& child : m_children) copy->AddChild(child->Clone());
    return copy;
}

void GUIElement::RegisterEvents(EventManager& eventManager, uint8_t mask) {
    for (auto& child : m_children) child->RegisterEvents(eventManager, mask);
}

void GUIElement::UnregisterEvents() {
    for (auto& child : m_children) child->UnregisterEvents();
}

void GUIElement::SetActive(bool active) {
    for (auto& child : m_children) child->SetActive(active);
}

// The comparisons are strict: a point on the edge is outside, and an element of zero size is never
// hit.
bool GUIElement::InsideOwnRect(float x, float y) const {
    return std::fabs(m_center.x - x) < m_halfSize.x && std::fabs(m_center.y - y) < m_halfSize.y;
}

static bool InsideRect(const GUIRect& r, float x, float y) {
    return std::fabs((r.left + r.right) * 0.5f - x) < (r.right - r.left) * 0.5f &&
           std::fabs((r.top + r.bottom) * 0.5f - y) < (r.top - r.bottom) * 0.5f;
}

bool GUIElement::InsideClipRect(float x, float y) const { return InsideRect(m_clipRect, x, y); }

void GUIElement::UpdateSelf(const GUIScreen& screen, float dt) {
    const float halfWidth = screen.halfHeight * screen.aspect;
    // The screen is centred on the origin: a half height of 1 and an aspect of 2 give a rectangle
    // from -2 to 2 across and -1 to 1 up.
    if (m_isRoot) m_parentRect = m_clipRect = {-halfWidth, screen.halfHeight, halfWidth, -screen.halfHeight};
    int32_t width = screen.width;
    int32_t height = screen.height;
    if (width < 1 || height < 1) {
        // A minimised window: lay out as if one pixel were left rather than divide by zero.
        if (!(m_faultsReported & k_faultScreen))
            Print(LogError, "GUI element '%s' laid out on a screen of %d x %d pixels: using at least 1 pixel",
                  m_name.c_str(), width, height);
        // Layout runs on every update, so the bit limits the message to one per element.
        m_faultsReported |= k_faultScreen;
        width = width < 1 ? 1 : width;
        height = height < 1 ? 1 : height;
    }
    // The size of one pixel in layout units: a screen 4 units wide and 800 pixels across gives
    // 0.005.
    m_pixelSize = {2.0f * halfWidth / static_cast<float>(width), 2.0f * screen.halfHeight / static_cast<float>(height)};
    m_pointsPerPixel = screen.pointsPerPixel;
    uint32_t faults = 0;
    const GUIRect rect = ResolveLayout(m_constraints, m_parentRect, m_pixelSize, m_pointsPerPixel, &faults);
    // Keeps only faults not logged before: faults 3 with 1 already reported leaves 2.
    const uint32_t fresh = faults & ~m_faultsReported;
    if (fresh & k_layoutFaultZeroAspect)
        Print(LogError, "GUI element '%s' has a ConstAspect rule of 0: the rule is ignored", m_name.c_str());
    if (fresh & k_layoutFaultZeroPoints)
        Print(LogError, "GUI element '%s' has a point rule on a screen with 0 points per pixel: distance 0",
              m_name.c_str());
    m_faultsReported |= faults;
    m_halfSize = {(rect.right - rect.left) * 0.5f, (rect.top - rect.bottom) * 0.5f};
    m_center = {(rect.right + rect.left) * 0.5f, (rect.top + rect.bottom) * 0.5f};
    // Runs after the layout and before the children's, so they follow a rectangle that the actor
    // has moved or enlarged. Hover by either pointer counts.
    if (m_actor) m_actor->Update(dt, m_renderProxy, m_halfSize, m_center, m_hovered[0] || m_hovered[1], m_pressed);
    m_elapsed += dt;
    m_renderProxy.SetTime(m_elapsed);
    // The lower left corner measured from the top left of the screen, with y downwards. With half
    // extents 2 and 1, a corner at (-1, -0.5) becomes (1, 1.5).
    m_textCorner = {halfWidth + (m_center.x - m_halfSize.x), screen.halfHeight - (m_center.y - m_halfSize.y)};
}

void GUIElement::UpdateChildren(const GUIScreen& screen, float dt, const GUIRect& contentRect) {
    for (auto& child : m_children) {
        child->m_parentRect = contentRect;
        child->m_clipRect = m_clipRect;
        child->Update(screen, dt, true);
    }
}

void GUIElement::Update(const GUIScreen& screen, float dt, bool recursive) {
    UpdateSelf(screen, dt);
    if (recursive) UpdateChildren(screen, dt, GetRect());
}

// The rectangles are apart when their centres are farther from each other than the sum of the half
// sizes on either axis. With a clip range of -3 to 3 and a half width of 1, a centre at x = 5 is
// culled (5 > 4), one at 3.5 is not.
bool GUIElement::IsCulled() const {
    const glm::vec2 clipCenter{(m_clipRect.left + m_clipRect.right) * 0.5f, (m_clipRect.top + m_clipRect.bottom) * 0.5f};
    const glm::vec2 clipHalf{(m_clipRect.right - m_clipRect.left) * 0.5f, (m_clipRect.top - m_clipRect.bottom) * 0.5f};
    return std::fabs(m_center.x - clipCenter.x) > m_halfSize.x + clipHalf.x ||
           std::fabs(m_center.y - clipCenter.y) > m_halfSize.y + clipHalf.y;
}

// Does nothing when the material or the parameter is missing, so widgets can call it whatever
// material they have.
void GUIElement::SetMaterialFloat(const char* name, float value) {
    const auto& instance = m_renderProxy.GetMaterial();
    if (!instance || !instance->GetMaterial()) return;
    const int index = instance->GetParameterIndex(name);
    if (index < 0) return;
    instance->GetMaterial()->GetParameterAt(index).SetFloat(instance->GetValues(), value);
}

void GUIElement::DrawQuad(const glm::mat4& viewProjection) {
    const float c = m_rotation.x;
    const float s = m_rotation.y;
    // The columns are the scaled and rotated x axis, the same for y, and the centre. Without
    // rotation, the point (1, 1) lands on the upper right corner. m_rotation holds the cosine and
    // sine.
    m_localTransform = glm::mat3(glm::vec3(m_halfSize.x * c, m_halfSize.x * s, 0.0f),
                                 glm::vec3(-m_halfSize.y * s, m_halfSize.y * c, 0.0f),
                                 glm::vec3(m_center.x, m_center.y, 1.0f));
    const auto& instance = m_renderProxy.GetMaterial();
    if (!m_renderProxy.GetMesh() || !instance || !instance->GetMaterial()) return;
    Material& material = *instance->GetMaterial();
    float* values = instance->GetValues();
    if (m_uniformLocal2dTransform != -1) material.GetParameterAt(m_uniformLocal2dTransform).SetMat3(values, m_localTransform);
    if (m_uniformFocus != -1)
        material.GetParameterAt(m_uniformFocus).SetFloat(values, (m_hovered[0] || m_hovered[1]) ? 1.0f : 0.0f);
    if (m_uniformTexture != -1) material.GetParameterAt(m_uniformTexture).SetInt(values, 0);
    if (m_uniformTexture2 != -1) material.GetParameterAt(m_uniformTexture2).SetInt(values, 1);
    m_renderProxy.Draw(viewProjection, glm::vec3(0.0f));
}

void GUIElement::DrawChildren(const glm::mat4& viewProjection) {
    for (auto& child : m_children) child->Draw(viewProjection, true);
}

void GUIElement::Draw(const glm::mat4& viewProjection, bool recursive) {
    // A hidden or culled element takes its whole subtree with it, even children whose own
    // rectangles would be visible.
    if (!m_visible || IsCulled()) return;
    DrawQuad(viewProjection);
    if (recursive) DrawChildren(viewProjection);
}

void GUIElement::AddOwnState(DrawSignature& signature) const {
    // The inputs of DrawQuad's per-draw parameters, then what the proxy sends.
    signature.Add(m_center);
    signature.Add(m_halfSize);
    signature.Add(m_rotation);
    // Hover counts only if the material has u_focus; otherwise it can't change this quad and would
    // cause a needless redraw.
    signature.Add(static_cast<uint8_t>(m_uniformFocus != -1 && (m_hovered[0] || m_hovered[1])));
    m_renderProxy.AddDrawState(signature);
}

void GUIElement::AddDrawState(DrawSignature& signature) const {
    if (m_uniformLocal2dTransform != -1) {
        // The GUI programs draw the unit quad through the element's 2D transform.
        const glm::vec2 x = glm::abs(glm::vec2(m_halfSize.x * m_rotation.x, m_halfSize.y * m_rotation.y));
        const glm::vec2 y = glm::abs(glm::vec2(m_halfSize.x * m_rotation.y, m_halfSize.y * m_rotation.x));
        const float w = x.x + x.y, h = y.x + y.y;
        signature.BeginItem(m_center.x - w, m_center.y - h, m_center.x + w, m_center.y + h);
    } else if (m_renderProxy.GetMesh() && m_renderProxy.GetMaterial()) {
        signature.BeginUnboundedItem();  // a program of its own: it may draw anywhere
    } else {
        signature.BeginItem(m_center.x - m_halfSize.x, m_center.y - m_halfSize.y, m_center.x + m_halfSize.x,
                            m_center.y + m_halfSize.y);  // draws no quad
    }
    const bool drawn = m_visible && !IsCulled();
    // Recorded before the early return, so that hiding or showing an element changes the
    // signature. The test must match the one in Draw.
    signature.Add(static_cast<uint8_t>(drawn));
    if (!drawn) return;
    AddOwnState(signature);
    // The count makes adding or removing a child show up, and the walk uses the same order as
    // DrawChildren, since later quads are drawn after earlier ones.
    signature.Add(m_children.size());
    for (const auto& child : m_children) child->AddDrawState(signature);
}

}  // namespace KZ
