/*
 * Manages the choice of render and colour palette on top of lists shared by the whole process.
 * Switching renders normally carries parameters and options over from the old one by way of its
 * JSON document. Palettes are picked by text id or by an older number, and the chosen texture is
 * bound for drawing by ApplyCurrentPalette. One added palette at a time lives in a render target
 * owned by the object, and m_raster holds pixels on the CPU side.
 */
#include "volume/renderschemes/renderschemes.h"

#include <epoxy/gl.h>
#include <json/value.h>

#include "volume/renderschemes/texturereadback.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kztexture/kzglcontext.h"
#include "rendering/kztexture/kztexture.h"

// ---- process-wide lists --------------------------------------------------------------------

std::vector<RenderSchemes::Render>& RenderSchemes::GetRenders() {
    // A local static is created on first use, so the list is ready even for code that runs during
    // static initialisation.
    static std::vector<Render> s_renders;
    return s_renders;
}

RenderSchemes::PaletteMap& RenderSchemes::GetPalettes() {
    static PaletteMap s_palettes;
    return s_palettes;
}

RenderSchemes::RasterMap& RenderSchemes::GetPaletteRaster() {
    static RasterMap s_rasters;
    return s_rasters;
}

RenderSchemes::OldPaletteMap& RenderSchemes::GetOldPalettes() {
    static OldPaletteMap s_old;
    return s_old;
}

// The loaded renders own programs of the window's context: they go with it, and the next
// window's application loads its own.
void RenderSchemes::Free() {
    GetRenders().clear();
    // The raster and old-number maps are not cleared here, so their entries outlast the window.
    GetPalettes().clear();
}

// ---- construction ----------------------------------------------------------------------------

RenderSchemes::RenderSchemes()
    : m_renders(GetRenders()),
      m_palettes(GetPalettes()),
      m_paletteRasters(GetPaletteRaster()),
      m_oldPalettes(GetOldPalettes()),
      m_paletteTarget(std::make_shared<KZ::RenderTarget>()) {
    // Render 0 is activated only if renders are already loaded, so loading should come before
    // construction.
    if (!m_renders.empty()) ActivateRender(0, false);
    m_currentPaletteID.clear();
    // Starts at size 0 by 0; AddPalette gives the target its real size. Without a context this is
    // left for AddPalette to do.
    if (KZ::HasCurrentGLContext()) m_paletteTarget->Init(0, 0, false, true, false, true);
}

RenderSchemes::~RenderSchemes() = default;
// The palette target is held by shared pointer, so a copy draws on the same one: adding a palette
// through either object overwrites the texture of both.
RenderSchemes::RenderSchemes(const RenderSchemes&) = default;
RenderSchemes& RenderSchemes::operator=(const RenderSchemes&) = default;

// ---- renders ----------------------------------------------------------------------------------

void RenderSchemes::ActivateRender(int index, bool keepRenderSettings) {
    if (index < 0 || index >= GetRenderCount()) {
        Print(LogWarning, "Render %d does not exist; %d renders are loaded", index, GetRenderCount());
        return;
    }
    // The new render keeps its own parameters and options when asked to, or when there is no valid
    // old render to take them from.
    if (keepRenderSettings || m_currentRenderID < 0 || m_currentRenderID >= GetRenderCount()) {
        m_currentRenderID = index;
        m_renders[static_cast<size_t>(index)].ActivateVariant();
        return;
    }
    Render& old = m_renders[static_cast<size_t>(m_currentRenderID)];
    // The old state is captured before the next render is touched, because both may be the same
    // object when the index does not change.
    const Json::Value parameters = old.Serialize();
    std::map<std::string, bool> options;
    // Options that are off are recorded too, so they get switched off in the next render and not
    // just left as they were there.
    for (const auto& option : old.GetOptions()) options[option.name] = old.IsOptionEnabled(option.name);
    m_currentRenderID = index;
    Render& next = m_renders[static_cast<size_t>(index)];
    next.Deserialize(parameters);
    // Applied in name order with rules on, so where two carried options exclude each other, the
    // order and the rules decide. An option the next render lacks matches no variant and changes
    // nothing.
    for (const auto& [name, enabled] : options) next.EnableOption(name, enabled, true);
    // Still needed after the loop: EnableOption returns early for options already in the right
    // state, and there may be no options at all.
    next.ActivateVariant();
}

void RenderSchemes::ApplyCurrentRender() {
    if (Render* render = GetCurrentRender()) render->Apply();
}

void RenderSchemes::IncreaseCurrentRender() {
    const int count = GetRenderCount();
    // Guards the modulo below against division by zero.
    if (count == 0) return;
    ActivateRender((m_currentRenderID + 1) % count, false);
}

void RenderSchemes::DecreaseCurrentRender() {
    const int count = GetRenderCount();
    if (count == 0) return;
    // Adding count first keeps the sum from going negative: with 3 renders, index 0 gives (0 + 3 -
    // 1) % 3 = 2.
    ActivateRender((m_currentRenderID + count - 1) % count, false);
}

RenderSchemes::Render* RenderSchemes::GetCurrentRender() { return GetRender(m_currentRenderID); }

RenderSchemes::Render* RenderSchemes::GetRender(int index) {
    if (index < 0 || index >= GetRenderCount()) return nullptr;
    return &m_renders[static_cast<size_t>(index)];
}

