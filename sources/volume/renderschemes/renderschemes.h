#pragma once
// A project's choice of render, palette and transfer function, its copies of the process-wide
// render list and palette tables, and the persistence of those settings.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "voxels/raster.h"
#include "volume/renderschemes/render.h"
#include "volume/renderschemes/transferfunction.h"

namespace KZ {
class Texture;
class RenderTarget;
}  // namespace KZ
namespace ProjectIO {
class DBAccessor;
class Project;
}  // namespace ProjectIO

class RenderSchemes {
public:
    using Render = RenderSchemesRender;
    using PaletteMap = std::map<std::string, std::shared_ptr<KZ::Texture>>;
    using RasterMap = std::map<std::string, Raster>;
    using OldPaletteMap = std::map<int, std::string>;

    static constexpr const char* k_transferFunctionPaletteID = "transfer";
    // Identifiers shorter than this are old palette numbers in stored settings.
    static constexpr size_t k_minPaletteIDLength = 32;
    // Buffers the record keys of a render are formatted into.
    static constexpr size_t k_loadKeyBuffer = 256;
    static constexpr size_t k_saveKeyBuffer = 1024;

    // ---- process-wide lists (filled by OpenSchemeFile) -----------------------------------------
    static std::vector<Render>& GetRenders();
    static PaletteMap& GetPalettes();
    static RasterMap& GetPaletteRaster();
    static OldPaletteMap& GetOldPalettes();
    static void OpenSchemeFile(const char* path);
    // Reads a scheme document's renders and global options without compiling anything.
    static bool ParseSchemeText(const std::string& text, std::vector<Render>& renders,
                                std::vector<Render::Option>& globalOptions);
    // The built-in colour maps and the user's PNG colour maps into the palette tables.
    static void LoadPalettes();
    // One user PNG colour map; false (logged) when it is refused.
    static bool LoadPalettePNG(const std::string& path);
    static void Free();

    RenderSchemes();
    ~RenderSchemes();
    RenderSchemes(const RenderSchemes&);
    RenderSchemes& operator=(const RenderSchemes&);

    // ---- renders ---------------------------------------------------------------------------------
    void ActivateRender(int index, bool keepRenderSettings = false);
    void ApplyCurrentRender();
    void IncreaseCurrentRender();
    void DecreaseCurrentRender();
    int GetCurrentRenderID() const { return m_currentRenderID; }
    void SetCurrentRenderID(int index) { m_currentRenderID = index; }
    Render* GetCurrentRender();
    Render* GetRender(int index);
    int GetRenderCount() const { return static_cast<int>(m_renders.size()); }
    Render* GetSliceRender();

    // ---- palettes ----------------------------------------------------------------------------------
    std::shared_ptr<KZ::Texture> GetCurrentPalette();
    std::string GetCurrentPaletteID() const { return m_currentPaletteID; }
    int GetCurrentPaletteIDint() const;
    bool HasPalette(const std::string& id) const { return m_palettes.count(id) != 0; }
    void NextPalette();
    void PreviousePalette();
    void SetCurrentPalette(int oldNumber);
    void SetCurrentPalette(std::string id);
    void AddPalette(const std::string& id, const Raster& pixels);
    void ApplyCurrentPalette();
    Raster GetRaster() const { return m_raster; }
    TransferFunction* GetTransferFunction() { return &m_transferFunction; }
    const PaletteMap& GetPaletteTable() const { return m_palettes; }
    const OldPaletteMap& GetOldPaletteTable() const { return m_oldPalettes; }

    // ---- shader settings -----------------------------------------------------------------------------
    Json::Value Serialize() const;
    // Restores from a document; members of the wrong type are refused one by one with a log
    // line. False when the document as a whole is refused (nothing changed then).
    bool Deserialize(Json::Value document);
    // The same from JSON text (IPC, peers, files).
    bool DeserializeText(const std::string& text);
    void LoadShaderSettings(ProjectIO::Project& project, int preset = 0);
    // False when a record could not be written (the others are still tried).
    bool SaveShaderSettings(ProjectIO::Project& project, int preset = 0);
    void LoadShaderSettings(const ProjectIO::DBAccessor& db, int preset = 0);
    bool SaveShaderSettings(ProjectIO::DBAccessor& db, int preset = 0);

private:
    // Reads a palette texture back into m_raster; nothing without a texture or context.
    void ReadBackPalette(const std::string& id);

    int32_t m_currentRenderID = 0;
    std::string m_currentPaletteID;
    Raster m_raster;
    std::string m_addedPaletteID;
    std::vector<Render> m_renders;
    PaletteMap m_palettes;
    RasterMap m_paletteRasters;
    OldPaletteMap m_oldPalettes;
    TransferFunction m_transferFunction;
    std::shared_ptr<KZ::RenderTarget> m_paletteTarget;
};
