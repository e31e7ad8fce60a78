/*
 * Moves the cards of an old SQLite notebook into the card manager and then deletes the notebook.
 * Attachments and sliders are read first into maps keyed by attachment id, because each card row
 * looks up its own there while it is being converted. A card's picture comes from the media folder
 * and is kept as Base64, whole and as a thumbnail. Database and media are deleted only when the
 * three tables were read to their end and as many cards were stored as counted; otherwise both
 * stay for another run.
 */
#include "capture/notebookimport/legacynotebookimport.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include <json/json.h>

#include "capture/imageoperations.h"
#include "cards/cardmanager.h"
#include "cards/cardpicture.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace NotebookImport {

namespace {

constexpr const char* k_database = "localdb.sqlite";
constexpr const char* k_media = "media";
// Decoded pictures beyond this many pixels are not made into thumbnails.
constexpr int64_t k_maxPicturePixels = int64_t(1) << 26;

// An SQL NULL becomes an empty string. The length is asked for after the text, so it counts the
// bytes of the UTF-8 form, and zero bytes inside the text are kept.
std::string Text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(statement, column)));
}

// Runs "SELECT *" on a table, calling `row` for each row; false when the statement could
// not be prepared or a step failed.
template <class Row>
bool ForEachRow(sqlite3* db, const char* table, Row row) {
    // A table name cannot be bound as a parameter, so it is put into the text; callers pass
    // literals. With "SELECT *" the callbacks find their values by position and depend on the
    // order of the table's columns.
    const std::string sql = std::string("SELECT * FROM `") + table + "`;";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        Print(LogError, "The notebook table %s could not be read: %s", table, sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        return false;
    }
    int step = SQLITE_ROW;
    const int columns = sqlite3_column_count(statement);
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) row(statement, columns);
    sqlite3_finalize(statement);
    // The loop also ends on an error, and only SQLITE_DONE means that no row is left. Rows handed
    // over before the error have already been processed.
    if (step != SQLITE_DONE) {
        Print(LogError, "The notebook table %s could not be read to its end: %s", table, sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Picture names stay inside the media folder.
bool IsInsideMedia(const std::string& name) {
    // A zero byte would cut the name short in C file calls, and a backslash separates folders on
    // some platforms. "a/b.png" passes, "a/../b.png" does not.
    if (name.empty() || name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) return false;
    const std::filesystem::path path(name);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    for (const std::filesystem::path& part : path)
        if (part == "..") return false;
    return true;
}

// The picture shrunk to a quarter (each side at least 1) as Base64 PNG; empty when the
// bytes are no picture stb_image knows.
std::string Thumbnail(const std::string& bytes) {
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    // stb_image takes the length as an int.
    if (bytes.size() > size_t(INT32_MAX)) return {};
    int width = 0, height = 0, channels = 0;
    // Only the header is read here, so an oversized picture is turned away before memory for its
    // pixels is taken.
    if (!stbi_info_from_memory(data, int(bytes.size()), &width, &height, &channels) || width <= 0 || height <= 0 ||
        int64_t(width) * height > k_maxPicturePixels)
        return {};
    // The 4 asks for RGBA whatever the file holds, which is why the copy below counts 4 bytes a
    // pixel and ignores `channels`. stb_image's own function must free the pixels.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, int(bytes.size()), &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) return {};
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
    // Rasters keep their rows bottom first.
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.GetScanLinePtr(height - 1 - y, 0, false), pixels.get() + size_t(y) * width * 4,
                    size_t(width) * 4);
    // A failed resize or encoding gives no bytes and so ends as an empty string, which the caller
    // handles like an undecodable picture.
    const std::vector<uint8_t> png = Raster2PNG(Resize(picture, CardThumbnailSize({width, height}, 4)));
    return png.empty() ? std::string() : Base64Encode(png.data(), unsigned(png.size()));
}

}  // namespace

}  // namespace NotebookImport

