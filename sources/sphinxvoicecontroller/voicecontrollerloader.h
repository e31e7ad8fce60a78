#pragma once
// Opens the PocketSphinx module on the first use of voice commands and makes its recogniser,
// configured from the settings "voiceLanguageFolder" and "voiceWavFile".
#include <filesystem>
#include <memory>
#include <string>

#include "sphinxvoicecontroller/ivoicecontroller.h"

namespace VoiceCmd {

// Null, after one clear line in the log, when the module cannot be opened or the recogniser
// cannot listen (no model, grammar or audio).
// `realTime` false serves a WAV source as fast as it is read (measurements).
std::unique_ptr<IVoiceController> CreateSphinxVoiceController(bool realTime = true);

struct VoiceSettings {
    std::string languageFolder;  // ends with a slash
    std::string wavFile;         // empty: the audio device
    bool realTime = true;
};
// The settings as they stand now (frame thread).
VoiceSettings ReadVoiceSettings();
// The speech model's folder, ending with a slash: `configured` when set; else the first that
// holds the grammar of "../data/Sphinx_Language/" in the working folder (the build folder beside
// the source tree's data/) and "Qvistor/Sphinx_Language/" beside the engine library
// (`engineFolder`), which the build and the install provide; else the first, to be named in the
// recogniser's "no speech model" line.
std::string FindLanguageFolder(const std::string& configured, const std::filesystem::path& engineFolder);
// From given settings: safe on any thread.
std::unique_ptr<IVoiceController> CreateSphinxVoiceController(const VoiceSettings& settings);

}  // namespace VoiceCmd
