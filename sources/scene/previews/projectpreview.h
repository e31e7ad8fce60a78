#pragma once
// The narrations of the current presentation as clickable pictures on image layer 1: each
// narration's thumbnail shown upright at 160 x 90, or the default picture at 106 x 106 for one
// without. Clicking a picture plays the presentation from that narration. The podium owns it
// and makes it current in its viewer mode. Frame thread only (OpenGL).
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "podium/preview.h"

namespace KZ {
class Texture;
}
class ImageRender;
class NarrationPlayer;
class ObjectScene;
class PresentationManager;

class ProjectPreview : public Preview {
public:
    static constexpr int k_layer = 1;
    static constexpr const char* k_defaultThumbnail = "defaultProjectThumbnail.pvr";

    struct Services {
        ImageRender* images = nullptr;
        ObjectScene* objects = nullptr;
        std::function<PresentationManager*()> presentations;
        std::function<NarrationPlayer*()> narrationPlayer;
    };

    explicit ProjectPreview(Services services);
    ~ProjectPreview() override;

    void Next() override {}
    void Previous() override {}
    void Refresh() override;
    void Reload() override { Refresh(); }
    bool IsSlidePreview() const override { return false; }

    const std::vector<std::shared_ptr<KZ::Texture>>& GetTextures() const { return m_textures; }
    const std::vector<glm::vec2>& GetSizes() const { return m_sizes; }

private:
    Services m_services;
    std::vector<std::shared_ptr<KZ::Texture>> m_textures;
    std::vector<glm::vec2> m_sizes;
};
