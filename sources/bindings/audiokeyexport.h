#pragma once
// The host's view of the audio scrambling key (the setting KZ::Keys::Id::AudioKey), exported
// as the global s_audioEncryptionKey. The key is never logged.
#include <string>

namespace QvBindings {

std::string GetAudioEncryptionKey();
// The export's null check refuses a null text before this is called: the key stays.
void SetAudioEncryptionKey(const std::string& key);

}  // namespace QvBindings