// Imports into `cards`, or into a manager of its own when that is null. The result tells how far
// the import came: found, read, the card counts, deleted.
NotebookImport::Result ImportLegacyNotebookDatabase(CardManager* cards) {
    using namespace NotebookImport;
    Result result;
    if (!KZ::FileSystem::IsFile(k_database, KZ::Location::LocalAppData)) return result;
    result.found = true;
    std::unique_ptr<CardManager> own;
    // `own` keeps the manager alive until the function returns.
    if (!cards) cards = (own = std::make_unique<CardManager>()).get();
    const std::string path = KZ::FileSystem::GetAbsolutePath(k_database, KZ::Location::LocalAppData).string();
    sqlite3* db = nullptr;
    // Opened read-only, so a missing file is not created and the import itself cannot change the
    // notebook.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        Print(LogError, "The old notebook %s could not be opened (%s); it is kept", path.c_str(),
              db ? sqlite3_errmsg(db) : "SQLite is not available");
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return result;
    }
    std::map<int, Attachment> attachments;
    std::map<int, std::vector<Slider>> sliders;
    bool read = ForEachRow(db, "OrvaneNotebookBackend_volumeattachment", [&](sqlite3_stmt* row, int columns) {
        if (columns < 6) return;
        Attachment a;
        a.id = sqlite3_column_int(row, 0);
        a.projectName = Text(row, 1);
        a.rendererName = RendererName(Text(row, 2));
        a.scenePose = Text(row, 3);
        a.options = Text(row, 4);
        a.frame = sqlite3_column_int(row, 5);
        attachments[a.id] = a;
    });
    // `read` stands after the call so that this table is read even if the one before failed, while
    // an earlier failure is still remembered. The cards are then saved with what could be read,
    // and the notebook is kept.
    read = ForEachRow(db, "OrvaneNotebookBackend_slidertable", [&](sqlite3_stmt* row, int columns) {
        if (columns < 4) return;
        // Column 3 holds the id of the attachment a slider belongs to; one attachment can gather
        // several, in the order of the rows.
        sliders[sqlite3_column_int(row, 3)].push_back(
            {sqlite3_column_int(row, 0), Text(row, 1), float(sqlite3_column_double(row, 2))});
    }) && read;
    read = ForEachRow(db, "OrvaneNotebookBackend_card", [&](sqlite3_stmt* row, int columns) {
        if (columns < 13) return;
        ++result.cards;
        const int attachmentId = sqlite3_column_int(row, 12);
        // An unknown id adds an empty attachment, and likewise an empty slider list below, so such
        // a card is still imported, with an empty project name. References into a std::map stay
        // valid when more entries are added.
        const Attachment& attachment = attachments[attachmentId];
        const std::vector<Slider>& list = sliders[attachmentId];
        CardRecord card;
        card.m_title = Text(row, 1);
        card.m_description = Text(row, 3);
        card.m_projectName = attachment.projectName;
        card.m_imageFilename = Text(row, 2);
        card.m_currentFrame = attachment.frame;
        card.m_hasPose = true;
        // The text is wrapped as a JSON string value and not parsed here; the same goes for the
        // scene pose.
        card.PoseFromJson(Json::Value(Text(row, 7)));
        card.ScenePoseFromJson(Json::Value(attachment.scenePose));
        card.m_shaderSettings = RenderSettingsText(attachment, list);
        const std::string cardName = Text(row, 10);
        KZ::FileHandle picture;
        if (IsInsideMedia(card.m_imageFilename))
            picture = KZ::FileSystem::OpenFile(std::string(k_media) + "/" + card.m_imageFilename, KZ::IFile::FILE_READ,
                                               KZ::Location::LocalAppData);
        if (picture.Valid()) {
            const std::string bytes = picture.ReadAll();
            // The file's bytes are kept unchanged even if they turn out not to decode; only the
            // thumbnail depends on that.
            card.m_imageDataFull = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
            card.m_imageDataThumbnail = Thumbnail(bytes);
            if (card.m_imageDataThumbnail.empty())
                Print(LogWarning, "The picture %s of the notebook card %s is no image; it has no thumbnail",
                      card.m_imageFilename.c_str(), cardName.c_str());
        } else {
            // A missing picture is counted but does not stop the card from being stored, so it
            // does not keep the notebook from being deleted.
            ++result.withoutPicture;
            Print(LogWarning, "The picture \"%s\" of the notebook card %s could not be read; the card is kept without it",
                  card.m_imageFilename.c_str(), cardName.c_str());
        }
        if (cards->SaveCardToDB(card.m_projectName, cardName, card)) {
            ++result.stored;
        } else {
            Print(LogError, "The notebook card %s::%s could not be stored", card.m_projectName.c_str(), cardName.c_str());
        }
    }) && read;
    // Closed before the file is deleted. ForEachRow has finalized its statements by now; an open
    // one would make this call fail.
    sqlite3_close(db);
    result.read = read;
    // The notebook goes only once all of it is in the cards; otherwise the next start tries again.
    if (!read || result.stored != result.cards) {
        // With 12 cards counted and 11 stored, for example, nothing is deleted.
        Print(LogError, "The old notebook was not imported whole (%d of %d cards stored); it is kept for the next start",
              result.stored, result.cards);
        return result;
    }
    // The database is what the check at the start looks for, so once it is gone a later call
    // returns at once.
    KZ::FileSystem::Delete(k_database, KZ::Location::LocalAppData);
    KZ::FileSystem::Delete(k_media, KZ::Location::LocalAppData);
    result.deleted = true;
    Print(LogInfo, "Imported %d cards of the old notebook", result.stored);
    return result;
}
