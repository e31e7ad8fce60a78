#pragma once
// One drawable: a shared mesh drawn with a shared material instance at one or more world
// matrices, with per-instance colours (stored linear) and a few per-draw values. Copies
// share the mesh and the instance.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "rendering/kzshader/kzshader.h"

namespace KZ {

class DrawSignature;
class DepthKey;
class Mesh;
class MaterialInstance;

class RenderProxy {
public:
    RenderProxy();

    void SetMesh(std::shared_ptr<Mesh> mesh) { m_mesh = std::move(mesh); }
    // Lets go of the mesh and material; the lists keep their capacity, so that assigning
    // another proxy over this one later allocates nothing.
    void ReleaseResources() {
        m_mesh.reset();
        m_material.reset();
    }
    const std::shared_ptr<Mesh>& GetMesh() const { return m_mesh; }
    void SetMaterial(std::shared_ptr<MaterialInstance> instance);
    const std::shared_ptr<MaterialInstance>& GetMaterial() const { return m_material; }

    // Colours are given in sRGB: rgb raised to 2.2, alpha kept.
    void AddColor(const glm::vec4& rgba);
    void SetColor(const glm::vec4& rgba);
    const glm::vec4& GetColor() const { return m_colors.front(); }
    const std::vector<glm::vec4>& GetColors() const { return m_colors; }
    void ResetColors() { m_colors.clear(); }

    void SetWorldMatrix(const glm::mat4& m);
    // Replaces the matrix at `index`; any index past the end (or negative) appends.
    void SetWorldMatrixAt(const glm::mat4& m, int index);
    // A hidden proxy stays in its node but is left out of the draw list.
    void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
    bool IsVisible() const { return m_visible != 0; }
    void SetFullyLit(bool flag) { m_fullyLit = flag ? 1 : 0; }
    void SetTime(float t) { m_time = t; }
    void SetUV0(const glm::vec2& v) { m_uvOffset = v; }
    void SetUVT(const glm::vec2& v) { m_uvScale = v; }
    void SetRimLight(float v) { m_rimLight = v; }

    void UploadMesh(bool instancing);
    // The full draw through the material instance. A proxy lacking its mesh, material
    // instance or world matrix draws nothing; the first such refusal is logged.
    void Draw(const glm::mat4& viewProjection, const glm::vec3& eyePosition);
    void DrawWithShader(Shader& shader, const glm::mat4& viewProjection, const glm::vec3& eyePosition);
    void SetStandardUniforms(Shader& shader, const glm::mat4& viewProjection, const glm::vec3& eyePosition);
    // Folds in what Draw sends: mesh, program, parameter values, textures and per-draw values.
    void AddDrawState(DrawSignature& signature) const;
    // What a draw of this proxy with `shader` (null: its material's) leaves in the depth.
    void AddToDepthKey(DepthKey& key, const Shader* shader) const;

    std::vector<glm::mat4> m_worldMatrix;

private:
    bool CanDraw(bool needMaterial);

    std::shared_ptr<Mesh> m_mesh;
    std::shared_ptr<MaterialInstance> m_material;
    Shader::Uniform m_sunDirection;
    Shader::Uniform m_sunLuminance;
    Shader::Uniform m_skyLuminance;
    std::vector<glm::vec4> m_colors;
    glm::vec2 m_uvOffset{0.0f, 0.0f};
    glm::vec2 m_uvScale{1.0f, 1.0f};
    float m_time = 0.0f;
    float m_rimLight = 0.0f;
    uint8_t m_fullyLit = 0;
    uint8_t m_visible = 1;
    // Shared by copies, so one model node says why it does not draw once, not every frame.
    std::shared_ptr<bool> m_refusalReported;
};

}  // namespace KZ
