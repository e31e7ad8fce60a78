/*
 * Checks that an old notebook, a SQLite file beside a media folder of pictures, is turned into
 * cards and then removed. The helpers write such a notebook under Local,
 * ImportLegacyNotebookDatabase reads it back from there, and the tests compare its counters, the
 * stored cards, the log and the files left on disk. The order matters: the scratch home comes
 * first, then the notebook and media, then the card manager and the import. The notebook may go
 * only after its cards are stored, so the last test breaks the import at different stages and
 * expects the files to stay. The render settings text is tested without any files.
 */
#include "capture/notebookimport/legacynotebookimport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "capture/imageoperations.h"
#include "cards/cardmanager.h"
#include "voxels/raster.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/base64pngsize.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

fs::path Local(const std::string& name) { return KZ::FileSystem::GetAbsolutePath(name, KZ::Location::LocalAppData); }

// Runs all statements in sql, which may hold several separated by semicolons. A failed ASSERT_EQ
// leaves only this function, so the calling helper still goes on to its next step.
void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
}

// The old application's three tables; the card table has its 13 columns.
void WriteNotebook(const std::string& rows, bool withCards = true) {
    // sqlite3_open creates a missing file but not a missing folder.
    fs::create_directories(Local(""));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Local("localdb.sqlite").string().c_str(), &db), SQLITE_OK);
    Exec(db,
         "CREATE TABLE `OrvaneNotebookBackend_volumeattachment` (id INTEGER, project TEXT, renderer TEXT, "
         "scene_pose TEXT, options TEXT, frame INTEGER);"
         "CREATE TABLE `OrvaneNotebookBackend_slidertable` (id INTEGER, name TEXT, value REAL, attachment INTEGER);");
    // Without this table the file is still a valid database, which lets a test tell a notebook
    // with missing parts from a file that is no database.
    if (withCards)
        Exec(db,
             "CREATE TABLE `OrvaneNotebookBackend_card` (id INTEGER, title TEXT, picture TEXT, description TEXT, c4, "
             "c5, c6, pose TEXT, c8, c9, name TEXT, c11, attachment INTEGER);");
    Exec(db, rows);
    // The import works on this same file and deletes it on success, so no connection of the test
    // may stay open.
    sqlite3_close(db);
}

// Only the size of the picture matters to the tests, so its pixels are never set.
void WritePicture(const std::string& name, int width, int height) {
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
    const std::vector<uint8_t> png = Raster2PNG(picture);
    fs::create_directories(Local("media"));
    QvTest::WriteFileBytes(Local("media") / name, std::string(png.begin(), png.end()));
}

using QvTest::Base64PngSize;

// Each card finds its project, frame, scene pose, options and sliders through its last column, the
// attachment id. Attachment 1 serves cards 1, 5 and 6; id 99 of card 3 matches no attachment; card
// 4 is NULL wherever it can be but keeps a name and an attachment, which are needed to look it up
// afterwards.
const char* const k_rows =
    "INSERT INTO `OrvaneNotebookBackend_volumeattachment` VALUES "
    "(1, 'Brain', 's', '{\"position\":{\"X\":1,\"Y\":2,\"Z\":3},\"scale\":{\"X\":2,\"Y\":2,\"Z\":2}}', "
    "',contour,,shadows', 2),"
    "(2, 'Heart', 'x', NULL, 'contour,shadows', 0),"
    "(3, 'Lung', 'c', NULL, NULL, NULL);"
    "INSERT INTO `OrvaneNotebookBackend_slidertable` VALUES "
    "(1, 'intensityR', 1.0, 1), (2, 'intensityG', 0.5, 1), (3, 'intensityB', 0.25, 1), (4, 'opacity', 0.8, 1),"
    "(5, 'intensityB', 0.25, 2), (6, 'gamma', 1.0, 3), (7, 'gamma', 2.0, 3);"
    "INSERT INTO `OrvaneNotebookBackend_card` VALUES "
    "(1, 'Front', 'front.png', 'the front', 0, 0, 0, "
    "'{\"position\":{\"X\":4,\"Y\":5,\"Z\":6},\"rotation\":{\"X\":0,\"Y\":0,\"Z\":0,\"W\":1}}', 0, 0, 'front', 0, 1),"
    "(2, 'Missing', 'missing.png', '', 0, 0, 0, NULL, 0, 0, 'missing', 0, 2),"
    "(3, 'Climber', '../x.png', '', 0, 0, 0, NULL, 0, 0, 'climber', 0, 99),"
    "(4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'nulls', NULL, 3),"
    "(5, 'Tiny', 'tiny.png', '', 0, 0, 0, NULL, 0, 0, 'tiny', 0, 1),"
    "(6, 'Junk', 'junk.png', '', 0, 0, 0, NULL, 0, 0, 'junk', 0, 1);";

void WriteMedia() {
    WritePicture("front.png", 1000, 600);
    WritePicture("tiny.png", 3, 2);
    QvTest::WriteFileBytes(Local("media") / "junk.png", "not a picture");
    // Outside the media folder: never read.
    QvTest::WriteFileBytes(Local("x.png"), "outside");
}

}  // namespace

