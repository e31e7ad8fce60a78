#pragma once
// The editable colour and opacity ramp of a project, baked into 255 RGBA8 texels for the
// volume shaders' palette unit.
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

class TransferFunction {
public:
    using ColorStop = std::pair<float, glm::vec3>;  // position, colour
    using AlphaStop = std::pair<float, float>;      // position, opacity
    static constexpr int k_height = 255;

    TransferFunction();
    TransferFunction(std::vector<ColorStop> colorStops, std::vector<AlphaStop> alphaStops);
    ~TransferFunction();
    TransferFunction(const TransferFunction&) = default;
    TransferFunction& operator=(const TransferFunction&) = default;
    TransferFunction(TransferFunction&&) noexcept = default;
    TransferFunction& operator=(TransferFunction&&) noexcept = default;

    void AddColorStop(const glm::vec3& color);
    void AddAlphaStop(float opacity, float position);
    void RemoveColorStop(int index);
    void RemoveAlphaStop(int index);
    void SetColorStopColor(int index, const glm::vec3& color);
    void SetColorStopPosition(int index, float position);
    void SetAlphaStopValue(int index, float opacity);
    void SetAlphaStopPosition(int index, float position);
    // While locked the lists wait, the latest ones only, and replace both at the unlock: a
    // function received during a local drag lands once the drag is let go.
    void SetStops(std::vector<ColorStop> colorStops, std::vector<AlphaStop> alphaStops);
    void SetLocked(bool locked);
    bool HasPendingStops() const { return m_hasPending; }

    std::vector<ColorStop> GetColorStops() const { return m_colorStops; }
    std::vector<AlphaStop> GetAlphaStops() const { return m_alphaStops; }
    Raster GetRaster() const { return m_raster; }
    // Views without copies, for the editor's per-event work.
    const std::vector<ColorStop>& ColorStops() const { return m_colorStops; }
    const std::vector<AlphaStop>& AlphaStops() const { return m_alphaStops; }
    const Raster& ViewRaster() const { return m_raster; }
    bool IsFixed() const { return m_fixed; }

    void Bake();
    // Puts the baked ramp on texture unit 5 and leaves unit 0 active. The ramp keeps one
    // texture object and refills it, so uploading every frame allocates nothing new; the
    // texture is released with the last copy of the ramp.
    void Upload();
    // The GL name of the uploaded texture, 0 before the first upload.
    uint32_t GetTextureName() const;

private:
    struct GpuTexture;

    bool m_fixed = false;
    Raster m_raster;
    std::vector<ColorStop> m_colorStops;
    std::vector<AlphaStop> m_alphaStops;
    // Sorted copies that Bake refills in place, so an edit allocates nothing once warm.
    std::vector<ColorStop> m_sortedColors;
    std::vector<AlphaStop> m_sortedAlphas;
    bool m_hasPending = false;
    std::vector<ColorStop> m_pendingColors;
    std::vector<AlphaStop> m_pendingAlphas;
    std::shared_ptr<GpuTexture> m_texture;
};
