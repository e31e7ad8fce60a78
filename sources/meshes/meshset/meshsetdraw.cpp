// The render passes of a mesh set: the meshes, in the order the update sorted them, clipped
// by the cut planes, then outlines of the highlighted ones. Frame thread only.
#include <epoxy/gl.h>

#include <cmath>

#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"

// Fetches two shader programs on first use and draws the set's meshes with them. The main pass
// sends the per-set uniforms once, then loops over the meshes to filter, upload, colour and render
// each one. The outline pass draws only meshes already on the GPU, so it relies on the main pass
// having run before. Both passes change global GL state as they go and put fixed values back at
// the end, with the depth function as the one value read and restored.
void MeshSet::LoadShaders() {
    // The mesh shader doubles as the loaded flag, so a fetch that gave null is tried again on the
    // next call.
    if (m_meshShader) return;
    KZ::ShaderManager& shaders = KZ::ShaderManager::GetInstance();
    m_meshShader = shaders.GetShader("Mesh.fs", "Mesh.vs");
    m_highlightShader = shaders.GetShader("HighlightedSurface.fs", "HighlightedSurface.vs");
    if (!m_meshShader) return;
    m_meshShader->Use();
    const KZ::ProgramUniforms uniforms(*m_meshShader);
    uniforms.Int("u_texture", 10);
    // Unit length, halfway between +x and +z: 0.7071² + 0.7071² = 1.
    uniforms.Vec3("u_sunDirection", glm::vec3(0.70710677f, 0.0f, 0.70710677f));
    uniforms.Vec3("u_sunLuminance", glm::vec3(0.7f));
    uniforms.Vec3("u_skyLuminance", glm::vec3(0.3f));
    uniforms.Float("u_rimlight", 0.0f);
}

