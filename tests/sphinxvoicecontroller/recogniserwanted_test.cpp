// A process that only makes pictures starts no recogniser: Init() then loads no model and
// says nothing, where a wanted recogniser at least tries (and here says why it can not).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"

namespace {

std::vector<std::string> s_wantedLines;
void CaptureWantedLines(const char* format, va_list args) {
    char text[2048];
    vsnprintf(text, sizeof(text), format, args);
    s_wantedLines.push_back(text);
}

int Warnings() {
    int count = 0;
    for (const std::string& line : s_wantedLines) count += line.find("Voice commands are off") != std::string::npos;
    return count;
}

TEST(RecogniserWanted, UnwantedInitLoadsNothingAndSaysNothing) {
    const LoggingFuncType previous = LoggingFunc;
    LoggingFunc = CaptureWantedLines;
    // A folder without a model: a recogniser that is tried says why it is off.
    ConfigManager::SetStringVariable("voiceLanguageFolder", "/nonexistent/qvistor-no-model/");
    const struct {
        bool wanted;
        int warnings;
    } table[] = {{false, 0}, {true, 1}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.wanted ? "wanted" : "not wanted");
        s_wantedLines.clear();
        VoiceCmd::VoiceCommandManager::SetRecogniserWanted(row.wanted);
        VoiceCmd::VoiceCommandManager manager;
        manager.Init();
        EXPECT_FALSE(manager.WaitForRecogniser());
        EXPECT_EQ(Warnings(), row.warnings);
    }
    VoiceCmd::VoiceCommandManager::SetRecogniserWanted(true);
    ConfigManager::SetStringVariable("voiceLanguageFolder", "");
    LoggingFunc = previous;
}

}  // namespace
