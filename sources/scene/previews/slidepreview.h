#pragma once
// The slides of the active supplemental files as clickable pictures on image layer 0: a PNG
// shows itself, a saved session (".qvc") the thumbnail stored in its card. Clicking a
// picture shows that slide on the room's display; Next and Previous step through the slides
// and one place without a slide. The session makes it and keeps it current while the podium
// records. Frame thread only (OpenGL).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "podium/preview.h"

namespace KZ {
class Texture;
}
class ImageRender;
class ObjectScene;

class SlidePreview : public Preview {
public:
    static constexpr int k_layer = 0;
    // Where a session file's thumbnail is written to be read as a picture (program data).
    static constexpr const char* k_cardThumbnailFile = "_qvcPreviewThumbnail.png";

    struct Services {
        ImageRender* images = nullptr;
        ObjectScene* objects = nullptr;
        // The library paths of the active supplemental files, in slide order.
        std::function<std::vector<std::filesystem::path>()> activeFiles;
        // The supplemental file manager's slide index.
        std::function<int()> slideIndex;
        std::function<void(int)> setSlideIndex;
        // The base64 thumbnail of the card file at an absolute path; empty when it has none.
        std::function<std::string(const std::filesystem::path&)> cardThumbnail;
    };

    explicit SlidePreview(Services services);
    ~SlidePreview() override;

    void Next() override;
    void Previous() override;
    void Refresh() override;
    void Reload() override;
    bool IsSlidePreview() const override { return true; }

    const std::vector<std::shared_ptr<KZ::Texture>>& GetTextures() const { return m_textures; }
    const std::vector<glm::vec2>& GetSizes() const { return m_sizes; }

private:
    // The slide at (index modulo n + 1) shown and highlighted.
    void Step(int offset);
    // The picture file of a slide: itself, or its card's thumbnail written out.
    std::string PictureFile(const std::filesystem::path& libraryPath) const;

    Services m_services;
    std::vector<std::shared_ptr<KZ::Texture>> m_textures;
    std::vector<glm::vec2> m_sizes;
};