TEST(NotebookImport, RenderSettingsText) {
    using NotebookImport::Attachment;
    using NotebookImport::Slider;
    struct Case {
        const char* name;
        Attachment attachment;
        std::vector<Slider> sliders;
        std::string text;
    };
    // Option texts are split at commas, and the first piece is dropped along with empty ones:
    // ",contour,,shadows" gives contour and shadows, but "contour,shadows" gives only shadows. The
    // three intensity sliders merge into one text with six decimals, holding just the channels
    // present, so blue alone gives "0.250000". Other sliders get the prefix u_ and stay numbers;
    // 0.8f widened to double prints as 0.80000001192092896.
    const Case cases[] = {
        {"surface with options", {1, "P", NotebookImport::RendererName("s"), "", ",contour,,shadows", 0}, {},
         R"({"ActiveRenderer":"Surface","Renders":{"Surface":{"EnabledOptions":["contour","shadows"],)"
         R"("Sliders":{"u_intensity_rgb":""}}}})"},
        {"first option dropped", {1, "P", NotebookImport::RendererName("x"), "", "contour,shadows", 0}, {},
         R"({"ActiveRenderer":"MultipurposeShader","Renders":{"MultipurposeShader":{"EnabledOptions":["shadows"],)"
         R"("Sliders":{"u_intensity_rgb":""}}}})"},
        {"sliders", {1, "P", "Cinematic", "", "", 0},
         {{1, "intensityR", 1.0f}, {2, "intensityG", 0.5f}, {3, "intensityB", 0.25f}, {4, "opacity", 0.8f}},
         R"({"ActiveRenderer":"Cinematic","Renders":{"Cinematic":{"EnabledOptions":[],"Sliders":)"
         R"({"u_intensity_rgb":"1.000000 0.500000 0.250000","u_opacity":0.80000001192092896}}}})"},
        {"blue only, later row wins", {1, "P", "Surface", "", "", 0},
         {{1, "intensityB", 0.5f}, {2, "intensityB", 0.25f}},
         R"({"ActiveRenderer":"Surface","Renders":{"Surface":{"EnabledOptions":[],"Sliders":)"
         R"({"u_intensity_rgb":"0.250000"}}}})"},
        {"no attachment", {}, {},
         R"({"ActiveRenderer":"","Renders":{"":{"EnabledOptions":[],"Sliders":{"u_intensity_rgb":""}}}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(NotebookImport::RenderSettingsText(c.attachment, c.sliders), c.text) << c.name;
    EXPECT_EQ(NotebookImport::RendererName("c"), "Cinematic");
    EXPECT_EQ(NotebookImport::RendererName("m"), "MultipurposeShader");
}

TEST(NotebookImport, NothingWithoutANotebook) {
    QvTest::ScratchHome home;
    const NotebookImport::Result result = ImportLegacyNotebookDatabase();
    EXPECT_FALSE(result.found);
    // No card manager was made, so no card database either.
    EXPECT_FALSE(fs::exists(Local("cards")));
}

TEST(NotebookImport, ImportsEveryCardOnceThenDeletesTheNotebook) {
    QvTest::ScratchHome home;
    WriteNotebook(k_rows);
    WriteMedia();
    QvTest::LogRecorder log;
    // Declared outside the block because the block exists to end the first card manager.
    NotebookImport::Result result;
    {
        // This manager must be gone before the second one below is made: while one holds the card
        // database, another cannot store cards.
        CardManager cards;
        result = ImportLegacyNotebookDatabase(&cards);
        EXPECT_TRUE(result.read);
        EXPECT_EQ(result.cards, 6);
        EXPECT_EQ(result.stored, 6);
        // These are missing, climber and nulls. The junk card is not counted, since its bytes are
        // kept even though they are no picture.
        EXPECT_EQ(result.withoutPicture, 3);
        EXPECT_TRUE(result.deleted);

        // The project comes from attachment 1 and the name from the card's own row; together they
        // are the key of the card.
        const CardRecord front = cards.GetCard("Brain", "front");
        EXPECT_EQ(front.m_title, "Front");
        EXPECT_EQ(front.m_description, "the front");
        EXPECT_EQ(front.m_imageFilename, "front.png");
        EXPECT_EQ(front.m_currentFrame, 2);
        EXPECT_TRUE(front.m_hasPose);
        EXPECT_FALSE(front.m_has_2);
        // The user pose comes from the card's row and the scene pose from its attachment, so
        // different numbers in the two show a mix-up.
        EXPECT_EQ(front.m_user_position, glm::vec3(4, 5, 6));
        EXPECT_EQ(front.m_scene_position, glm::vec3(1, 2, 3));
        EXPECT_EQ(front.m_scene_scale, glm::vec3(2));
        // No rotation in the scene pose: it keeps its default.
        EXPECT_EQ(front.m_scene_rotation, CardRecord().m_scene_rotation);
        EXPECT_EQ(Base64PngSize(front.m_imageDataFull), glm::ivec2(1000, 600));
        // Each side is a quarter of the full picture: 1000 / 4 = 250 and 600 / 4 = 150.
        EXPECT_EQ(Base64PngSize(front.m_imageDataThumbnail), glm::ivec2(250, 150));
        EXPECT_NE(front.m_shaderSettings.find(R"("u_intensity_rgb":"1.000000 0.500000 0.250000")"), std::string::npos);

        // Cards whose pictures cannot be read are kept without them.
        const CardRecord missing = cards.GetCard("Heart", "missing");
        EXPECT_EQ(missing.m_title, "Missing");
        EXPECT_TRUE(missing.m_imageDataFull.empty());
        EXPECT_NE(missing.m_shaderSettings.find(R"("u_intensity_rgb":"0.250000")"), std::string::npos);
        // With no attachment 99 the project, the renderer name and the frame fall back to empty
        // and 0, yet the card is still stored.
        const CardRecord climber = cards.GetCard("", "climber");
        EXPECT_EQ(climber.m_title, "Climber");
        EXPECT_TRUE(climber.m_imageDataFull.empty());
        EXPECT_EQ(climber.m_currentFrame, 0);
        EXPECT_NE(climber.m_shaderSettings.find(R"("ActiveRenderer":"")"), std::string::npos);
        // NULL columns read as empty texts and zeros.
        const CardRecord nulls = cards.GetCard("Lung", "nulls");
        EXPECT_EQ(nulls.m_title, "");
        EXPECT_EQ(nulls.m_currentFrame, 0);
        // A NULL pose still sets the flag, with the position left at zero.
        EXPECT_TRUE(nulls.m_hasPose);
        EXPECT_EQ(nulls.m_user_position, glm::vec3(0));
        // Attachment 3 has two gamma rows, 1.0 and then 2.0, and the later one wins.
        EXPECT_NE(nulls.m_shaderSettings.find(R"("u_gamma":2)"), std::string::npos);
        // No side of a thumbnail is 0.
        EXPECT_EQ(Base64PngSize(cards.GetCard("Brain", "tiny").m_imageDataThumbnail), glm::ivec2(1, 1));
        // Bytes that are no picture: kept whole, without a thumbnail.
        const CardRecord junk = cards.GetCard("Brain", "junk");
        EXPECT_EQ(Base64Decode(junk.m_imageDataFull), "not a picture");
        EXPECT_TRUE(junk.m_imageDataThumbnail.empty());
        // front, tiny and junk; the other three cards belong to other projects.
        EXPECT_EQ(cards.GetProjectCards("Brain").size(), 3u);
    }
    EXPECT_TRUE(log.Contains("missing.png"));
    EXPECT_TRUE(log.Contains("../x.png"));
    EXPECT_FALSE(fs::exists(Local("localdb.sqlite")));
    EXPECT_FALSE(fs::exists(Local("media")));
    EXPECT_TRUE(fs::exists(Local("x.png")));
    // A second start imports nothing.
    CardManager cards;
    // Deleting a card first makes a repeated import visible, because it would bring front back.
    // Looking up a card that does not exist gives a default CardRecord.
    EXPECT_TRUE(cards.DeleteCard("Brain", "front"));
    EXPECT_FALSE(ImportLegacyNotebookDatabase(&cards).found);
    EXPECT_EQ(cards.GetCard("Brain", "front"), CardRecord());
}

TEST(NotebookImport, ANotebookNotImportedWholeStays) {
    struct Case {
        const char* name;
        std::function<void()> write;
        bool holdDatabase;
        bool read;
    };
    const Case cases[] = {
        {"not a database", [] { QvTest::WriteFileBytes(Local("localdb.sqlite"), std::string(4096, 'x')); }, false,
         false},
        {"no card table", [] { WriteNotebook("SELECT 1;", false); }, false, false},
        // The card database is held elsewhere: no card can be stored.
        {"cards not stored", [] { WriteNotebook(k_rows); }, true, true},
    };
    // Every case needs its own home, since a failed import leaves localdb.sqlite behind and the
    // next case could not create its tables in it.
    for (const Case& c : cases) {
        QvTest::ScratchHome home;
        fs::create_directories(Local(""));
        c.write();
        WriteMedia();
        std::unique_ptr<CardManager> holder;
        // Has to come before cards below: the manager made first gets the database, and the one
        // handed to the import is then left without it.
        if (c.holdDatabase) holder = std::make_unique<CardManager>();
        QvTest::LogRecorder log;
        CardManager cards;
        const NotebookImport::Result result = ImportLegacyNotebookDatabase(&cards);
        EXPECT_TRUE(result.found) << c.name;
        // Reading and storing are told apart here: in the last case the notebook is read
        // completely, and still nothing may be deleted.
        EXPECT_EQ(result.read, c.read) << c.name;
        EXPECT_FALSE(result.deleted) << c.name;
        EXPECT_TRUE(fs::exists(Local("localdb.sqlite"))) << c.name;
        EXPECT_TRUE(fs::exists(Local("media") / "front.png")) << c.name;
        EXPECT_TRUE(log.Contains("kept")) << c.name;
    }
}
