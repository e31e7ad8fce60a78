// Card files and card database values as they may arrive damaged, and the host's card JSON.
// The first byte picks the form (bit 0: JSON text, else the binary record). A binary record
// that reads whole writes back to bytes that read to the same card (a pose-less card drops
// its attached project); the JSON readers never throw and a card's own JSON reads back.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <json/json.h>

#include "cards/cardrecord.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace {

void Binary(const std::string& bytes) {
    const KZ::FileHandle file(new KZ::MemoryFileNoCopy(bytes.data(), bytes.size()), "card");
    CardRecord card;
    if (!ReadCardRecord(file, card)) return;
    const KZ::FileHandle out(new KZ::MemoryFileAppenable(), "copy");
    if (!WriteCardRecord(out, card)) std::abort();
    out.Seek(0);
    CardRecord again;
    if (!ReadCardRecord(out, again)) std::abort();
    // NaN floats compare unequal: compare the texts and flags only.
    if (again.m_title != card.m_title || again.m_imageDataFull != card.m_imageDataFull ||
        (card.m_hasPose && again.m_projectName_2 != card.m_projectName_2) || again.m_hasPose != card.m_hasPose ||
        again.m_currentFrame != card.m_currentFrame)
        std::abort();
}

void Text(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) value = Json::Value(text);
    } catch (const std::exception&) {
        value = Json::Value(text);
    }
    try {
        CardRecord card;
        card.FromJson(value);
        card.PoseFromJson(value);
        card.ScenePoseFromJson(value);
        CardRecord back;
        back.FromJson(card.ToJson());
        if (back.m_title != card.m_title || back.m_currentFrame != card.m_currentFrame) std::abort();
    } catch (...) {
        // No JSON library error may leave the readers.
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        Text(rest);
    else
        Binary(rest);
    return 0;
}
