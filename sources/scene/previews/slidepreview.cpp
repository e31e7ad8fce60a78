/*
 * Builds a clickable panel for each active supplemental file and moves the current slide index.
 * Refresh takes down the shown panels, then resolves, reads and uploads each file's picture in
 * turn; textures are kept by position and reused while the number of files stays the same. A click
 * and a step end the same way: the slide index is set through a service and that panel is
 * highlighted. Each callback in the services may be empty.
 */
#include "scene/previews/slidepreview.h"

#include "voxels/pngreader.h"
#include "voxels/raster.h"
#include "imagerender/imagepanel.h"
#include "imagerender/imagerender.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztexture/kztexture.h"
#include "scene/previews/previewpictures.h"

namespace fs = std::filesystem;

namespace {

// The whole first plane of a PNG; empty when it cannot be read.
Raster ReadPicture(const std::string& path) {
    KZ::Result<DataProvider> opened = OpenPNGs({path});
    if (!opened) return Raster();
    DataProvider reader = std::move(opened).Value();
    const glm::ivec3 size = reader.GetSize();
    if (size.x <= 0 || size.y <= 0) return Raster();
    return reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
}

}  // namespace

SlidePreview::SlidePreview(Services services) : m_services(std::move(services)) {}

SlidePreview::~SlidePreview() {
    // The renderer and the object scene outlive the preview; its pictures go with it.
    for (const ImageRender::Entry& entry :
         m_services.images ? m_services.images->GetImagesOfLayer(k_layer) : std::vector<ImageRender::Entry>()) {
        // The interactive object is reached through the image, so it leaves the scene before the
        // image goes.
        if (m_services.objects && entry.second->GetInteractiveObject())
            m_services.objects->Remove(entry.second->GetInteractiveObject(), PreviewPictures::k_objectGroup);
        m_services.images->RemoveImage(entry.second);
    }
}

std::string SlidePreview::PictureFile(const fs::path& libraryPath) const {
    const fs::path absolute = KZ::FileSystem::GetAbsolutePath(libraryPath, KZ::Location::ProgramData);
    if (libraryPath.string().find(".qvc") == std::string::npos) return absolute.string();
    const std::string bytes =
        Base64Decode(m_services.cardThumbnail ? m_services.cardThumbnail(absolute) : std::string());
    const fs::path thumbnail = KZ::FileSystem::GetAbsolutePath(k_cardThumbnailFile, KZ::Location::ProgramData);
    // All cards share this one file, so its picture has to be read before the next card's path is
    // asked for; Refresh does both in one pass of its loop. A card without a thumbnail writes zero
    // bytes, so the previous card's picture is not shown for it.
    KZ::FileSystem::WriteFileReplacing(thumbnail, bytes.data(), bytes.size());
    return thumbnail.string();
}

void SlidePreview::Refresh() {
    m_refreshPending = false;
    const std::vector<fs::path> files = m_services.activeFiles ? m_services.activeFiles() : std::vector<fs::path>();
    PreviewPictures::RemoveShown(m_services.images, m_services.objects);
    if (files.size() != m_textures.size()) {
        m_textures.resize(files.size());
        m_sizes.resize(files.size());
        for (std::shared_ptr<KZ::Texture>& texture : m_textures) texture = KZ::Texture::Create();
    }
    for (size_t i = 0; i < files.size(); ++i) {
        // An unreadable slide keeps an empty texture and a picture without a size.
        const Raster picture = ReadPicture(PictureFile(files[i]));
        m_sizes[i] = glm::vec2(picture.GetSize().x, picture.GetSize().y);
        PreviewPictures::Upload(*m_textures[i], picture);
        const int index = int(i);
        // The click handler holds copies of the callback, the renderer pointer and the index, not
        // this, so it does not reach into the preview.
        auto setSlideIndex = m_services.setSlideIndex;
        ImageRender* images = m_services.images;
        PreviewPictures::AddPanel(m_services.images, m_services.objects, k_layer, m_textures[i], m_sizes[i],
                                  files[i].string(), [setSlideIndex, images, index](ImagePanel&) {
                                      if (setSlideIndex) setSlideIndex(index);
                                      if (images) images->HighlightImage(index);
                                  });
    }
}

void SlidePreview::Reload() {
    // Every texture made afresh from the files, then the pictures.
    m_textures.clear();
    // Emptied lists differ in count from any non-empty file list, which is what makes Refresh
    // create new textures.
    m_sizes.clear();
    Refresh();
}

void SlidePreview::Step(int offset) {
    const int n = m_services.activeFiles ? int(m_services.activeFiles().size()) : 0;
    const int current = m_services.slideIndex ? m_services.slideIndex() : 0;
    // The index n (no slide) is one place of the cycle; a current index outside it counts
    // from its remainder.
    const long long cycle = n + 1;
    // The second modulo lifts a negative remainder: with n = 3, index -3 and offset 1 give -2,
    // then 2.
    const int next = int(((static_cast<long long>(current) + offset) % cycle + cycle) % cycle);
    if (m_services.setSlideIndex) m_services.setSlideIndex(next);
    if (m_services.images) m_services.images->HighlightImage(next);
}

void SlidePreview::Next() { Step(1); }

void SlidePreview::Previous() {
    const int n = m_services.activeFiles ? int(m_services.activeFiles().size()) : 0;
    // In a cycle of n + 1 places, n forward is one back: with 3 slides, 0 goes to 3 (no slide) and
    // 2 goes to 1.
    Step(n);
}
