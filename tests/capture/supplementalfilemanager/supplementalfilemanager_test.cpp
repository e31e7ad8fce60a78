// The slide manager with a recording room display: stepping through the active folder by
// index, the 3:2 padding, card files, the active folder's changes, and session pictures
// (outside input) followed from the shared state.
#include "capture/supplementalfilemanager/supplementalfilemanager.h"

#include <gtest/gtest.h>

#include "capture/imageoperations.h"
#include "cards/cardmanager.h"
#include "cards/cardrecord.h"
#include "configsettings/configmanager.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "voxels/raster.h"
#include "kzframework/kzcommon.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/worldstate.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

fs::path Data(const fs::path& name) { return SupplementalLibrary::Absolute(name); }

// An RGB picture whose every pixel is (x, y, 200): its place in a padded raster shows.
Raster Gradient(int width, int height) {
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, {width, height, 1});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = picture.GetScanLinePtr(y, 0) + x * 3;
            pixel[0] = uint8_t(x), pixel[1] = uint8_t(y), pixel[2] = 200;
        }
    return picture;
}

std::string PngBytes(int width, int height) {
    const std::vector<uint8_t> png = Raster2PNG(Gradient(width, height));
    return std::string(png.begin(), png.end());
}

// Returns a handle set back to the start, because writing leaves the position behind the last
// byte. With empty bytes nothing is written and the file has length 0.
KZ::FileHandle MemoryFileWith(const std::string& bytes) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

// What the room's display was told, in order.
struct RecordingDisplay {
    // Holds copies, so a picture can be examined after the manager has let go of its own raster.
    std::vector<Raster> pictures;
    std::vector<int> states;
    int refreshes = 0;
    // Gives (0, 0) when nothing was shown; the depth of the raster is cut off.
    glm::ivec2 LastSize() const { return pictures.empty() ? glm::ivec2(0) : glm::ivec2(pictures.back().GetSize()); }
};

// Gives each test a deck of three pictures of different shapes, a fresh world state and a display
// that records its calls. Tests adjust the result of Services() before they build a manager from
// it.
class SupplementalFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The active folder, the pictures and the index file must all be in place before
        // ReloadLibrary runs below.
        ConfigManager::SetStringVariable(SupplementalLibrary::k_activeDirectoryVariable, "Deck");
        fs::create_directories(Data("supplemental/Deck"));
        QvTest::WriteFileBytes(Data("supplemental/Deck/a.png"), PngBytes(400, 200));
        QvTest::WriteFileBytes(Data("supplemental/Deck/b.png"), PngBytes(200, 200));
        QvTest::WriteFileBytes(Data("supplemental/Deck/c.png"), PngBytes(90, 30));
        // The index numbers fix the slide order: 0 is a.png, 1 is b.png and 2 is c.png.
        QvTest::WriteFileBytes(Data(SupplementalLibrary::k_indexName),
                               R"([{"index": 0, "path": "supplemental/Deck/a.png"},
                                   {"index": 1, "path": "supplemental/Deck/b.png"},
                                   {"index": 2, "path": "supplemental/Deck/c.png"}])");
        ASSERT_TRUE(m_library.ReloadLibrary());
        m_worldState.Reset();
    }

    // The callbacks capture the fixture and the pointers lead to its members, so a manager built
    // from this must not outlive the test. The client and presentationFile are left unset; tests
    // that need them fill them in.
    SupplementalFileManager::Services Services() {
        SupplementalFileManager::Services services;
        services.library = &m_library;
        services.worldState = &m_worldState;
        services.displayRaster = [this](const Raster& picture) { m_display.pictures.push_back(picture); };
        services.setDisplayState = [this](int state) { m_display.states.push_back(state); };
        services.refreshPreview = [this] { ++m_display.refreshes; };
        services.requireSupplementalFile = [this](const std::string& name) { m_required.push_back(name); };
        services.isNarrationPlaying = [this] { return m_playing; };
        return services;
    }

    // Stands first so that it is constructed before the members below and destroyed after them.
    QvTest::ScratchHome m_home;
    SupplementalLibrary m_library;
    StateSync::WorldState m_worldState;
    RecordingDisplay m_display;
    std::vector<std::string> m_required;
    // Read through isNarrationPlaying at each call, so a test can switch it while the manager
    // lives.
    bool m_playing = false;
};