void MeshSet::OnNonUIRender(const KZ::Camera& camera, Pass pass) {
    if (m_meshes.empty()) return;
    LoadShaders();
    if (!m_meshShader || !m_meshShader->IsLinked()) return;
    MeshSession& session = Session();
    const glm::vec3 eye = glm::vec3(camera.GetInverseViewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    glDisable(GL_BLEND);
    if (ConfigManager::GetBoolVariable("renderMeshBackFaces"))
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    m_meshShader->Use();
    const KZ::ProgramUniforms uniforms(*m_meshShader);
    uniforms.Mat4("u_meshSetTransform", GetWorldMatrix());
    // The cut planes are kept in mesh-set space, so the shader gets both directions of the mapping
    // between that space and the world.
    uniforms.Mat4("u_meshSetInverse", glm::inverse(GetWorldMatrix()));
    float cutOffset = ConfigManager::GetFloatVariable("surfaceCutOffset");
    float shared = 0.0f;
    // The shared distance replaces the configured one only when following is on, the read succeeds
    // and the value is finite; otherwise the configured one stands.
    if (session.IsFollowingSharedMeshes() && session.ReadSharedMeshCutDistance(shared) && std::isfinite(shared))
        cutOffset = shared;
    uniforms.Float("u_cutOffset", cutOffset * session.GetProjectScale());
    // All ten slots are sent whatever the count; u_planeCount tells how many are active.
    uniforms.Vec4Array("u_planeDirections[0]", m_cutPlaneNormals.data(), k_cutPlaneCount);
    uniforms.Vec4Array("u_planePoints[0]", m_cutPlanePoints.data(), k_cutPlaneCount);
    uniforms.Int("u_planeCount", m_cutPlaneCount);
    uniforms.Vec3("u_eyePosition", eye);
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    const bool byLabel = ConfigManager::GetBoolVariable("colorMeshesByLabel");
    uniforms.Float("u_texLuminanceOff", ConfigManager::GetBoolVariable("meshTexLuminanceOn") ? 0.0f : 1.0f);
    for (const MeshPtr& held : m_meshes) {
        SurfaceMesh& mesh = *held;
        // An exact comparison, repeated below for blending: 0.99 already counts as translucent.
        // Both must agree, or a mesh would blend in the opaque pass.
        const bool opaque = mesh.GetOpacity() == 1.0f;
        if ((pass == Pass::Opaque && !opaque) || (pass == Pass::Translucent && opaque)) continue;
        // Meshes reach the set with their arrays; loaded ones give them up once on the GPU,
        // the others keep them for saving.
        if (!mesh.IsUploaded() && !mesh.Upload(mesh.IsFromRecord())) continue;
        const glm::mat4 w = GetMeshWorldMatrix(mesh);
        const glm::mat4 wvp = viewProjection * w;
        uniforms.Mat4("u_WVP", wvp);
        uniforms.Mat4("u_IWVP", glm::inverse(wvp));
        uniforms.Mat4("u_W", w);
        if (!m_reviewMode) {
            // This changes the mesh itself, so it stays visible after the request is cleared.
            if (m_showAll) mesh.SetVisible(true);
            if (!mesh.IsVisible()) continue;
            uniforms.Vec4("u_color", glm::vec4(mesh.GetColor(), mesh.GetOpacity()));
        } else {
            // Review mode ignores the visibility flag; the review tag alone decides what is drawn.
            if (!HasReviewTag(mesh)) continue;
            uniforms.Vec4("u_color", byLabel ? glm::vec4(0.0f, 0.0f, 0.7f, 1.0f)
                                             : glm::vec4(ReviewColor(mesh.GetName()), mesh.GetOpacity()));
        }
        uniforms.Float("u_hasColor", mesh.HasColors() ? 1.0f : 0.0f);
        uniforms.Float("u_hasTexture", mesh.HasTextureCoords() ? 1.0f : 0.0f);
        if (mesh.GetOpacity() != 1.0f) {
            // Left on: the sort puts every translucent mesh after the opaque ones.
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Depth writes stop but the depth test stays, so opaque meshes still hide translucent
            // ones while translucent ones don't hide each other.
            glDepthMask(GL_FALSE);
        }
        mesh.Render(*m_meshShader);
    }
    // The request must outlive the opaque pass, or hidden translucent meshes would miss it in the
    // pass that follows.
    if (pass != Pass::Opaque) m_showAll = false;
    glDisable(GL_BLEND);
    // glClear obeys the depth mask, so leaving it off would keep the next depth clear from
    // working.
    glDepthMask(GL_TRUE);
}

void MeshSet::NonGUIDraw(const KZ::Camera& camera) {
    if (!GetFirstHighlightedMesh()) return;
    LoadShaders();
    if (!m_highlightShader || !m_highlightShader->IsLinked()) return;
    GLint depthFunction = GL_LEQUAL;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    // Every fragment passes, so highlighted meshes show through whatever stands in front of them.
    glDepthFunc(GL_ALWAYS);
    m_highlightShader->Use();
    const KZ::ProgramUniforms uniforms(*m_highlightShader);
    uniforms.Float("u_instanced", 0.0f);
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    uniforms.Mat4("u_VP", viewProjection);
    MeshManager* manager = Session().GetMeshManager();
    for (const MeshPtr& held : m_meshes) {
        SurfaceMesh& mesh = *held;
        if (!mesh.IsHighlighted() || !mesh.IsUploaded()) continue;
        const glm::mat4 w = GetMeshWorldMatrix(mesh);
        uniforms.Mat4("u_W", w);
        uniforms.Mat4("u_WVP", viewProjection * w);
        uniforms.Vec4("u_highlightColor", glm::vec4(1.0f, 0.6f, 0.02f, 1.0f));
        uniforms.Float("u_mode", 1.0f);
        mesh.Render(*m_highlightShader);
        if (!manager || manager->GetMeshOpacity(held) > 0.0f) {
            // Near and far both map to 1.0, so with the test always passing this second draw
            // leaves the farthest depth where the mesh lies. A mesh whose managed opacity is 0
            // skips it.
            glDepthRange(1.0, 1.0);
            uniforms.Float("u_mode", 0.0f);
            mesh.Render(*m_highlightShader);
            // The full range must return before the next highlighted mesh draws.
            glDepthRange(0.0, 1.0);
        }
    }
    glDepthFunc(GLenum(depthFunction));
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}
