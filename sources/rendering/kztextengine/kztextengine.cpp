/*
 * Draws marked-up text as textured quads through one glyph atlas, and measures and wraps it with
 * the same layout. DrawText has the pipeline turn a string into glyph elements and appends their
 * quads to the batch; Render sends the batch to OpenGL and empties it, either when called or when
 * the batch fills up. During layout the engine itself serves as the glyph source: FindFace picks a
 * face for a character, GetGlyph passes the request on to the atlas. Init must come first, then
 * the font styles, since Init empties the style list.
 */
#include "rendering/kztextengine/kztextengine.h"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "kzframework/kzassert.h"
#include "rendering/kzshader/kzshader.h"
#include "kzframework/kzstatistics.h"

namespace KZ {

// The atlas texels in a GL_RG8 texture.
class TextEngine::AtlasTexture : public IAtlasStore {
public:
    // The texture gets its storage without contents, which OpenGL leaves undefined, so the
    // constructor ends with Clear to write zeros.
    AtlasTexture() {
        m_texture = Texture::Create();
        m_texture->Bind(0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, GlyphAtlas::k_size, GlyphAtlas::k_size, 0, GL_RG, GL_UNSIGNED_BYTE,
                     nullptr);
        // The default minifying filter needs mipmaps; with only level 0 present the texture would
        // be incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        m_texture->Unbind();
        Clear();
    }

    void Clear() override {
        const std::vector<uint8_t> zeros(static_cast<size_t>(GlyphAtlas::k_size) * GlyphAtlas::k_size * 2, 0);
        Upload(0, 0, GlyphAtlas::k_size, GlyphAtlas::k_size, zeros.data());
    }