TEST_F(SupplementalFileManagerTest, SlideIndicesWrapAndClear) {
    SupplementalFileManager manager(Services());
    // A deck of n slides has n + 1 positions, and the last one, here 3, shows nothing. A new
    // manager starts there.
    EXPECT_EQ(manager.GetSlideIndex(), 3);
    // Indices wrap over the four positions: 4 becomes 0 and -1 becomes 3. The sizes are those
    // after padding to 3:2: 90 x 30 grows to 90 x 60, 200 x 200 to 300 x 200, and 400 x 200 to 400
    // x 266, as 266.67 is cut down.
    const struct {
        int index, expected;
        const char* shown;  // empty: cleared
        glm::ivec2 size;
    } cases[] = {
        {2, 2, "c.png", {90, 60}},
        {3, 3, "", {}},
        {4, 0, "a.png", {400, 266}},
        {1, 1, "b.png", {300, 200}},
        {-1, 3, "", {}},
    };
    for (const auto& c : cases) {
        // Emptied before each step, so the counts below belong to this step alone.
        m_display = {};
        manager.SetSlideIndex(c.index);
        EXPECT_EQ(manager.GetSlideIndex(), c.expected) << c.index;
        EXPECT_EQ(manager.GetDisplayImageName(), c.shown) << c.index;
        if (*c.shown) {
            ASSERT_EQ(m_display.pictures.size(), 1u) << c.index;
            EXPECT_EQ(m_display.LastSize(), c.size) << c.index;
        } else {
            EXPECT_TRUE(m_display.pictures.empty()) << c.index;
            // Clearing sends state 0 once and no picture.
            EXPECT_EQ(m_display.states, std::vector<int>{0}) << c.index;
        }
    }
    // m_required is not emptied between the steps, so its front belongs to the first slide shown.
    // The name comes without its folder.
    EXPECT_EQ(m_required.front(), "c.png");
    // An empty deck: every index clears and the index is 0.
    m_library.SetActiveFilesList("Nothing");
    for (int index : {0, 5, -3}) {
        m_display = {};
        manager.SetSlideIndex(index);
        EXPECT_EQ(manager.GetSlideIndex(), 0) << index;
        EXPECT_EQ(m_display.states, std::vector<int>{0}) << index;
    }
}

TEST_F(SupplementalFileManagerTest, PicturesArePaddedTo3By2WithZeroedBands) {
    SupplementalFileManager manager(Services());
    // The offset is half of the added space: (266 - 200) / 2 = 33 rows for the wide picture and
    // (300 - 200) / 2 = 50 columns for the square one.
    const struct {
        const char* file;
        glm::ivec2 padded, offset, size;
    } cases[] = {
        {"supplemental/Deck/a.png", {400, 266}, {0, 33}, {400, 200}},
        {"supplemental/Deck/b.png", {300, 200}, {50, 0}, {200, 200}},
    };
    for (const auto& c : cases) {
        m_display = {};
        manager.SetDisplayImage(c.file);
        ASSERT_EQ(m_display.pictures.size(), 1u) << c.file;
        const Raster& shown = m_display.pictures.back();
        // Must stop the test on a mismatch, because the loops below read pixels by the expected
        // size.
        ASSERT_EQ(glm::ivec2(shown.GetSize()), c.padded) << c.file;
        // The picture's rows keep their order through the file (both sides bottom first).
        for (int y = 0; y < c.padded.y; ++y)
            for (int x = 0; x < c.padded.x; ++x) {
                const uint8_t* pixel = shown.GetScanLinePtr(y, 0) + x * 3;
                const int px = x - c.offset.x, py = y - c.offset.y;
                const bool inside = px >= 0 && py >= 0 && px < c.size.x && py < c.size.y;
                if (!inside) {
                    // The combined value is 0 only if all three channels are 0.
                    ASSERT_EQ(pixel[0] | pixel[1] | pixel[2], 0) << c.file << " " << x << "," << y;
                } else {
                    ASSERT_EQ(pixel[0], uint8_t(px)) << c.file;
                    ASSERT_EQ(pixel[1], uint8_t(py)) << c.file;
                    ASSERT_EQ(pixel[2], 200) << c.file;
                }
            }
    }
    // A document that is no slide clears; a missing file changes nothing.
    QvTest::WriteFileBytes(Data("supplemental/Deck/notes.txt"), "n");
    m_display = {};
    manager.SetDisplayImage("supplemental/Deck/notes.txt");
    EXPECT_EQ(m_display.states, std::vector<int>{0});
    EXPECT_EQ(manager.GetDisplayImageName(), "");
    m_display = {};
    manager.SetDisplayImage("supplemental/Deck/missing.png");
    // A missing file must not clear the display either, so neither list may have an entry.
    EXPECT_TRUE(m_display.pictures.empty() && m_display.states.empty());
}

