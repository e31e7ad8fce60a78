/*
 * Reads and writes one KZ::Keys entry, AudioKey, and keeps no copy of its own.
 */
#include "bindings/audiokeyexport.h"

#include "kzframework/kzkeys.h"

namespace QvBindings {

std::string GetAudioEncryptionKey() { return KZ::Keys::Get(KZ::Keys::Id::AudioKey); }

void SetAudioEncryptionKey(const std::string& key) { KZ::Keys::Set(KZ::Keys::Id::AudioKey, key); }

}  // namespace QvBindings