    void Upload(int x, int y, int width, int rows, const uint8_t* texels) override {
        m_texture->Bind(0);
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // Texels are two bytes and rows are tightly packed: a glyph 5 texels wide has 10-byte
        // rows, but with an alignment of 4 OpenGL would step 12 bytes per row, skewing the picture
        // and reading past the buffer.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, rows, GL_RG, GL_UNSIGNED_BYTE, texels);
        m_texture->Unbind();
        if (alignment != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }

    TexturePtr m_texture;
};

TextEngine& TextEngine::GetInstance() {
    static TextEngine s_engine;
    return s_engine;
}

TextEngine::TextEngine() = default;

TextEngine::~TextEngine() {
    // At exit the GL context may be gone already: the atlas texture then only drops its name.
    // FreeType follows the faces.
    m_pipeline.reset();
    // Atlas before texture, because the atlas was built on a reference to it.
    m_atlas.reset();
    m_atlasTexture.reset();
    m_families.clear();
    if (m_library) FT_Done_FreeType(m_library);
}

// A repeated call frees the earlier state first. A FreeType failure is logged and the setup goes
// on with a null library, so IsInitialised, which looks at the atlas, does not tell whether
// FreeType started.
void TextEngine::Init(const std::vector<Typeface>& typefaces) {
    if (IsInitialised()) Free();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        Print(LogError, "Text engine: FreeType could not be started");
        library = nullptr;
    }
    m_library = library;
    for (const Typeface& typeface : typefaces) {
        FontFamily family;
        for (int variant = 0; variant < 4; ++variant) {
            family.faces[variant] = FontFace::Open(m_library, typeface.paths[variant], typeface.faceIndex);
        }
        // A family is added even when some of its faces are missing, so its position here always
        // equals its position in `typefaces`, and font arguments can be computed from it.
        m_families.push_back(std::move(family));
    }
    m_primaryFamily = 0;
    m_splitter = std::make_unique<FontRunSplitter>(*this);
    m_styles.clear();
    m_atlasTexture = std::make_unique<AtlasTexture>();
    m_atlas = std::make_unique<GlyphAtlas>(
        m_library, [this](int32_t argument) { return FaceOf(argument); }, m_styles, *m_atlasTexture);
    // The screen size outlives Free, so a size set before Init reaches the new atlas here.
    if (m_screenWidth > 0 && m_screenHeight > 0) m_atlas->SetResolution(m_screenWidth, m_screenHeight);
    m_pipeline = std::make_unique<TextPipeline>(*m_splitter, *this);
    m_batch = std::make_unique<GlyphBatch>();
    m_batch->SetAtlasSize(GlyphAtlas::k_size, GlyphAtlas::k_size);
}

// Users go before what they use: the pipeline before the splitter, the atlas before its texture,
// the faces before the library. The screen size and the shader are kept for a later Init.
void TextEngine::Free() {
    m_batch.reset();
    m_pipeline.reset();
    m_atlas.reset();
    m_atlasTexture.reset();
    m_styles.clear();
    m_splitter.reset();
    m_families.clear();
    if (m_library) FT_Done_FreeType(m_library);
    m_library = nullptr;
}

// Returns a reference, so the case without an atlas needs an empty pointer that outlives the call.
const TexturePtr& TextEngine::GetAtlasTexture() const {
    static const TexturePtr s_none;
    return m_atlasTexture ? m_atlasTexture->m_texture : s_none;
}

// The index is the position in m_styles, and styles are never removed singly, so it holds until
// the next Init or Free. A repeated name adds another style, which GetFontIndex does not find
// because it stops at the first.
int32_t TextEngine::AddFontStyle(const std::string& name, int32_t height, int32_t stroke, int32_t shadow) {
    FontStyle style;
    style.name = name;
    style.index = static_cast<int32_t>(m_styles.size());
    style.height = height;
    style.stroke = stroke;
    style.shadow = shadow;
    m_styles.push_back(style);
    return style.index;
}

int32_t TextEngine::GetFontIndex(const std::string& name) const {
    for (const FontStyle& style : m_styles) {
        if (style.name == name) return style.index;
    }
    return 0;
}

std::vector<std::string> TextEngine::GetFontStyleNames() const {
    std::vector<std::string> names;
    names.reserve(m_styles.size());
    for (const FontStyle& style : m_styles) names.push_back(style.name);
    return names;
}

void TextEngine::SetScreenSize(int32_t width, int32_t height) {
    m_screenWidth = width;
    m_screenHeight = height;
    if (m_atlas) m_atlas->SetResolution(width, height);
}

// The size is held by the batch alone: without a batch the call has no effect, and after another
// Init it must be repeated.
void TextEngine::SetProjectionSize(const std::array<int32_t, 2>& size) {
    if (m_batch) m_batch->SetProjectionSize(size[0], size[1]);
}

// Falls back to the first face present when the wanted one is absent: a family with only slot 2
// answers 2 for variant 1. A family without faces yields 0, so callers still have to check the
// face for null.
int32_t TextEngine::ChooseSlot(const FontFamily& family, int variant) const {
    if (family.faces[variant]) return variant;
    for (int slot = 0; slot < 4; ++slot) {
        if (family.faces[slot]) return slot;
    }
    return 0;
}

// Splits the argument FindFace built: 6 is family 1, slot 2. Negative arguments and unknown
// families give null.
FT_FaceRec_* TextEngine::FaceOf(int32_t fontArgument) const {
    if (fontArgument < 0) return nullptr;
    const size_t family = static_cast<size_t>(fontArgument / 4);
    if (family >= m_families.size()) return nullptr;
    const FontFace* face = m_families[family].faces[ChooseSlot(m_families[family], fontArgument % 4)].get();
    return face ? face->Get() : nullptr;
}

// Tries the primary family first, then all families in order. The result names the slot really
// used, so family 1 with its bold-italic face gives 1 * 4 + 3 = 7. When no face has the character
// it returns 0 and leaves `glyphIndex` untouched.
int32_t TextEngine::FindFace(uint32_t codePoint, bool bold, bool italic, uint32_t& glyphIndex) {
    const int variant = (bold ? 1 : 0) + (italic ? 2 : 0);
    if (m_families.empty()) return 0;
    // Remembers the primary face, so that the loop over all families does not search it a second
    // time.
    FT_Face tried = nullptr;
    auto lookUp = [&](size_t family) -> bool {
        const int slot = ChooseSlot(m_families[family], variant);
        const FontFace* face = m_families[family].faces[slot].get();
        if (!face || face->Get() == tried) return false;
        const FT_UInt index = FT_Get_Char_Index(face->Get(), codePoint);
        if (family == static_cast<size_t>(m_primaryFamily)) tried = face->Get();
        // FreeType reports a character missing from the face as glyph index 0.
        if (index == 0) return false;
        glyphIndex = index;
        return true;
    };
    const size_t primary = static_cast<size_t>(m_primaryFamily);
    if (primary < m_families.size() && lookUp(primary)) {
        return static_cast<int32_t>(primary) * 4 + ChooseSlot(m_families[primary], variant);
    }
    for (size_t family = 0; family < m_families.size(); ++family) {
        if (lookUp(family)) return static_cast<int32_t>(family) * 4 + ChooseSlot(m_families[family], variant);
    }
    return 0;
}

GlyphInfo TextEngine::GetGlyph(uint32_t glyphIndex, int32_t fontArgument, int32_t style, uint16_t widthKey) {
    return m_atlas ? m_atlas->GetGlyph(glyphIndex, fontArgument, style, widthKey) : GlyphInfo{};
}

void TextEngine::DrawText(const std::string& text, const Colour& colour, int32_t style,
                          const std::array<float, 2>& position, int flags, bool convert) {
    if (!IsInitialised()) return;
    if (!ValidStyle(style)) {
        Print(LogWarning, "TextEngine::DrawText: font style %d refused, %zu styles exist", style, m_styles.size());
        return;
    }
    // The elements live in the pipeline's cache and are only good until its next Process, so they
    // are turned into quads at once.
    const auto& elements = m_pipeline->Process(text, colour.data(), style, m_screenWidth, m_screenHeight, convert,
                                               false, false);
    constexpr float k_oneSeventySecond = 1.0f / 72.0f;
    // On a screen 1920 wide, position 36 becomes 36 * 1920 / 72 = 960 pixels.
    const float x = position[0] * static_cast<float>(m_screenWidth) * k_oneSeventySecond;
    const float y = position[1] * static_cast<float>(m_screenHeight) * k_oneSeventySecond;
    m_batch->AddText(elements, x, y, flags, [this] { Render(); });
}

// Always lays out with conversion on. The colour does not change the size, but it is part of the
// cache key, so each colour gets its own layout.
std::array<int32_t, 2> TextEngine::MeasureText(const std::string& text, const Colour& colour, int32_t style,
                                               float* extent) {
    if (!IsInitialised() || !ValidStyle(style)) {
        if (IsInitialised()) {
            Print(LogWarning, "TextEngine::MeasureText: font style %d refused, %zu styles exist", style,
                  m_styles.size());
        }
        if (extent) *extent = 0.0f;
        return {0, 0};
    }
    const auto& elements = m_pipeline->Process(text, colour.data(), style, m_screenWidth, m_screenHeight, true,
                                               false, false);
    const TextSize size = MeasureElements(elements);
    if (extent) *extent = size.extent;
    return {size.width, size.height};
}

TextSize TextEngine::Measure(const std::string& text, int32_t style, bool convert) {
    if (!IsInitialised() || !ValidStyle(style)) return {};
    const Colour white{255, 255, 255, 255};
    return MeasureElements(
        m_pipeline->Process(text, white.data(), style, m_screenWidth, m_screenHeight, convert, false, false));
}

void TextEngine::Render() {
    if (!m_batch) return;
    // The batch is emptied even without a shader, because AddText relies on its flush callback to
    // make room.
    if (!m_shader) {
        m_batch->Clear();
        return;
    }
    m_shader->Use();
    const TexturePtr& texture = GetAtlasTexture();
    texture->Bind(0);
    const Shader::Uniform& sampler = m_shader->GetSlot(Shader::U_TEXTURE);
    if (sampler.location >= 0) {
        const GLint unit = 0;
        glUniform1iv(sampler.location, 1, &unit);
    }
    // With no buffer bound, the attribute and index pointers below are addresses in client memory;
    // with one bound they would be taken as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const GLint positionSlot = m_shader->GetSlot(Shader::A_POS).location;
    const GLint uvSlot = m_shader->GetSlot(Shader::A_UV).location;
    const GLint colourSlot = m_shader->GetSlot(Shader::A_COLOR).location;
    const auto* vertices = reinterpret_cast<const uint8_t*>(m_batch->GetVertices());
    const GLsizei stride = sizeof(GlyphVertex);
    // A program that lost an attribute (not linked) draws nothing rather than use slot -1.
    const bool ready = positionSlot >= 0 && uvSlot >= 0 && colourSlot >= 0;
    if (ready) {
        glEnableVertexAttribArray(static_cast<GLuint>(positionSlot));
        glEnableVertexAttribArray(static_cast<GLuint>(uvSlot));
        glEnableVertexAttribArray(static_cast<GLuint>(colourSlot));
        glVertexAttribPointer(static_cast<GLuint>(positionSlot), 2, GL_FLOAT, GL_FALSE, stride, vertices);
        glVertexAttribPointer(static_cast<GLuint>(uvSlot), 2, GL_FLOAT, GL_FALSE, stride, vertices + 8);
        // Not normalised: the shader receives the colour bytes as 0 to 255, not as 0 to 1.
        glVertexAttribPointer(static_cast<GLuint>(colourSlot), 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, vertices + 16);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_batch->GetIndexCount()), GL_UNSIGNED_SHORT,
                       m_batch->GetIndices());
        glDisableVertexAttribArray(static_cast<GLuint>(positionSlot));
        glDisableVertexAttribArray(static_cast<GLuint>(uvSlot));
        glDisableVertexAttribArray(static_cast<GLuint>(colourSlot));
    }
    Statistics::GetInstance().AddDrawCall();
    // Must come before Clear, which sets the index count to zero.
    Statistics::GetInstance().AddTriangles(static_cast<int>(m_batch->GetIndexCount() / 3));
    m_batch->Clear();
    texture->Unbind();
}

// Every candidate line is measured by a full layout. The width compared with `maxWidth` is the
// padded one: 100 pixels of advances count as 105.
std::string TextEngine::GetWordWrappedString(const std::string& text, int32_t maxWidth, int32_t style) {
    const Colour none = {0, 0, 0, 0};
    return WordWrap(text, maxWidth, [&](const std::string& candidate) { return MeasureText(candidate, none, style)[0]; });
}

}  // namespace KZ
