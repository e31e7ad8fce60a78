#pragma once
// The placement of a project's volume in the room: the volume's local box (centred on the
// origin, in the project's own units) to room coordinates. The projects layer implements it
// (the user coordinate frame of a voxel project); the volume renderer, tools, the room and the
// annotation managers read and change a project's pose only through it.
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "volume/octreedriver/aabbf.h"

class GeometryRenderer;

struct TransformationRay {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f};
};

class ITransformation {
public:
    virtual ~ITransformation() = default;
    virtual aabbf GetBoundingBox() const = 0;
    virtual void SetBoundingBox(const aabbf& box) = 0;
    virtual void SetPosition(const glm::vec3& position) = 0;
    virtual void SetRotation(const glm::mat4& rotation) = 0;
    virtual void SetScale(float scale) = 0;
    virtual void SetOffset(const glm::vec3&) {}
    virtual void SetBaseTransform(const glm::mat4&) {}
    virtual void SetCorrection(const glm::vec3& correction) = 0;
    virtual glm::vec3 GetCorrection() const = 0;
    virtual glm::vec3 GetPosition() const = 0;
    virtual glm::mat4 GetRotation() const = 0;
    virtual float GetScale() const = 0;
    virtual glm::vec3 GetOffset() const { return glm::vec3(0.0f); }
    virtual glm::mat4 GetBaseTransform() const { return glm::mat4(1.0f); }
    // `colour` is RGBA, 0-255 each.
    virtual void DrawBoundingBox(GeometryRenderer& renderer, const glm::ivec4& colour) = 0;
    virtual glm::mat4 GetTransform() const = 0;
    virtual glm::mat4 GetCorrectedTransform() const = 0;
    virtual void SetWorldTransform(const glm::mat4& world) = 0;
    virtual void SetChairTransform(const glm::mat4&) {}
    virtual void SetTransform(const glm::mat4& transform) = 0;
    virtual glm::mat4 GetInverseTransform() const = 0;
    virtual glm::mat4 GetInverseCorrectedTransform() const = 0;
    virtual glm::mat4 GetLocalTransform() const = 0;
    virtual void Reset() = 0;
    virtual TransformationRay WorldRayToParent(const TransformationRay& ray) const = 0;
    virtual glm::vec3 WorldToLocal(const glm::vec3& point) const = 0;
    virtual glm::vec3 LocalToWorld(const glm::vec3& point) const = 0;
    virtual glm::vec3 WorldToParent(const glm::vec3& point) const { return point; }
    virtual float WorldToLocalLength(float length) const = 0;
    virtual float GetFitScale() const = 0;
    virtual void Rotate(const glm::mat4& rotation) = 0;
    // Returns whether the mode changed.
    virtual bool SetTableMode(bool on) = 0;

    // The volume renderer's names for the box and the corrected transform.
    aabbf GetBounds() const { return GetBoundingBox(); }
    glm::mat4 GetModelMatrix() const { return GetCorrectedTransform(); }
    glm::mat4 GetInverseModelMatrix() const { return GetInverseCorrectedTransform(); }
    glm::vec3 ModelToWorld(const glm::vec3& point) const { return LocalToWorld(point); }
    // A point of project coordinates mapped into the world with the model matrix.
    virtual glm::vec3 TransformPoint(const glm::vec3& point) const {
        return glm::vec3(GetModelMatrix() * glm::vec4(point, 1.0f));
    }
    // The tools' names for the same mappings. A scene point in project coordinates, through
    // the inverse model matrix, and back: the model matrix already holds the table offset, so
    // the two are exact inverses in either mode.
    glm::vec3 WorldToProject(const glm::vec3& point) const { return WorldToLocal(point); }
    glm::vec3 ProjectToWorld(const glm::vec3& point) const { return LocalToWorld(point); }
    glm::mat4 GetOffsetModelMatrix() const { return GetModelMatrix(); }
    // A scene length along the project's first axis in project units (sizes chosen in the
    // scene are stored this way).
    float WorldLengthToProject(float length) const {
        return length * glm::length(glm::vec3(GetInverseModelMatrix()[0]));
    }
    // Scene units per project unit along each project axis (the scale with the voxel
    // correction).
    glm::vec3 GetAxisScale() const {
        const glm::mat4 m = GetModelMatrix();
        return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
    }
    // The hand tools' names for the placement and the scaled world. The placement frame is the
    // translation to the placement position times the placement matrix (the base turn); the
    // world matrix is the pose without the voxel correction, the scaled world matrix the pose
    // with it (the model matrix).
    glm::mat4 GetPlacementMatrix() const { return GetBaseTransform(); }
    glm::vec3 WorldToPlacement(const glm::vec3& point) const { return WorldToParent(point); }
    glm::mat4 GetWorldMatrix() const { return GetTransform(); }
    glm::mat4 GetInverseWorldMatrix() const { return GetInverseTransform(); }
    void SetWorldMatrix(const glm::mat4& world) { SetWorldTransform(world); }
    glm::vec3 GetScaleVector() const { return GetCorrection(); }
    glm::mat4 GetScaledWorldMatrix() const { return GetCorrectedTransform(); }
    glm::mat4 GetInverseScaledWorldMatrix() const { return GetInverseCorrectedTransform(); }
    // The placement's turn times the pose's: the rotation of the local frame.
    glm::mat4 GetLocalRotationMatrix() const { return GetRotation(); }
    float WorldLengthToLocal(float length) const { return WorldToLocalLength(length); }
    // Scene units per project unit (the scale is the same on every axis).
    float GetScaleX() const { return GetScale(); }
    float GetInverseLargestExtent() const { return GetNormalizationFactor(); }
    TransformationRay WorldRayToPlacement(const TransformationRay& ray) const { return WorldRayToParent(ray); }
    // Takes a model matrix (GetModelMatrix's kind, with the voxel correction) back into the
    // pose: the correction is divided out before the pose is decomposed, so that setting the
    // model matrix that was read changes nothing.
    void SetModelMatrix(const glm::mat4& model) {
        const glm::vec3 c = GetCorrection();
        glm::mat4 pose = model;
        for (int i = 0; i < 3; ++i) pose[i] /= c[i];
        SetTransform(pose);
    }
    glm::mat4 GetRotationMatrix() const { return GetRotation(); }
    void SetRotationMatrix(const glm::mat4& rotation) { SetRotation(rotation); }
    float GetUnitFactor() const { return GetNormalizationFactor(); }
    // One over the longest side of the bounding box; 0.01 when that is not finite.
    float GetNormalizationFactor() const {
        const aabbf box = GetBoundingBox();
        const glm::vec3 side = box.max - box.min;
        float longest = side.x > side.y ? side.x : side.y;
        longest = longest > side.z ? longest : side.z;
        const float factor = 1.0f / longest;
        return factor - factor == 0.0f ? factor : 0.01f;
    }
};
