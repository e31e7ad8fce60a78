/*
 * Draws the queued spheres with one mesh whose instance buffers are refilled on each draw. The
 * constructor loads the model, prepares its "Sphere" node and gives it the instanced program.
 * AddInstance and ClearInstances then grow and empty two parallel lists, the matrices here and the
 * colours in the node's first render proxy, and NonGUIDraw reads both without emptying them.
 */
#include "materialmanager/primativemeshrenderer.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzmaterials/kzmaterialmanager.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzmodelloader.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"

PrimativeMeshRenderer::PrimativeMeshRenderer(Services services, const std::string& modelPath)
    : m_services(std::move(services)) {
    KZ::ModelLoader loader;
    loader.SetMaterialFactory(m_services.materialFactory);
    m_model = loader.Load(std::filesystem::path(modelPath), true);
    if (!m_model) {
        Print(LogError, "Instanced spheres: model %s did not load; no spheres are drawn", modelPath.c_str());
        return;
    }
    m_model->UploadMeshes(true);
    KZ::SceneNode* sphere = m_model->FindChild("Sphere");
    if (!sphere || sphere->m_renderProxies.empty() || sphere->m_localMatrix.empty()) {
        Print(LogError, "Instanced spheres: model %s has no drawable node \"Sphere\"", modelPath.c_str());
        return;
    }
    // A second transform makes the node's proxies instanced: the draw then uses the queued
    // matrices instead of the node's own one.
    sphere->m_localMatrix.push_back(sphere->m_localMatrix.front());
    sphere->MarkDirty();
    KZ::RenderProxy& proxy = sphere->m_renderProxies.front();
    // The model materials place one object by u_W; the instanced program reads each
    // sphere's matrix and colour from the instance buffers.
    KZ::Shader* shader = KZ::ShaderManager::GetInstance().GetShader("InstancedSphere.fs", "InstancedSphere.vs", "");
    if (shader && shader->GetProgramID() != KZ::Shader::k_noProgram)
        proxy.SetMaterial(KZ::MaterialManager::GetInstance().CreateMaterial("InstancedSphere", shader)->CreateInstance(
            "InstancedSphere"));
    else
        Print(LogError, "Instanced spheres: no program InstancedSphere");
    // The queue's colours pair with its matrices from the first one on.
    proxy.ResetColors();
    // Set last, so each early return above leaves it null, and queueing and drawing then do
    // nothing. A missing program is only logged and the node is kept.
    m_sphere = sphere;
}

// Defined here because deleting through the unique_ptr needs the complete KZ::SceneNode, which the
// header only forward-declares.
PrimativeMeshRenderer::~PrimativeMeshRenderer() = default;

void PrimativeMeshRenderer::AddInstance(const glm::mat4& world, const glm::vec4& color) {
    if (!m_sphere) return;
    m_model->MarkDirty();
    m_matrices.push_back(world);
    m_sphere->m_renderProxies.front().AddColor(color);
}

void PrimativeMeshRenderer::ClearInstances() {
    m_matrices.clear();
    if (m_sphere) m_sphere->m_renderProxies.front().ResetColors();
}

void PrimativeMeshRenderer::NonGUIDraw(KZ::Model& target) {
    if (!m_sphere || !m_model->m_visible || m_matrices.empty()) return;
    // Calling an empty std::function would throw, so it is tested before the camera itself.
    const KZ::Camera* camera = m_services.camera ? m_services.camera() : nullptr;
    if (!camera) return;
    const int count = static_cast<int>(m_matrices.size());
    KZ::RenderProxy proxy = m_sphere->m_renderProxies.front();
    const std::shared_ptr<KZ::Mesh>& mesh = proxy.GetMesh();
    // One instance count covers both buffers, so matrix i and colour i must both exist; with the
    // empty queue ruled out above, front() is valid too.
    if (!mesh || proxy.GetColors().size() != m_matrices.size()) return;
    mesh->SetInstanceCount(count);
    mesh->SetColorData(glm::value_ptr(proxy.GetColors().front()));
    mesh->UploadColors();
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The node's own placement applies first, then the queued matrix: with a placement that scales
    // by 0.5 and a queued move of 3 along x, the centre lands at 3, not 1.5.
    const glm::mat4 placement = m_sphere->GetWorldMatrix();
    m_drawMatrices.resize(m_matrices.size());
    for (size_t i = 0; i < m_matrices.size(); ++i) m_drawMatrices[i] = m_matrices[i] * placement;
    mesh->SetMatrixData(glm::value_ptr(m_drawMatrices.front()));
    mesh->UploadMatrices();
    target.SetRootNode(m_sphere);
    target.Draw(*camera);
    // Blending ends up off, whatever it was before the call.
    glDisable(GL_BLEND);
}
