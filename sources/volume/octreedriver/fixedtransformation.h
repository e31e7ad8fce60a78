/*
 * Answers pose queries from a box, a matrix and a scale handed over at construction.
 * SetBoundingBox is the one setter with an effect; the others are empty, so callers written for a
 * movable pose run unchanged and the matrix stays as given. Plain, corrected and local transforms
 * are the same matrix, and the inverses are worked out from it on each call.
 */
#pragma once
// A transformation that stays where it is put: a box and one model matrix, no table mode, no
// correction. For renderings that place the volume themselves (snapshots, tests).
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "volume/octreedriver/itransformation.h"

class FixedTransformation : public ITransformation {
public:
    // The scale is stored as given, not derived from the matrix, so the caller must pass one that
    // matches it, and not zero, since WorldToLocalLength divides by it.
    FixedTransformation(const aabbf& box, const glm::mat4& model, float scale)
        : m_box(box), m_model(model), m_scale(scale) {}
    aabbf GetBoundingBox() const override { return m_box; }
    void SetBoundingBox(const aabbf& box) override { m_box = box; }
    void SetPosition(const glm::vec3&) override {}
    void SetRotation(const glm::mat4&) override {}
    void SetScale(float) override {}
    void SetCorrection(const glm::vec3&) override {}
    // Ones leave a matrix unchanged when the base class's SetModelMatrix divides the correction
    // out.
    glm::vec3 GetCorrection() const override { return glm::vec3(1.0f); }
    glm::vec3 GetPosition() const override { return glm::vec3(m_model[3]); }
    glm::mat4 GetRotation() const override { return glm::mat4(1.0f); }
    float GetScale() const override { return m_scale; }
    void DrawBoundingBox(GeometryRenderer&, const glm::ivec4&) override {}
    glm::mat4 GetTransform() const override { return m_model; }
    glm::mat4 GetCorrectedTransform() const override { return m_model; }
    void SetWorldTransform(const glm::mat4&) override {}
    // SetModelMatrix in the base class ends here, so it moves nothing either.
    void SetTransform(const glm::mat4&) override {}
    glm::mat4 GetInverseTransform() const override { return glm::inverse(m_model); }
    glm::mat4 GetInverseCorrectedTransform() const override { return glm::inverse(m_model); }
    glm::mat4 GetLocalTransform() const override { return m_model; }
    void Reset() override {}
    TransformationRay WorldRayToParent(const TransformationRay& ray) const override { return ray; }
    glm::vec3 WorldToLocal(const glm::vec3& p) const override { return glm::vec3(glm::inverse(m_model) * glm::vec4(p, 1.0f)); }
    glm::vec3 LocalToWorld(const glm::vec3& p) const override { return glm::vec3(m_model * glm::vec4(p, 1.0f)); }
    // With a scale of 0.5, a world length of 2 is 4 local units.
    float WorldToLocalLength(float d) const override { return d / m_scale; }
    float GetFitScale() const override { return 1.0f; }
    void Rotate(const glm::mat4&) override {}
    bool SetTableMode(bool) override { return false; }

private:
    aabbf m_box;
    glm::mat4 m_model;
    float m_scale;
};
