#pragma once
// The registry of the image panels that float in the VR scene: the thumbnails of the two
// previews (layers 0 and 1) and the drone camera's view (layer 2). It decides which layers
// are active, shows and hides panels by layer and, every frame while VR is active, draws the
// visible panels of the active layers into the geometry renderer and keeps each panel's grab
// handle on its panel. Frame thread only; no lock.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GeometryRenderer;
class ImagePanel;

class ImageRender {
public:
    using Entry = std::pair<int, std::shared_ptr<ImagePanel>>;

    // The answer of GetActiveLayer while no layer is active.
    static constexpr int k_noActiveLayer = -1;
    // Not a layer: SetLayerActive(k_hideAllLayers, ...) hides every panel but the drone's.
    static constexpr int k_hideAllLayers = 3;
    static constexpr int k_droneLayer = 2;

    // Panels are drawn into `geometry` (the session's renderer); null draws nothing.
    explicit ImageRender(GeometryRenderer* geometry);
    ~ImageRender();
    ImageRender(const ImageRender&) = delete;
    ImageRender& operator=(const ImageRender&) = delete;

    // Whether VR is active (the desktop interface shown on the in-VR display): panels are
    // drawn only then. Installed by the VR selection; without it nothing is drawn.
    void SetVRActiveQuery(std::function<bool()> query) { m_vrActive = std::move(query); }

    // Registers the panel under its current layer; a later SetLayer does not move it.
    void AddImage(std::shared_ptr<ImagePanel> panel);
    // Erases the first entry holding the panel.
    void RemoveImage(const std::shared_ptr<ImagePanel>& panel);
    // The entries of active layers in registration order; layer 2 only when asked.
    std::vector<Entry> GetImages(bool includeLayer2) const;
    // The entries of the layer, active or not.
    std::vector<Entry> GetImagesOfLayer(int layer) const;
    // The first panel of a layer, null when it has none; allocates nothing (per-frame use).
    ImagePanel* GetFirstImageOfLayer(int layer) const;
    std::vector<std::string> GetImageNames() const;
    // The second active layer when there are two or more, else the first; k_noActiveLayer
    // when none is active.
    int GetActiveLayer() const;
    const std::vector<int>& GetActiveLayers() const { return m_activeLayers; }
    void SetLayerActive(int layer, bool active);
    void ClearHighlights();
    // Highlights the entry after `index` (a slide index: the entry before the first slide is
    // the drone's or another layer's) alone; after the last entry clears every highlight.
    void HighlightImage(int index);
    // Shows or hides every panel of the layer, active or not.
    void SetLayerVisible(int layer, bool visible);
    void Update();

private:
    bool IsActive(int layer) const;
    // Shows the layer's panels and hides those of other layers but the drone's.
    void ShowOnly(int layer);

    GeometryRenderer* m_geometry;
    std::function<bool()> m_vrActive;
    std::vector<Entry> m_entries;
    std::vector<int> m_activeLayers{k_droneLayer};
};
