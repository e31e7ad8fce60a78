// The slide and narration previews in a real OpenGL context: textures read back equal to their
// source pictures (a narration thumbnail upright after its vertical mirror, a session file's
// card thumbnail), the picture sizes, the empty narration layer, the slide index cycle of
// n + 1 places and the pictures' click handlers.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/imageoperations.h"
#include "voxels/raster.h"
#include "imagerender/imagepanel.h"
#include "imagerender/imagerender.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "scene/previews/projectpreview.h"
#include "scene/previews/slidepreview.h"
#include "statesync/worldstate.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// A picture whose every texel differs from its neighbours and from its mirror image.
Raster Pattern(Raster::DataType type, int width, int height, int seed) {
    Raster picture = Raster::ConstructEmpty(type, glm::ivec3(width, height, 1));
    const size_t channels = picture.GetBytesPerVoxel();
    for (int y = 0; y < height; ++y) {
        unsigned char* row = picture.GetScanLinePtr(y, 0);
        for (size_t x = 0; x < size_t(width) * channels; ++x) row[x] = uint8_t(seed + 7 * y + 3 * x);
    }
    return picture;
}

// The texture's level 0 in the raster's own layout (rows padded to 4 bytes).
std::vector<uint8_t> ReadBack(KZ::Texture& texture, const Raster& like) {
    const GLenum format = like.GetBytesPerVoxel() == 3 ? GL_RGB : like.GetBytesPerVoxel() == 4 ? GL_RGBA : GL_RED;
    std::vector<uint8_t> texels(like.GetDataSize());
    texture.Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, texels.data());
    texture.Unbind();
    return texels;
}

std::vector<uint8_t> BytesOf(const Raster& raster) {
    const auto* begin = raster.GetScanLinePtr(0, 0);
    return std::vector<uint8_t>(begin, begin + raster.GetDataSize());
}

void WritePng(const fs::path& path, const Raster& picture) {
    fs::create_directories(path.parent_path());
    const std::vector<uint8_t> png = Raster2PNG(picture);
    QvTest::WriteFileBytes(path, std::string(png.begin(), png.end()));
}

class PreviewsTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        // As in the session: the drone camera's panel is registered before any preview's.
        auto drone = std::make_shared<ImagePanel>();
        drone->SetLayer(ImageRender::k_droneLayer);
        m_images.AddImage(drone);
        m_images.SetLayerActive(0, true);
        m_images.SetLayerActive(1, true);
    }

    QvTest::ScratchHome m_home;
    ImageRender m_images{nullptr};
    ObjectScene m_objects;
};

}  // namespace

TEST_F(PreviewsTest, NarrationPicturesAreTheThumbnailsUprightOrTheDefault) {
    StateSync::WorldState world;
    world.Reset();
    NarrationPlayer::Services p;
    p.worldState = &world;
    NarrationPlayer player(p);
    PresentationManager::Services s;
    s.narrationPlayer = [&] { return &player; };
    PresentationManager manager(s);

    PresentationFile record;
    record.header.formatVersion = 2;
    record.header.title = "Talk";
    record.narrations.resize(2);
    const Raster thumbnail = Pattern(Raster::RGB8, 320, 180, 5);
    ASSERT_TRUE(KZ::Write(record.narrations[0].narrationThumbnail, thumbnail));
    for (size_t i = 0; i < 2; ++i) {
        record.narrations[i].narrationName = "N" + std::to_string(i);
        record.narrations[i].narrationRecording.WriteDouble(100.0);
        record.narrations[i].narrationRecording.WriteInt(0);
    }
    const fs::path file = m_home.Path() / "Talk.qvp";
    ASSERT_TRUE(WritePresentationFileReplacing(file, record));
    ASSERT_TRUE(manager.PlayPresentation(file));

    ProjectPreview::Services v;
    v.images = &m_images;
    v.objects = &m_objects;
    v.presentations = [&] { return &manager; };
    v.narrationPlayer = [&] { return &player; };
    ProjectPreview preview(v);
    EXPECT_FALSE(preview.IsSlidePreview());
    preview.Reload();
    const std::vector<ImageRender::Entry> shown = m_images.GetImagesOfLayer(ProjectPreview::k_layer);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].second->GetImageSize(), glm::vec2(160.0f, 90.0f));
    EXPECT_EQ(shown[1].second->GetImageSize(), glm::vec2(106.0f, 106.0f));
    EXPECT_NE(shown[1].second->GetTexture(), preview.GetTextures()[1]) << "the default picture";
    EXPECT_EQ(shown[0].second->GetTexture(), preview.GetTextures()[0]);
    EXPECT_EQ(m_objects.GetGroupSize("Default"), 2u);
    const Raster upright = thumbnail.MirrorY();
    EXPECT_EQ(ReadBack(*preview.GetTextures()[0], upright), BytesOf(upright));
    EXPECT_EQ(preview.GetTextures()[0]->GetWidth(), 320);

    // Clicking the second picture plays the presentation from it (the library has no such
    // title here, so the manager is stopped and the player too).
    shown[1].second->GetInteractiveObject()->OnClick();
    EXPECT_EQ(player.GetState(), NarrationPlayer::Idle);
    EXPECT_EQ(manager.GetState(), PresentationManager::Idle);

    // A presentation without narrations leaves the layer empty.
    PresentationFile none;
    none.header.formatVersion = 2;
    ASSERT_TRUE(WritePresentationFileReplacing(file, none));
    manager.PlayPresentation(file);
    preview.SetRefreshPending(true);
    preview.Update(0.0f);
    EXPECT_EQ(m_images.GetImagesOfLayer(ProjectPreview::k_layer).size(), 2u) << "not visible: nothing rebuilt";
    preview.SetIsVisible(true);
    preview.Update(0.0f);
    EXPECT_FALSE(preview.GetRefreshPending());
    EXPECT_TRUE(m_images.GetImagesOfLayer(ProjectPreview::k_layer).empty());
    EXPECT_EQ(m_objects.GetGroupSize("Default"), 0u);
}

