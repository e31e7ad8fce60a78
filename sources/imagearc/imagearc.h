#pragma once
// Lays the image panels of the active layers out on an arc around the user, one every 20
// degrees, at most the visible count at once, and scrolls the window over the panel list
// when a dragged panel swings the first slot past 150 degrees or back below 130. Frame
// thread only; no lock.
#include <functional>
#include <map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class ImagePanel;
class ImageRender;

class ImageArc {
public:
    // Panels come from `render` (the session's image render), which must outlive the arc.
    explicit ImageArc(ImageRender* render);

    // The preview's arc-layout query: true for the slides preview (panels lower, facing the
    // other way), false for the project preview. Installed by the preview's owner; without
    // it the answer is false.
    void SetArcLayoutQuery(std::function<bool()> query) { m_arcLayout = std::move(query); }

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void SetRadius(float radius) { m_radius = radius; }
    void SetVisibleCount(int count) { m_visibleCount = count; }
    int GetVisibleCount() const { return m_visibleCount; }
    void SetCenter(const glm::vec3& center) { m_center = center; }
    void SetOrientation(const glm::mat4& orientation) { m_orientation = orientation; }
    // Angles back to 130, 110, 90, 70, 50.
    void ResetAngles();

    // Drag input from the object mover.
    void BeginDrag(const glm::vec3& point);
    void SetDragHand(bool primary) { m_dragHand = primary; }
    void SetPrimaryHandPoint(const glm::vec3& point) { m_primaryHandPoint = point; }
    void SetSecondaryHandPoint(const glm::vec3& point) { m_secondaryHandPoint = point; }

    void Update();

    // Slot angles in degrees (shared by all layers).
    const std::vector<float>& GetAngles() const { return m_angles; }
    // The first index on the arc kept for the layer (0 when the layer has none yet).
    int GetFirstIndex(int layer) const;
    float GetDragRotation() const { return m_dragRotation; }

private:
    bool ArcLayout() const { return m_arcLayout && m_arcLayout(); }
    // Turns the first `count` slots by the hand's swing around the base point since the last
    // frame; returns the hand point.
    glm::vec3 DragStep(const glm::vec3& base, int count, ImagePanel& panel);

    ImageRender* m_render;
    std::function<bool()> m_arcLayout;
    float m_radius = 0.6f;
    std::map<int, int> m_firstIndex{{0, 0}, {1, 0}};
    int m_visibleCount = 5;
    bool m_enabled = false;
    std::vector<float> m_angles;
    glm::vec3 m_center{0.0f};
    glm::mat4 m_orientation{1.0f};
    glm::vec3 m_lastDragPoint{0.0f};
    glm::vec3 m_primaryHandPoint{0.0f};
    glm::vec3 m_secondaryHandPoint{0.0f};
    bool m_dragHand = true;
    float m_dragRotation = 0.0f;
};