TEST_F(SupplementalFileManagerTest, CardFilesShowTheirPicture) {
    CardRecord card;
    // 60 x 40 is already 3:2, so the picture is shown without padding and its size can be compared
    // directly.
    const std::string png = PngBytes(60, 40);
    card.m_imageDataFull = Base64Encode(reinterpret_cast<const unsigned char*>(png.data()), unsigned(png.size()));
    ASSERT_TRUE(CardManager::SaveCardToFile(card, Data("supplemental/Deck/d.qvc").string()));
    m_library.AddPath("supplemental/d.qvc");  // not at the top: refused, the deck finds it anyway
    m_library.SetActiveFilesList("Deck");
    SupplementalFileManager manager(Services());
    // The three pictures and the card file, which the deck picked up when the folder was listed
    // again.
    ASSERT_EQ(manager.GetSlideCount(), 4);
    manager.SetDisplayImage("supplemental/Deck/d.qvc");
    // A card file is found through the library's card list once the library knows it.
    SupplementalLibrary reloaded;
    // The index written in SetUp names just the three pictures, so without it the reload has to
    // find d.qvc in the folder itself.
    fs::remove(Data(SupplementalLibrary::k_indexName));
    ASSERT_TRUE(reloaded.ReloadLibrary());
    SupplementalFileManager::Services services = Services();
    services.library = &reloaded;
    SupplementalFileManager known(services);
    // Both managers report to the same display, so what the first one did is dropped here.
    m_display = {};
    known.SetDisplayImage("supplemental/Deck/d.qvc");
    ASSERT_EQ(m_display.pictures.size(), 1u);
    EXPECT_EQ(m_display.LastSize(), glm::ivec2(60, 40));
    EXPECT_EQ(known.GetDisplayImageName(), "d.qvc");
}

