#pragma once
// Reading a texture back into client memory: glGetTexImage writes the whole level with the
// context's pack state, which other code may have left with a row length, skipped rows or a
// bound pack buffer. PackState sets rows padded to 4 bytes (as a raster's are) into client
// memory for its scope and gives the old state back; BoundTexture2DSize is the bound level's
// real size, the only size a read-back buffer may have.
#include <epoxy/gl.h>

namespace KZ {

class PackState {
public:
    PackState() {
        glGetIntegerv(GL_PACK_ALIGNMENT, &m_alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &m_rowLength);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &m_skipRows);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &m_skipPixels);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_buffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    ~PackState() {
        glPixelStorei(GL_PACK_ALIGNMENT, m_alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, m_rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, m_skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, m_skipPixels);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(m_buffer));
    }
    PackState(const PackState&) = delete;
    PackState& operator=(const PackState&) = delete;

private:
    GLint m_alignment = 4;
    GLint m_rowLength = 0;
    GLint m_skipRows = 0;
    GLint m_skipPixels = 0;
    GLint m_buffer = 0;
};

inline void BoundTexture2DSize(int& width, int& height) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    width = w;
    height = h;
}

}  // namespace KZ
