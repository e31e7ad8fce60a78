/*
 * Turns the two voice settings into a recogniser made by a separately loaded module.
 * ReadVoiceSettings takes a snapshot, resolving the language folder by probing for the grammar
 * file, and the creating overload then works from that snapshot alone. It looks up the module's
 * entry function, passes it C strings and a log callback, and owns whatever comes back.
 */
#include "sphinxvoicecontroller/voicecontrollerloader.h"

#include <string>
#include <system_error>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "platform/knownfolders.h"
#include "platform/lazylibrary.h"
#include "sphinxvoicecontroller/sphinxentry.h"

namespace VoiceCmd {

namespace {

Platform::ModuleEntry s_recogniser(QV_SPHINX_MODULE, QV_SPHINX_ENTRY);

// Level 0 is information, 2 goes out through PrintFunc, and any other level is a warning. The "%s"
// keeps percent signs in the text from being taken as formatting.
void LogLine(int level, const char* text) {
    if (level == 2)
        PrintFunc("%s", text);
    else
        Print(level == 0 ? LogInfo : LogWarning, "%s", text);
}

}  // namespace

std::string FindLanguageFolder(const std::string& configured, const std::filesystem::path& engineFolder) {
    // Needs a non-empty folder, since back() on an empty string is undefined; both calls below
    // ensure that.
    auto withSlash = [](std::string folder) { return folder.back() == '/' ? folder : folder + '/'; };
    if (!configured.empty()) return withSlash(configured);
    const std::string inWorkingFolder = "../data/Sphinx_Language/";
    // Found by its grammar, which every language folder ships: the model may be a link.
    auto holdsGrammar = [](const std::filesystem::path& folder) {
        // With an error code, a folder that cannot be examined counts as lacking the grammar
        // instead of throwing.
        std::error_code error;
        return std::filesystem::is_regular_file(folder / "Orvane_Grammar.JSGF.gram", error);
    };
    if (holdsGrammar(inWorkingFolder)) return inWorkingFolder;
    if (!engineFolder.empty()) {
        const std::filesystem::path besideEngine = engineFolder / "Qvistor" / "Sphinx_Language";
        if (holdsGrammar(besideEngine)) return withSlash(besideEngine.string());
    }
    return inWorkingFolder;
}

VoiceSettings ReadVoiceSettings() {
    VoiceSettings settings;
    settings.languageFolder =
        FindLanguageFolder(ConfigManager::GetStringVariable("voiceLanguageFolder"), Platform::GetModuleFolder());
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
    // The strings are borrowed from `voice`, so these pointers hold only as long as it does.
    QvSphinxSettings settings{voice.languageFolder.c_str(), voice.wavFile.c_str(), voice.realTime ? 1 : 0, &LogLine};
    return std::unique_ptr<IVoiceController>(entry(&settings));
}

}  // namespace VoiceCmd
