// The binary card record: the content of a ".qvc" file and of a card database value.
#include "cards/cardrecord.h"

#include <utility>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzserialisation.h"

bool WriteCardRecord(const KZ::FileHandle& file, const CardRecord& card) {
    bool ok = KZ::Write(file, card.m_user_position);
    ok = KZ::Write(file, card.m_user_rotation) && ok;
    ok = KZ::Write(file, card.m_scene_position) && ok;
    ok = KZ::Write(file, card.m_scene_rotation) && ok;
    ok = KZ::Write(file, card.m_scene_scale) && ok;
    for (const std::string* text : {&card.m_title, &card.m_description, &card.m_projectName, &card.m_shaderSettings,
                                    &card.m_imageFilename, &card.m_imageDataFull, &card.m_imageDataThumbnail})
        ok = KZ::Write(file, *text) && ok;
    ok = KZ::Write(file, int32_t(card.m_currentFrame)) && ok;
    ok = KZ::Write(file, card.m_hasPose) && ok;
    // Pose-less cards keep the short form of older files: no attached project is stored.
    if (!card.m_hasPose) return ok;
    ok = KZ::Write(file, card.m_has_2) && ok;
    ok = KZ::Write(file, card.m_position_2) && ok;
    ok = KZ::Write(file, card.m_rotation_2) && ok;
    ok = KZ::Write(file, card.m_scale_2) && ok;
    // The attached project's settings travel before its name.
    ok = KZ::Write(file, card.m_shaderSettings_2) && ok;
    return KZ::Write(file, card.m_projectName_2) && ok;
}

namespace {

// A field takes what was read only when all of it arrived: a record cut short keeps the
// defaults of the fields it lacks.
template <typename T>
bool ReadField(const KZ::FileHandle& file, T& member) {
    T value = member;
    if (!KZ::Read(file, value)) return false;
    member = std::move(value);
    return true;
}

}  // namespace

bool ReadCardRecord(const KZ::FileHandle& file, CardRecord& card) {
    card = CardRecord();
    bool ok = ReadField(file, card.m_user_position);
    ok = ReadField(file, card.m_user_rotation) && ok;
    ok = ReadField(file, card.m_scene_position) && ok;
    ok = ReadField(file, card.m_scene_rotation) && ok;
    ok = ReadField(file, card.m_scene_scale) && ok;
    for (std::string* text : {&card.m_title, &card.m_description, &card.m_projectName, &card.m_shaderSettings,
                              &card.m_imageFilename, &card.m_imageDataFull, &card.m_imageDataThumbnail})
        ok = ReadField(file, *text) && ok;
    ok = ReadField(file, card.m_currentFrame) && ok;
    ok = ReadField(file, card.m_hasPose) && ok;
    // The tail is optional: nothing left, or its first byte 0, ends the record quietly.
    int8_t hasSecond = 0;
    if (!ok || file.Remaining() == 0 || !file.ReadByte(hasSecond) || hasSecond == 0) return ok;
    card.m_has_2 = true;
    ok = ReadField(file, card.m_position_2) && ok;
    ok = ReadField(file, card.m_rotation_2) && ok;
    ok = ReadField(file, card.m_scale_2) && ok;
    ok = ReadField(file, card.m_shaderSettings_2) && ok;
    return ReadField(file, card.m_projectName_2) && ok;
}

namespace KZ {

bool Read(const FileHandle& file, CardRecord& card) {
    // A copy of the handle shares the file and its position.
    const FileHandle copy = file;
    return ReadCardRecord(copy, card);
}

bool Write(const FileHandle& file, const CardRecord& card) {
    const FileHandle copy = file;
    return WriteCardRecord(copy, card);
}

}  // namespace KZ
