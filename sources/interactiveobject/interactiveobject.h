#pragma once
// Something in the scene a VR hand can point at, grab, move and release. Owners hold their
// objects through shared pointers and publish them in an ObjectScene; the object mover drives
// the hover, grab and release protocol through the On* calls on the frame thread.
#include <cstdint>
#include <functional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class InteractiveObject {
public:
    InteractiveObject() = default;
    virtual ~InteractiveObject() = default;
    InteractiveObject(const InteractiveObject&) = delete;
    InteractiveObject& operator=(const InteractiveObject&) = delete;

    virtual glm::mat4 GetModelMatrix() const = 0;
    // Takes position, rotation (and scale where the kind has one) from the matrix.
    virtual void SetModelMatrix(const glm::mat4& matrix) = 0;
    virtual bool HitTest(const glm::vec3& point, float tolerance) const = 0;
    // The mover may scale it with both hands.
    virtual bool IsScalable() const = 0;
    // The object follows the grabbing hand.
    virtual bool IsMovable() const = 0;
    virtual void SetOnGrab(std::function<void()> callback) { m_onGrab = std::move(callback); }
    virtual void SetOnHoverBegin(std::function<void(bool)> callback) { m_onHoverBegin = std::move(callback); }
    virtual void SetOnHoverEnd(std::function<void(bool)> callback) { m_onHoverEnd = std::move(callback); }
    virtual void SetOnRelease(std::function<void()> callback) { m_onRelease = std::move(callback); }
    virtual void SetOnSuperseded(std::function<void()> callback) { m_onSuperseded = std::move(callback); }
    // The user clicked this object, or clicked another object (or none) after this one.
    void SetOnClick(std::function<void()> callback) { m_onClick = std::move(callback); }
    void SetOnClickElsewhere(std::function<void()> callback) { m_onClickElsewhere = std::move(callback); }

    void SetPosition(const glm::vec3& position) { m_position = position; }
    // Stores both; a rotation whose [3][3] is not 1 is reported and stored anyway.
    void SetTransform(const glm::vec3& position, const glm::mat4& rotation);

    // Run the callbacks that are set; the hand flag tells the hands apart.
    void OnGrab();
    void OnHoverBegin(bool handFlag);
    void OnHoverEnd(bool handFlag);
    void OnRelease();
    void OnSuperseded();
    void OnClick();
    void OnClickElsewhere();

    glm::mat4 m_rotation{1.0f};
    glm::vec3 m_position{0.0f};
    // Only enabled objects are found by the registry.
    bool m_enabled = true;
    bool m_grabbed = false;
    // Hover flags per hand: primary is the hand whose hand flag is true.
    bool m_hoveredPrimary = false;
    bool m_hoveredSecondary = false;
    bool m_wasGrabbed = false;
    // Set while a grab has moved the object; its owner or the releasing tool clears it.
    bool m_moved = false;
    bool m_vibrateOnHover = true;
    // Preference among overlapping objects.
    int32_t m_priority = 0;

protected:
    std::function<void()> m_onGrab;
    std::function<void(bool)> m_onHoverBegin;
    std::function<void(bool)> m_onHoverEnd;
    std::function<void()> m_onRelease;
    std::function<void()> m_onSuperseded;
    std::function<void()> m_onClick;
    std::function<void()> m_onClickElsewhere;
};

// A box spanning [0, size] along its own axes from its origin corner, uniformly scaled.
class InteractiveBox : public InteractiveObject {
public:
    glm::mat4 GetModelMatrix() const override;
    void SetModelMatrix(const glm::mat4& matrix) override;
    // Does not look at m_enabled: the registry does.
    bool HitTest(const glm::vec3& point, float tolerance) const override;
    bool IsScalable() const override { return true; }
    bool IsMovable() const override { return true; }
    float GetScale() const { return m_scale; }

    glm::vec3 m_size{0.0f};
    float m_scale = 1.0f;
};

class InteractiveSphere : public InteractiveObject {
public:
    glm::mat4 GetModelMatrix() const override;
    void SetModelMatrix(const glm::mat4& matrix) override;
    bool HitTest(const glm::vec3& point, float tolerance) const override;
    bool IsScalable() const override { return false; }
    bool IsMovable() const override { return true; }
    void SetRadius(float radius) { m_radius = radius; }
    float GetRadius() const { return m_radius; }

private:
    float m_radius = 0.1f;
};

// A sphere the mover never moves (buttons).
class StaticInteractiveSphere : public InteractiveSphere {
public:
    bool IsMovable() const override { return false; }
};