// The slice render is found by position alone, so the fourth render loaded must be the one for
// slices. With fewer than four the result is null.
RenderSchemes::Render* RenderSchemes::GetSliceRender() { return GetRender(3); }

// ---- palettes -------------------------------------------------------------------------------

std::shared_ptr<KZ::Texture> RenderSchemes::GetCurrentPalette() { return m_palettes[m_currentPaletteID]; }

// Returns 0 when the current palette has no old number, so 0 alone does not prove a match.
int RenderSchemes::GetCurrentPaletteIDint() const {
    for (const auto& [number, id] : m_oldPalettes)
        if (id == m_currentPaletteID) return number;
    return 0;
}

void RenderSchemes::NextPalette() {
    auto it = m_palettes.find(m_currentPaletteID);
    if (it == m_palettes.end()) return;
    ++it;
    // Wraps from the last id to the first, in map order. If the current id is not in the map, the
    // choice stays unchanged.
    if (it == m_palettes.end()) it = m_palettes.begin();
    m_currentPaletteID = it->first;
}

void RenderSchemes::PreviousePalette() {
    auto it = m_palettes.find(m_currentPaletteID);
    if (it == m_palettes.end()) return;
    if (it == m_palettes.begin()) it = m_palettes.end();
    // From the first entry, it was moved to the end, so this step lands on the last one. The map
    // cannot be empty here, as the id was found in it.
    --it;
    m_currentPaletteID = it->first;
}

// The number is translated to an id, and both the number and its palette must be known; otherwise
// the current palette stays.
void RenderSchemes::SetCurrentPalette(int oldNumber) {
    if (oldNumber < 0) return;
    const auto old = m_oldPalettes.find(oldNumber);
    if (old == m_oldPalettes.end() || !m_palettes.count(old->second)) return;
    m_currentPaletteID = old->second;
}

void RenderSchemes::SetCurrentPalette(std::string id) {
    m_currentPaletteID = std::move(id);
    // An id without a raster gets a default one, and the lookup adds it to the map. Unlike the
    // numbered overload, this one accepts ids that are not loaded.
    m_raster = m_paletteRasters[m_currentPaletteID];
}

void RenderSchemes::AddPalette(const std::string& id, const Raster& pixels) {
    const glm::ivec3 size = pixels.GetSize();
    const bool rgb = pixels.GetDataType() == Raster::RGB8;
    if (KZ::HasCurrentGLContext() && m_paletteTarget) {
        if (m_paletteTarget->GetColorTexture() == nullptr) m_paletteTarget->Init(size.x, size.y, false, true, false, true);
        else m_paletteTarget->Resize(size.x, size.y);
        if (auto texture = m_paletteTarget->GetColorTexture()) {
            // Anything but RGB8 is loaded as RGBA8 bytes; a raster too small for that is not read.
            const size_t needed = static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * (rgb ? 3u : 4u);
            texture->Bind(0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            if (pixels.GetDataSize() >= needed && size.x > 0 && size.y > 0)
                glTexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB8 : GL_RGBA8, size.x, size.y, 0, rgb ? GL_RGB : GL_RGBA,
                             GL_UNSIGNED_BYTE, pixels.GetScanLinePtr(0, 0));
            else
                Print(LogError, "Palette %.80s holds fewer bytes than its size needs; not uploaded", id.c_str());
            texture->Unbind();
            texture->SetSize(size.x, size.y);
        }
    }
    m_currentPaletteID = id;
    m_raster = pixels;
    // The single target now holds the new pixels, so the previously added id must not go on
    // offering that texture. Erasing first also lets the same id be added again, since emplace
    // does not replace an existing entry.
    if (!m_addedPaletteID.empty()) m_palettes.erase(m_addedPaletteID);
    m_palettes.emplace(id, m_paletteTarget ? m_paletteTarget->GetColorTexture() : nullptr);
    m_addedPaletteID = id;
}

void RenderSchemes::ApplyCurrentPalette() {
    // The transfer function uploads its own data and has no need of the palette map, so it is
    // handled before the other checks.
    if (m_currentPaletteID == k_transferFunctionPaletteID) {
        m_transferFunction.Upload();
        return;
    }
    if (m_currentPaletteID.empty() || !KZ::HasCurrentGLContext()) return;
    const std::shared_ptr<KZ::Texture> texture = GetCurrentPalette();
    if (!texture) return;
    texture->Bind(5);
    // Clamping keeps lookups at either end of the palette from blending in colours from the
    // opposite end.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Goes back to unit 0, so later texture calls that do not pick a unit leave the palette on
    // unit 5 alone.
    glActiveTexture(GL_TEXTURE0);
}

// Replaces m_raster with the texture's pixels, whether or not the id is the current palette. If
// the palette, its texture or the context is missing, or nothing could be read, the old raster
// stays.
void RenderSchemes::ReadBackPalette(const std::string& id) {
    const auto it = m_palettes.find(id);
    if (it == m_palettes.end() || !it->second || !KZ::HasCurrentGLContext()) return;
    const Raster raster = ReadTextureRGBA8(*it->second);
    if (raster.GetDataSize() == 0) return;
    m_raster = raster;
}