TEST_F(SupplementalFileManagerTest, APlayingPresentationsOwnFilesComeFirst) {
    // The presentation carries its own a.png (60 x 40) and card d.qvc (picture 30 x 20); the
    // library's a.png is 400 x 200 and its d.qvc shows 90 x 60.
    auto cardWith = [](const std::string& png) {
        CardRecord card;
        card.m_imageDataFull = Base64Encode(reinterpret_cast<const unsigned char*>(png.data()), unsigned(png.size()));
        return card;
    };
    // The same card name exists in the library's folder with a larger picture, so the size shown
    // tells which of the two was used.
    ASSERT_TRUE(CardManager::SaveCardToFile(cardWith(PngBytes(90, 60)), Data("supplemental/Deck/d.qvc").string()));
    const KZ::FileHandle cardFile = MemoryFileWith("");
    ASSERT_TRUE(WriteCardRecord(cardFile, cardWith(PngBytes(30, 20))));
    const KZ::FileHandle picture = MemoryFileWith(PngBytes(60, 40));
    picture.Seek(17);  // read from the start whatever the handle's position
    bool playing = true;
    SupplementalFileManager::Services services = Services();
    // Answers the picture under its bare name and the card under its whole path, so the manager
    // has to ask in just these forms. An empty handle means the presentation lacks the file, and
    // the library's is used. The lambda refers to local variables declared before the manager,
    // which therefore outlive it.
    services.presentationFile = [&](const std::string& name) {
        if (!playing) return KZ::FileHandle();
        if (name == "a.png") return picture;
        if (name == "supplemental/Deck/d.qvc") return cardFile;
        return KZ::FileHandle();
    };
    SupplementalFileManager manager(services);
    // The last case asks for a.png again after playing has stopped. It must now be 400 x 266, so
    // the presentation's copy may not be remembered under that name.
    const struct {
        bool playing;
        const char* file;
        glm::ivec2 padded;  // the shown picture padded to 3:2
    } cases[] = {
        {true, "supplemental/Deck/a.png", {60, 40}},
        {true, "supplemental/Deck/d.qvc", {30, 20}},
        {true, "supplemental/Deck/b.png", {300, 200}},  // not in the presentation: the library's
        {false, "supplemental/Deck/a.png", {400, 266}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        playing = c.playing;
        m_display = {};
        manager.SetDisplayImage(c.file);
        ASSERT_EQ(m_display.pictures.size(), 1u);
        EXPECT_EQ(m_display.LastSize(), c.padded);
    }
}

TEST_F(SupplementalFileManagerTest, AChangedFolderMovesTheIndexPastTheEnd) {
    SupplementalFileManager manager(Services());
    // Index 0 would be valid in the new folder too, which shows that the index is really moved and
    // not just limited to the new count.
    manager.SetSlideIndex(0);
    fs::create_directories(Data("supplemental/Other"));
    QvTest::WriteFileBytes(Data("supplemental/Other/x.png"), PngBytes(3, 2));
    m_library.SetActiveFilesList("Other");
    manager.Update(0.016f);
    // The folder Other holds one slide, so the position past the end is 1.
    EXPECT_EQ(manager.GetSlideIndex(), 1);
    EXPECT_EQ(m_display.refreshes, 1);
    // Update takes the change and resets the library's mark; otherwise each later Update would
    // treat the folder as changed again.
    EXPECT_FALSE(m_library.GetIsActiveDirectoryDirty());
}

TEST_F(SupplementalFileManagerTest, SessionPicturesAreOutsideInput) {
    SupplementalFileManager manager(Services());
    // Not following (no narration, no session): the shared name is not shown.
    m_worldState.SetSupplemental("shared.png", MemoryFileWith(PngBytes(30, 10)));
    manager.Update(0.016f);
    EXPECT_TRUE(m_display.pictures.empty());
    // From here on the shared state is followed. The first case shares the same name as above and
    // must now be shown.
    m_playing = true;
    const struct {
        const char* what;
        std::string name, bytes;
        bool shown;
    } cases[] = {
        {"a picture", "shared.png", PngBytes(30, 10), true},
        {"a folder part is dropped", "../../elsewhere/other.png", PngBytes(12, 8), true},
        {"no PNG", "broken.png", "not a picture", false},
        {"a zero height", "flat.png", [] {
             // A PNG starts with 8 signature bytes, then the length and type of IHDR with 4 bytes
             // each. The width therefore lies at bytes 16 to 19 and the height at 20 to 23,
             // highest byte first.
             std::string png = PngBytes(4, 4);
             png[20] = png[21] = png[22] = png[23] = 0;  // IHDR height
             return png;
         }(), false},
        {"a huge size", "huge.png", [] {
             std::string png = PngBytes(4, 4);
             // Changing the highest byte turns 4 into 0x7f000004, or 2130706436, for both sides.
             // Such a size has to be refused although the file itself is tiny.
             png[16] = png[20] = 0x7f;  // IHDR width and height near 2^31
             return png;
         }(), false},
        {"no bytes", "empty.png", "", false},
    };
    for (const auto& c : cases) {
        m_display = {};
        m_worldState.SetSupplemental(c.name, MemoryFileWith(c.bytes));
        manager.Update(0.016f);
        EXPECT_EQ(m_display.pictures.size(), c.shown ? 1u : 0u) << c.what;
        // The name follows the session even when the bytes are refused, and it is reduced to the
        // file name, so "../../elsewhere/other.png" becomes other.png.
        EXPECT_EQ(manager.GetDisplayImageName(), fs::path(c.name).filename().string()) << c.what;
    }
    // The name the session clears clears the display.
    m_display = {};
    // An empty name is a message of its own: it clears the display, unlike a named file with no
    // bytes, which merely shows no picture.
    m_worldState.SetSupplemental("", KZ::FileHandle());
    manager.Update(0.016f);
    EXPECT_EQ(m_display.states, std::vector<int>{0});
    EXPECT_EQ(manager.GetDisplayImageName(), "");
}

TEST_F(SupplementalFileManagerTest, ARecordingKeepsTheShownSlidesName) {
    MultiplayerClient client(&m_worldState);
    client.Init();
    const KZ::FileHandle recording = MemoryFileWith("");
    // Recording has to begin before the slide changes, as the test looks for the slide's name in
    // what is written from here on.
    client.Record(recording);
    SupplementalFileManager::Services services = Services();
    services.client = &client;
    SupplementalFileManager manager(services);
    // Slide 1 is b.png. The client is not updated afterwards, so its name must reach the recording
    // during this call.
    manager.SetSlideIndex(1);
    ASSERT_EQ(m_display.pictures.size(), 1u);
    // Goes back to the start to read the whole recording. The stream may hold any bytes, so the
    // name is searched for in a std::string, which does not end at a zero byte.
    recording.Seek(0);
    const std::string stream = recording.ReadAll();
    EXPECT_NE(stream.find("b.png"), std::string::npos);
}

}  // namespace