TEST_F(PreviewsTest, SlidePicturesAreTheFilesAndTheCardThumbnails) {
    const fs::path folder = KZ::FileSystem::GetAbsolutePath("supplemental/Deck", KZ::Location::ProgramData);
    const Raster first = Pattern(Raster::RGB8, 5, 3, 1);
    const Raster second = Pattern(Raster::RGBA8, 4, 4, 9);
    const Raster card = Pattern(Raster::RGB8, 6, 2, 40);
    WritePng(folder / "a.png", first);
    WritePng(folder / "b.png", second);
    QvTest::WriteFileBytes(folder / "s.qvc", "card file");
    const std::vector<uint8_t> cardPng = Raster2PNG(card);
    std::vector<fs::path> files = {"supplemental/Deck/a.png", "supplemental/Deck/b.png", "supplemental/Deck/s.qvc"};
    int slideIndex = 2;
    std::vector<int> chosen;
    std::vector<fs::path> cardsAsked;

    SlidePreview::Services s;
    s.images = &m_images;
    s.objects = &m_objects;
    s.activeFiles = [&] { return files; };
    s.slideIndex = [&] { return slideIndex; };
    s.setSlideIndex = [&](int index) {
        slideIndex = index;
        chosen.push_back(index);
    };
    s.cardThumbnail = [&](const fs::path& path) {
        cardsAsked.push_back(path);
        return Base64Encode(cardPng.data(), unsigned(cardPng.size()));
    };
    SlidePreview preview(s);
    EXPECT_TRUE(preview.IsSlidePreview());
    preview.Reload();
    const std::vector<ImageRender::Entry> shown = m_images.GetImagesOfLayer(SlidePreview::k_layer);
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_EQ(cardsAsked, std::vector<fs::path>{folder / "s.qvc"});
    EXPECT_EQ(preview.GetSizes(), (std::vector<glm::vec2>{{5, 3}, {4, 4}, {6, 2}}));
    // Each texture holds the picture as its file does (Raster2PNG writes the raster's last row
    // first).
    for (const auto& [texture, source] :
         {std::pair{preview.GetTextures()[0], first}, {preview.GetTextures()[1], second}, {preview.GetTextures()[2], card}}) {
        const Raster asStored = source.MirrorY();
        EXPECT_EQ(ReadBack(*texture, asStored), BytesOf(asStored));
    }
    EXPECT_EQ(QvTest::ReadFileBytes(KZ::FileSystem::GetAbsolutePath(SlidePreview::k_cardThumbnailFile,
                                                                     KZ::Location::ProgramData)),
              std::string(cardPng.begin(), cardPng.end()));

    // n + 1 places: from 2, Next gives 3 (no slide) then 0; Previous from 0 gives 3.
    preview.Next();
    preview.Next();
    preview.Previous();
    preview.Previous();
    EXPECT_EQ(chosen, (std::vector<int>{3, 0, 3, 2}));
    EXPECT_TRUE(shown[2].second->IsHighlighted());
    EXPECT_FALSE(shown[0].second->IsHighlighted());

    // A click shows that slide and highlights its picture alone.
    shown[0].second->GetInteractiveObject()->OnClick();
    EXPECT_EQ(slideIndex, 0);
    EXPECT_TRUE(shown[0].second->IsHighlighted());
    EXPECT_FALSE(shown[2].second->IsHighlighted());

    // An unreadable slide keeps an empty picture; fewer files, fewer pictures.
    QvTest::WriteFileBytes(folder / "a.png", "not a png");
    files.pop_back();
    preview.Refresh();
    EXPECT_EQ(m_images.GetImagesOfLayer(SlidePreview::k_layer).size(), 2u);
    EXPECT_EQ(preview.GetSizes()[0], glm::vec2(0.0f));
    EXPECT_EQ(m_objects.GetGroupSize("Default"), 2u);
}
