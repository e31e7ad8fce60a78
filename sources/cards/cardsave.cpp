// Saving a card with its picture: the encoding and the database write run on a worker.
#include "cards/cardmanager.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <glm/common.hpp>
#include <leveldb/db.h>

#include "capture/imageoperations.h"
#include "cards/cardpicture.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/csharpcallback.h"

namespace {

// 32 lower-case hexadecimal digits of a random (version 4) UUID; empty when the system's
// random source fails.
std::string RandomCardName() {
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += size_t(n);
    }
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    char text[33];
    for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return std::string(text, 32);
}

std::string Base64Png(const Raster& picture) {
    const std::vector<uint8_t> png = Raster2PNG(picture);
    return png.empty() ? std::string() : Base64Encode(png.data(), unsigned(png.size()));
}

}  // namespace

std::string CardPictureFolderName(const std::string& projectName) {
    // The project's name becomes one folder name: no separators, no climbing, no control
    // characters.
    std::string name;
    for (const char c : projectName) name += (c == '/' || c == '\\' || c == ':' || uint8_t(c) < 32) ? '_' : c;
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "_" + name;
    return name;
}

glm::ivec2 CardThumbnailSize(glm::ivec2 pictureSize, int divisor) {
    // Never a side of 0: a tiny picture keeps one pixel.
    return glm::max(pictureSize / divisor, glm::ivec2(1));
}

void CardManager::SaveCard(CardRecord card, Raster raster, CardSaved saved) {
    struct Outcome {
        bool stored = false;
        std::string name;
    };
    auto outcome = std::make_shared<Outcome>();
    // The work holds the database itself (the manager may be deleted while the save waits);
    // the completion reaches the manager only while it exists.
    std::shared_ptr<leveldb::DB> db = m_db;
    std::weak_ptr<CardManager*> self = m_self;
    auto work = [db, outcome, card = std::move(card), raster = std::move(raster)]() mutable {
        const std::string picture = CardPictureFolderName(card.m_projectName) + "/" +
                                    KZ::FileSystem::GenDateTimeSecStr() + ".png";
        const glm::ivec3 size = raster.GetSize();
        if (raster.Valid() && size.x > 0 && size.y > 0) {
            WritePngFile(raster, picture, KZ::Location::UserPictures, true);
            card.m_imageDataFull = Base64Png(raster);
            card.m_imageDataThumbnail = Base64Png(Resize(raster, CardThumbnailSize({size.x, size.y}, 8)));
        } else {
            Print(LogWarning, "The card of %s is saved without a picture", card.m_projectName.c_str());
        }
        outcome->name = RandomCardName();
        if (outcome->name.empty()) {
            Print(LogError, "No card name could be drawn: the system's random source failed");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            return;
        }
        outcome->stored = StoreCard(db.get(), card.m_projectName, outcome->name, card);
        if (!outcome->stored) {
            Print(LogError, "The card %s::%s could not be stored", card.m_projectName.c_str(), outcome->name.c_str());
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        }
    };
    auto completion = [self, outcome, saved = std::move(saved)] {
        const std::shared_ptr<CardManager*> alive = self.lock();
        if (alive && (*alive)->m_cardSavedCallback) (*alive)->m_cardSavedCallback->PerformVoidCallback();
        if (saved) saved(outcome->stored, outcome->name);
    };
    if (m_services.runTaskFirst) {
        m_services.runTaskFirst(std::move(work), std::move(completion));
    } else {
        work();
        completion();
    }
}
