// The PocketSphinx recogniser from its module, fed spoken words (espeak-ng, resampled by sox)
// through the WAV source: what the selected rule lets it recognise, installed rules, and the
// clear line when it cannot listen at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "sphinxvoicecontroller/grammarrule.h"
#include "sphinxvoicecontroller/voicecontrollerloader.h"

using namespace VoiceCmd;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// SphinxBase's grammar parser drops the text of the token its lexer copied when a grammar file
// breaks off (the damaged grammar below): the parse answers null and leaves nothing the caller
// could free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:yylex\n";
}
#endif

namespace {

std::vector<std::string> s_lines;
std::string s_current;
void Capture(const char* format, va_list args) {
    char text[2048];
    vsnprintf(text, sizeof(text), format, args);
    s_current += text;
    for (size_t end; (end = s_current.find('\n')) != std::string::npos; s_current.erase(0, end + 1))
        if (end > 0) s_lines.push_back(s_current.substr(0, end));
}

class RecogniserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("qvistor-voice-" + std::to_string(::getpid()));
        fs::create_directories(s_folder);
        for (const char* word : {"room", "annotation"}) {
            const fs::path raw = s_folder / (std::string(word) + "-22k.wav");
            const fs::path wav = s_folder / (std::string(word) + ".wav");
            const std::string command = "espeak-ng -v en-us -w '" + raw.string() + "' '" + word + "' && sox '" +
                                        raw.string() + "' -r 16000 -c 1 -b 16 '" + wav.string() + "'";
            s_made = s_made && std::system(command.c_str()) == 0 && fs::exists(wav);
        }
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(s_folder, ignored);
    }
    void SetUp() override {
        if (!s_made) GTEST_SKIP() << "espeak-ng or sox is missing (scripts/install-deps.sh)";
        s_lines.clear();
        m_previous = LoggingFunc;
        LoggingFunc = Capture;
        ConfigManager::SetStringVariable("voiceLanguageFolder", QV_SPHINX_LANGUAGE_FOLDER);
    }
    void TearDown() override {
        if (m_controller) m_controller->Stop();
        m_controller.reset();
        LoggingFunc = m_previous;
    }
    // Null (the test then stops) when the recogniser cannot start, e.g. without the model.
    IVoiceController* Open(const std::string& word) {
        ConfigManager::SetStringVariable("voiceWavFile", (s_folder / (word + ".wav")).string());
        m_controller = CreateSphinxVoiceController();
        return m_controller.get();
    }
    // Listens until a phrase comes (or `seconds` pass), polling as frames do.
    std::string Listen(IVoiceController& voice, int seconds) {
        voice.TurnOn();
        std::string phrase;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (phrase.empty() && std::chrono::steady_clock::now() < end) {
            voice.PollPhrase(phrase);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        voice.TurnOff();
        std::string dropped;
        voice.PollPhrase(dropped);
        return phrase;
    }

    static inline fs::path s_folder;
    static inline bool s_made = true;
    LoggingFuncType m_previous = nullptr;
    std::unique_ptr<IVoiceController> m_controller;
};

TEST_F(RecogniserTest, TheSelectedRuleDecidesWhatIsRecognised) {
    IVoiceController* opened = Open("room");
    ASSERT_TRUE(opened) << "see the warning above (model linked by scripts/install-deps.sh?)";
    IVoiceController& voice = *opened;
    voice.Start();
    ASSERT_TRUE(voice.SwitchState(2));
    EXPECT_EQ(Listen(voice, 20), "room");
    // The default rule has no "room": whatever it makes of the word, it is not that.
    ASSERT_TRUE(voice.SwitchState(0));
    EXPECT_NE(Listen(voice, 6), "room");
    ASSERT_TRUE(voice.SwitchState(2));
    EXPECT_EQ(Listen(voice, 20), "room");
}

TEST_F(RecogniserTest, AnInstalledRuleReplacesTheCurrentSearch) {
    IVoiceController* opened = Open("annotation");
    ASSERT_TRUE(opened) << "see the warning above (model linked by scripts/install-deps.sh?)";
    IVoiceController& voice = *opened;
    ASSERT_TRUE(voice.SwitchState(2));
    voice.Start();
    EXPECT_EQ(Listen(voice, 20), "annotation");
    // A project's contribution without "annotation", installed while the worker runs.
    auto words = std::make_shared<RuleExpression>(RuleExpression::Alternatives, true);
    words->AddPhrase("red").AddPhrase("green");
    EXPECT_TRUE(voice.SetGrammarRule(2, std::make_shared<GrammarRule>("DenseVoxelViewer", words)));
    EXPECT_NE(Listen(voice, 6), "annotation");
    EXPECT_FALSE(voice.SetGrammarRule(2, std::make_shared<GrammarRule>(
                                             "DenseVoxelViewer", std::make_shared<RuleExpression>(0, false))));
    // Stopping returns in bounded time even while it decodes.
    voice.TurnOn();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto before = std::chrono::steady_clock::now();
    voice.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
}

TEST_F(RecogniserTest, WithoutAudioOrGrammarVoiceStaysOffWithOneClearLine) {
    // No WAV file and no audio device in the test machine; a damaged grammar file.
    const fs::path broken = s_folder / "broken";
    fs::create_directories(broken / "en-us");
    fs::create_symlink(fs::path(QV_SPHINX_LANGUAGE_FOLDER) / "en-us/en-us", broken / "en-us/en-us");
    fs::create_symlink(fs::path(QV_SPHINX_LANGUAGE_FOLDER) / "en-us/cmudict-en-us.dict",
                       broken / "en-us/cmudict-en-us.dict");
    std::ofstream(broken / "Orvane_Grammar.JSGF.gram") << "#JSGF V1.0;\ngrammar Orvane_Grammar;\npublic <x> = (";
    const struct {
        std::string folder, wav, says;
    } table[] = {
        {QV_SPHINX_LANGUAGE_FOLDER, (s_folder / "missing.wav").string(), "can not be used: it cannot be opened"},
        {broken.string(), (s_folder / "room.wav").string(), "does not parse"},
        {(s_folder / "nothing").string(), (s_folder / "room.wav").string(), "no speech model"},
    };
    for (const auto& row : table) {
        s_lines.clear();
        ConfigManager::SetStringVariable("voiceLanguageFolder", row.folder);
        ConfigManager::SetStringVariable("voiceWavFile", row.wav);
        EXPECT_FALSE(CreateSphinxVoiceController()) << row.folder;
        std::vector<std::string> warnings;
        for (const std::string& line : s_lines)
            if (line.rfind("W: ", 0) == 0) warnings.push_back(line);
        ASSERT_EQ(warnings.size(), 1u) << row.folder;
        EXPECT_NE(warnings[0].find("Voice commands are off"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(row.says), std::string::npos) << warnings[0];
    }
}

}  // namespace
