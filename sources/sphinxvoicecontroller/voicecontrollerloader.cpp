#include "sphinxvoicecontroller/voicecontrollerloader.h"

#include <string>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"
#include "sphinxvoicecontroller/sphinxentry.h"

namespace VoiceCmd {

namespace {

Platform::ModuleEntry s_recogniser(QV_SPHINX_MODULE, QV_SPHINX_ENTRY);

void LogLine(int level, const char* text) {
    if (level == 2)
        PrintFunc("%s", text);
    else
        Print(level == 0 ? LogInfo : LogWarning, "%s", text);
}

}  // namespace

VoiceSettings ReadVoiceSettings() {
    VoiceSettings settings;
    settings.languageFolder = ConfigManager::GetStringVariable("voiceLanguageFolder");
    if (settings.languageFolder.empty()) settings.languageFolder = "../data/Sphinx_Language/";
    if (settings.languageFolder.back() != '/') settings.languageFolder += '/';
    settings.wavFile = ConfigManager::GetStringVariable("voiceWavFile");
    return settings;
}

std::unique_ptr<IVoiceController> CreateSphinxVoiceController(bool realTime) {
    VoiceSettings settings = ReadVoiceSettings();
    settings.realTime = realTime;
    return CreateSphinxVoiceController(settings);
}

std::unique_ptr<IVoiceController> CreateSphinxVoiceController(const VoiceSettings& voice) {
    std::string why;
    const auto entry = s_recogniser.As<decltype(&QvCreateSphinxVoiceController)>(&why);
    if (!entry) {
        Print(LogWarning, "Voice commands are off: the speech module can not be opened (%s)", why.c_str());
        return nullptr;
    }
    QvSphinxSettings settings{voice.languageFolder.c_str(), voice.wavFile.c_str(), voice.realTime ? 1 : 0, &LogLine};
    return std::unique_ptr<IVoiceController>(entry(&settings));
}

}  // namespace VoiceCmd
