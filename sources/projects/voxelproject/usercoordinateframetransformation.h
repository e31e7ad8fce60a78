#pragma once
// A voxel project's placement in the room: the pose (position, rotation, uniform scale) of its
// local box, an extra offset and the chair's orientation in table mode, and the voxel shape
// correction applied after the pose.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "volume/octreedriver/itransformation.h"

class UserCoordinateFrameTransformation : public ITransformation {
public:
    aabbf GetBoundingBox() const override;
    void SetBoundingBox(const aabbf& box) override;
    void SetPosition(const glm::vec3& position) override;
    void SetRotation(const glm::mat4& rotation) override;
    void SetScale(float scale) override;
    void SetOffset(const glm::vec3& offset) override;
    void SetBaseTransform(const glm::mat4& base) override;
    void SetCorrection(const glm::vec3& correction) override;
    glm::vec3 GetCorrection() const override;
    glm::vec3 GetPosition() const override;
    glm::mat4 GetRotation() const override;
    float GetScale() const override;
    glm::vec3 GetOffset() const override;
    glm::mat4 GetBaseTransform() const override;
    void DrawBoundingBox(GeometryRenderer& renderer, const glm::ivec4& colour) override;
    glm::mat4 GetTransform() const override;
    glm::mat4 GetCorrectedTransform() const override;
    void SetWorldTransform(const glm::mat4& world) override;
    void SetTransform(const glm::mat4& transform) override;
    glm::mat4 GetInverseTransform() const override;
    glm::mat4 GetInverseCorrectedTransform() const override;
    glm::mat4 GetLocalTransform() const override;
    void Reset() override;
    TransformationRay WorldRayToParent(const TransformationRay& ray) const override;
    glm::vec3 WorldToLocal(const glm::vec3& point) const override;
    glm::vec3 LocalToWorld(const glm::vec3& point) const override;
    glm::vec3 WorldToParent(const glm::vec3& point) const override;
    float WorldToLocalLength(float length) const override;
    float GetFitScale() const override;
    void Rotate(const glm::mat4& rotation) override;
    bool SetTableMode(bool on) override;

    bool GetTableMode() const { return m_tableMode; }
    // Whether DrawBoundingBox would draw, and the dash length (0.1 room units in local units)
    // it would draw with.
    bool BoundingBoxOutline(float& dashLength);

private:
    // False (pose unchanged) when X has no usable scale or holds a NaN.
    bool DecomposeTransform(const glm::mat4& X);
    glm::mat4 GetParentFrame() const;

    glm::vec3 m_boxMin{-1.0f};
    glm::vec3 m_boxMax{1.0f};
    glm::vec3 m_correction{1.0f};
    glm::vec3 m_position{0.0f};
    glm::mat4 m_rotation{1.0f};
    glm::vec3 m_scale{1.0f};
    glm::vec3 m_offset{0.0f};
    glm::mat4 m_baseTransform{1.0f};
    bool m_tableMode = false;
};
