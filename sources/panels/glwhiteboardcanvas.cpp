/*
 * Runs one compute program for both painting and clearing, with u_clear choosing between them.
 * Paint and Clear make the program current and set its uniforms, then Dispatch runs it over a
 * pixel rectangle and restores the GL state. Shader and texture are set up once in the
 * constructor; if the shader is missing, IsReady stays false and the other operations leave the
 * board alone.
 */
#include "panels/glwhiteboardcanvas.h"

#include <epoxy/gl.h>

#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexture.h"

// Each side is raised to at least 1, since texture storage of size zero is a GL error.
GlWhiteboardCanvas::GlWhiteboardCanvas(const glm::ivec2& size) : m_size(glm::max(size, glm::ivec2(1))) {
    m_shader = KZ::ShaderManager::GetInstance().GetComputeShader("Whiteboard.cs");
    if (!m_shader || m_shader->GetProgramID() == KZ::Shader::k_noProgram) {
        Print(LogWarning, "Whiteboard: the compute pass is not available; the board stays blank");
        m_shader = nullptr;
        return;
    }
    m_texture = KZ::Texture::Create();
    m_texture->Bind(0);
    // Sampled as RGBA8 on the screen, written as RGBA8UI by the pass (same size class).
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, m_size.x, m_size.y);
    // The storage has a single level, so the filter must be one that reads no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_texture->Unbind();
    m_texture->SetSize(m_size.x, m_size.y);
    // Fresh storage has undefined contents, so the board is cleared before anyone samples it.
    Clear();
}

bool GlWhiteboardCanvas::IsReady() const { return m_shader && m_texture; }

// The caller must have made the program current, because glUniform2i writes to the current one.
// Group counts round up in blocks of 4 pixels: an extent of 5 gives (5 + 3) / 4 = 2 groups.
void GlWhiteboardCanvas::Dispatch(const glm::ivec2& origin, const glm::ivec2& extent) {
    const GLuint program = m_shader->GetProgramID();
    glUniform2i(glGetUniformLocation(program, "u_origin"), origin.x, origin.y);
    glBindImageTexture(0, m_texture->GetName(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA8UI);
    glDispatchCompute(GLuint((extent.x + 3) / 4), GLuint((extent.y + 3) / 4), 1);
    // The pass's writes must be visible to the next pass, to sampling on the screen and to
    // glGetTexImage in ReadPixels.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindImageTexture(0, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA8UI);
    glUseProgram(0);
    // The program was changed by raw GL calls, so the tracked value is reset to one that no
    // program has.
    KZ::Shader::s_currentProgram = -1;
}

void GlWhiteboardCanvas::Paint(const Whiteboard::Stroke& s) {
    if (!IsReady()) return;
    glm::ivec2 min, max;
    Whiteboard::Bounds(s, m_size, min, max);
    if (max.x <= min.x || max.y <= min.y) return;
    const GLuint program = m_shader->GetProgramID();
    glUseProgram(program);
    glUniform2i(glGetUniformLocation(program, "u_lineSegmentPoint1"), s.startX, s.startY);
    glUniform2i(glGetUniformLocation(program, "u_lineSegmentPoint2"), s.endX, s.endY);
    glUniform1f(glGetUniformLocation(program, "u_radius"), s.radius);
    glUniform4i(glGetUniformLocation(program, "u_color"), s.red, s.green, s.blue, s.alpha);
    // Uniforms persist in the program, so after a Clear the flag would still be 1.
    glUniform1i(glGetUniformLocation(program, "u_clear"), 0);
    Dispatch(min, max - min);
}

void GlWhiteboardCanvas::Clear() {
    if (!IsReady()) return;
    const GLuint program = m_shader->GetProgramID();
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_clear"), 1);
    Dispatch(glm::ivec2(0), m_size);
}

void GlWhiteboardCanvas::ReadPixels(std::vector<uint8_t>& out) {
    // The buffer gets its full length even when the board is not ready; a 736 x 444 board takes
    // 1307136 bytes.
    out.resize(size_t(m_size.x) * m_size.y * 4);
    if (!IsReady()) return;
    m_texture->Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    m_texture->Unbind();
}
