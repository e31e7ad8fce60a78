/*
 * Draws text labels through the text engine and histograms through their own shader. Both also
 * feed a draw signature with the state their drawing depends on, so whatever Draw starts to use
 * must be added there too.
 */
#include "rendering/kzgui/kzguilabel.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzdrawsignature.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztextengine/kztextengine.h"

namespace KZ {

std::array<float, 2> GUILabel::GetTextPosition() const {
    // The corner becomes a fraction of m_pixelSize, then is scaled by m_pointsPerPixel: 480 of
    // 1920 with a scale of 800 gives 0.25 * 800 = 200. A zero pixel size gives 0 instead of a
    // division by zero.
    const float x = m_pixelSize.x == 0.0f ? 0.0f : m_textCorner.x / m_pixelSize.x * m_pointsPerPixel.x;
    const float y = m_pixelSize.y == 0.0f ? 0.0f : m_textCorner.y / m_pixelSize.y * m_pointsPerPixel.y;
    return {x, y};
}

void GUILabel::Draw(const glm::mat4&, bool) {
    if (!m_visible || m_text.empty()) return;
    TextEngine& engine = TextEngine::GetInstance();
    if (!engine.IsInitialised()) return;
    // The sign is tested before the cast, which would turn -1, the default index, into a huge
    // number.
    if (m_fontIndex < 0 || static_cast<size_t>(m_fontIndex) >= engine.GetFontStyleCount()) {
        // Said once per label rather than by the text engine at every frame.
        if (!m_fontReported)
            Print(LogError, "Label '%s' names font style %d, which the text engine does not have: not drawn",
                  m_name.c_str(), m_fontIndex);
        m_fontReported = true;
        return;
    }
    engine.DrawText(m_text, m_color, m_fontIndex, GetTextPosition(), m_alignment, m_styleFlag);
}

void GUILabel::AddDrawState(DrawSignature& signature) const {
    signature.BeginUnboundedItem();  // the text may run past the element
    const bool drawn = m_visible && !m_text.empty();
    signature.Add(static_cast<uint8_t>(drawn));
    if (!drawn) return;
    const TextEngine& engine = TextEngine::GetInstance();
    // Draw depends on these two engine values as well, so the signature changes when the engine
    // becomes ready although no field of the label did.
    signature.Add(static_cast<uint8_t>(engine.IsInitialised()));
    signature.Add(engine.GetFontStyleCount());
    signature.Add(m_text);
    signature.Add(m_color);
    signature.Add(m_fontIndex);
    signature.Add(GetTextPosition());
    signature.Add(m_alignment);
    signature.Add(m_styleFlag);
}

GUIHistogram::GUIHistogram() : m_bins(256, glm::vec4(0.0f)) {}

void GUIHistogram::Draw(const glm::mat4& viewProjection, bool recursive) {
    const auto& instance = m_renderProxy.GetMaterial();
    if (m_visible && instance && instance->GetShader() && instance->GetMaterial()) {
        Shader& shader = *instance->GetShader();
        // glUniform4fv writes to the program in use, so this must come before the bins are sent.
        shader.Use();
        const Shader::Uniform bins = shader.GetUniform("u_histogram[0]");
        // A location of -1 means the program has no such active uniform; the empty test keeps
        // front() valid.
        if (bins.location != -1 && !m_bins.empty()) {
            // The shader declares its own array length; never send more than it holds.
            const GLsizei count = static_cast<GLsizei>(
                bins.size > 0 && static_cast<size_t>(bins.size) < m_bins.size() ? static_cast<size_t>(bins.size)
                                                                                 : m_bins.size());
            glUniform4fv(bins.location, count, glm::value_ptr(m_bins.front()));
        }
        Material& material = *instance->GetMaterial();
        // The matrix and thresholds go into the instance's values before the base class draws; a
        // negative index means the shader lacks the parameter.
        if (const int index = instance->GetParameterIndex("u_colorMatrix"); index >= 0)
            material.GetParameterAt(index).SetMat4(instance->GetValues(), m_colorMatrix);
        if (const int index = instance->GetParameterIndex("u_xThresholds"); index >= 0)
            material.GetParameterAt(index).SetVec2(instance->GetValues(), m_xThresholds);
    }
    GUIElement::Draw(viewProjection, recursive);
}

void GUIHistogram::AddOwnState(DrawSignature& signature) const {
    signature.AddBytes(m_bins.data(), m_bins.size() * sizeof(glm::vec4));
    signature.Add(m_colorMatrix);
    signature.Add(m_xThresholds);
    GUIElement::AddOwnState(signature);
}

}  // namespace KZ
