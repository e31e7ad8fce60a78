/*
 * Shows one clickable picture per narration of the current presentation and starts playback from
 * the one clicked. Refresh takes the old panels away and builds textures, sizes and panels anew
 * from a copy of the presentation. The click handlers carry their own copies of the services,
 * title and index, so they do not depend on the preview object.
 */
#include "scene/previews/projectpreview.h"

#include "voxels/raster.h"
#include "imagerender/imagepanel.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/objectscene.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "scene/previews/previewpictures.h"

ProjectPreview::ProjectPreview(Services services) : m_services(std::move(services)) {}

// Takes away only the panels on this preview's own layer, first their handles from the object
// scene and then the pictures. Without an image renderer there are no panels to find.
ProjectPreview::~ProjectPreview() {
    if (!m_services.images) return;
    for (const ImageRender::Entry& entry : m_services.images->GetImagesOfLayer(k_layer)) {
        if (m_services.objects && entry.second->GetInteractiveObject())
            m_services.objects->Remove(entry.second->GetInteractiveObject(), PreviewPictures::k_objectGroup);
        m_services.images->RemoveImage(entry.second);
    }
}

void ProjectPreview::Refresh() {
    m_refreshPending = false;
    PresentationManager* manager = m_services.presentations ? m_services.presentations() : nullptr;
    // A missing manager counts as a presentation without narrations.
    const PresentationFile presentation = manager ? manager->GetCurrentPresentation() : PresentationFile();
    // Comes before the test for narrations, so that switching to an empty presentation also clears
    // the pictures of the last one.
    PreviewPictures::RemoveShown(m_services.images, m_services.objects);
    const size_t n = presentation.narrations.size();
    if (n == 0) return;
    // Every narration gets a texture and a size, even if it ends up showing the default picture,
    // so index i means the same narration in both lists.
    m_textures.assign(n, nullptr);
    m_sizes.assign(n, glm::vec2(0.0f));
    for (std::shared_ptr<KZ::Texture>& texture : m_textures) texture = KZ::Texture::Create();
    const std::shared_ptr<KZ::Texture> fallback = KZ::TextureManager::GetInstance().GetTexture(k_defaultThumbnail, true);
    for (size_t i = 0; i < n; ++i) {
        // Thumbnails are stored bottom row first, as they were read from the frame.
        const Raster thumbnail = presentation.narrations[i].GetRaster();
        std::shared_ptr<KZ::Texture> texture = fallback;
        glm::vec2 size(106.0f, 106.0f);
        // The size changes together with the texture: a thumbnail that is invalid or that Upload
        // refuses keeps the default picture and its 106 x 106.
        if (thumbnail.Valid() && PreviewPictures::Upload(*m_textures[i], thumbnail.MirrorY())) {
            texture = m_textures[i];
            size = glm::vec2(160.0f, 90.0f);
        }
        m_sizes[i] = size;
        const std::string title = presentation.header.title;
        const int index = int(i);
        // Copied for the handler, which looks up the player and the manager at the time of the
        // click and copes with either being absent.
        const Services services = m_services;
        PreviewPictures::AddPanel(m_services.images, m_services.objects, k_layer, texture, size,
                                  presentation.narrations[i].narrationName, [services, title, index](ImagePanel&) {
                                      if (NarrationPlayer* player =
                                              services.narrationPlayer ? services.narrationPlayer() : nullptr)
                                          player->StopPlaying();
                                      PresentationManager* presentations =
                                          services.presentations ? services.presentations() : nullptr;
                                      if (!presentations) return;
                                      // Running narration and presentation playback are both
                                      // stopped before the new start. The index counts from zero,
                                      // so the third picture starts at 2.
                                      presentations->StopPlaying();
                                      presentations->PlayPresentation(title, index);
                                  });
    }
}
