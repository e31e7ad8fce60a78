/*
 * Keeps a flat list of layer and panel pairs in registration order, plus the active layers in
 * order of activation; queries walk the pairs and filter by the stored layer. Two separate states
 * matter: whether a layer is in the active list, and each panel's own visible flag. SetLayerActive
 * normally changes both, while SetLayerVisible and the hide-all case change the flags alone, so a
 * layer can be active with its panels hidden.
 */
#include "imagerender/imagerender.h"

#include <algorithm>

#include "imagerender/imagepanel.h"

ImageRender::ImageRender(GeometryRenderer* geometry) : m_geometry(geometry) {}
ImageRender::~ImageRender() = default;

void ImageRender::AddImage(std::shared_ptr<ImagePanel> panel) {
    // Null is dropped here because the other methods dereference the stored panels without a
    // check.
    if (!panel) return;
    const int layer = panel->GetLayer();
    m_entries.emplace_back(layer, std::move(panel));
}

void ImageRender::RemoveImage(const std::shared_ptr<ImagePanel>& panel) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.second == panel; });
    if (found != m_entries.end()) m_entries.erase(found);
}

bool ImageRender::IsActive(int layer) const {
    return std::find(m_activeLayers.begin(), m_activeLayers.end(), layer) != m_activeLayers.end();
}

std::vector<ImageRender::Entry> ImageRender::GetImages(bool includeLayer2) const {
    std::vector<Entry> result;
    for (const Entry& entry : m_entries) {
        if (!IsActive(entry.first)) continue;
        if (entry.first == k_droneLayer && !includeLayer2) continue;
        result.push_back(entry);
    }
    return result;
}

std::vector<ImageRender::Entry> ImageRender::GetImagesOfLayer(int layer) const {
    std::vector<Entry> result;
    for (const Entry& entry : m_entries)
        if (entry.first == layer) result.push_back(entry);
    return result;
}

ImagePanel* ImageRender::GetFirstImageOfLayer(int layer) const {
    for (const Entry& entry : m_entries)
        if (entry.first == layer) return entry.second.get();
    return nullptr;
}

std::vector<std::string> ImageRender::GetImageNames() const {
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const Entry& entry : m_entries) names.push_back(entry.second->GetName());
    return names;
}

int ImageRender::GetActiveLayer() const {
    if (m_activeLayers.empty()) return k_noActiveLayer;
    // The list starts as {2}: activating layer 0 gives {2, 0} and the answer 0. Activating 1 next
    // gives {2, 0, 1}, still 0, until deactivating 0 leaves {2, 1}.
    return m_activeLayers.size() >= 2 ? m_activeLayers[1] : m_activeLayers[0];
}

void ImageRender::ShowOnly(int layer) {
    for (const Entry& entry : m_entries) {
        if (entry.first == layer) {
            entry.second->SetVisible(true);
        } else if (entry.first != k_droneLayer) {
            entry.second->SetVisible(false);
        }
    }
}

void ImageRender::SetLayerActive(int layer, bool active) {
    if (layer == k_hideAllLayers) {
        for (const Entry& entry : m_entries)
            if (entry.first != k_droneLayer) entry.second->SetVisible(false);
        return;
    }
    auto found = std::find(m_activeLayers.begin(), m_activeLayers.end(), layer);
    if (active) {
        // Other layers stay in the list though ShowOnly hides their panels; an already active
        // layer keeps its place, since GetActiveLayer depends on the order.
        if (found == m_activeLayers.end()) m_activeLayers.push_back(layer);
        ShowOnly(layer);
        return;
    }
    if (found == m_activeLayers.end()) return;
    m_activeLayers.erase(found);
    for (const Entry& entry : m_entries)
        if (entry.first == layer) entry.second->SetVisible(false);
}

void ImageRender::ClearHighlights() {
    for (const Entry& entry : m_entries) entry.second->SetHighlighted(false);
}

void ImageRender::HighlightImage(int index) {
    // Widened so that adding 1 to the largest int cannot overflow. With 4 entries, index 0
    // highlights entry 1, -1 highlights entry 0 and 3 clears all; an index outside -1 to 3 changes
    // nothing.
    const long long next = static_cast<long long>(index) + 1;
    const long long count = static_cast<long long>(m_entries.size());
    if (next == count) {
        ClearHighlights();
        return;
    }
    if (next < 0 || next > count) return;
    for (long long i = 0; i < count; ++i) m_entries[size_t(i)].second->SetHighlighted(i == next);
}

void ImageRender::SetLayerVisible(int layer, bool visible) {
    for (const Entry& entry : m_entries)
        if (entry.first == layer) entry.second->SetVisible(visible);
}
