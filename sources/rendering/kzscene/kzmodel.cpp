/*
 * Flattens visible scene nodes into an array of proxies with their world matrices filled in, then
 * draws that array. SetRootNode appends, so several trees can share one list before a draw. m_used
 * marks the live part of m_proxies, and entries past it are old slots waiting for reuse. Draw
 * empties the list when done, while DrawWithShader can leave it for another pass. Time reaches the
 * proxies only at draw, so UpdateClock has to run before that to have an effect on the frame.
 */
#include "rendering/kzscene/kzmodel.h"

#include <epoxy/gl.h>

#include <chrono>

#include "kzframework/kzcamera.h"
#include "kzframework/kzdepthkey.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kztexture/kztexture.h"

namespace KZ {

namespace {

double NowSeconds() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<double>(static_cast<uint64_t>(ms.count())) * 0.001;
}

}  // namespace

Model::Model() : m_lastTime(NowSeconds()) {}

Model::~Model() = default;

Model& Model::SetRootNode(SceneNode* node) {
    if (!node)
        return *this;
    const glm::mat4 world = node->GetWorldMatrix();
    for (const RenderProxy& proxy : node->m_renderProxies) {
        if (!proxy.IsVisible())
            continue;
        if (m_used == m_proxies.size())
            m_proxies.push_back(proxy);
        else
            m_proxies[m_used] = proxy;
        RenderProxy& copy = m_proxies[m_used++];
        copy.SetWorldMatrix(world);
        if (node->m_localMatrix.size() > 1)
            for (size_t i = 0; i < node->m_localMatrix.size(); ++i)
                copy.SetWorldMatrixAt(world, static_cast<int>(i));
    }
    for (int i = 0; i < node->GetChildCount(); ++i) {
        // Hiding a node cuts off its whole subtree here, but the node passed in by the caller is
        // listed without a look at its own m_visible.
        SceneNode* child = node->GetChild(i);
        if (child->m_visible)
            SetRootNode(child);
    }
    return *this;
}

void Model::AddToDepthKey(const Shader* shader) const {
    if (!m_depthKey || m_used == 0) return;
    GLboolean test = GL_FALSE, write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_TEST, &test);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    if (!test || !write) return;
    // The depth function and range decide what survives as much as the geometry does.
    GLint function = 0;
    GLfloat range[2] = {0.0f, 1.0f};
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    glGetFloatv(GL_DEPTH_RANGE, range);
    m_depthKey->Add(function);
    m_depthKey->Add(range);
    m_depthKey->Add(uint64_t(m_used));
    for (size_t i = 0; i < m_used; ++i) m_proxies[i].AddToDepthKey(*m_depthKey, shader);
}

void Model::Draw(const Camera& camera) {
    // Has to precede Clear, which sets m_used to zero and would leave nothing to add.
    AddToDepthKey(nullptr);
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    const glm::vec3 eye = glm::vec3(camera.GetInverseViewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    for (size_t i = 0; i < m_used; ++i) {
        m_proxies[i].SetTime(m_time);
        m_proxies[i].Draw(viewProjection, eye);
    }
    Clear();
}

void Model::DrawWithShader(const Camera& camera, Shader& shader, bool clearAfter) {
    AddToDepthKey(&shader);
    const glm::mat4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    const glm::vec3 eye = glm::vec3(camera.GetInverseViewMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    for (size_t i = 0; i < m_used; ++i) {
        m_proxies[i].SetTime(m_time);
        m_proxies[i].DrawWithShader(shader, viewProjection, eye);
    }
    if (clearAfter)
        Clear();
}

void Model::UpdateClock() {
    // Subtracting in double keeps the milliseconds: near 1,000,000 seconds of clock time a float
    // moves in steps of 0.0625.
    const double now = NowSeconds();
    m_time += static_cast<float>(now - m_lastTime);
    m_lastTime = now;
}

}  // namespace KZ
