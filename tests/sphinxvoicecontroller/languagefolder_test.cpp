// Where the recogniser looks for its speech model when no setting names one: the build
// folder's "../data/Sphinx_Language/" only serves a program run from the build folder, so the
// folder beside the engine library is taken wherever the program is started.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "sphinxvoicecontroller/voicecontrollerloader.h"

namespace fs = std::filesystem;

namespace {

void Grammar(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "Orvane_Grammar.JSGF.gram") << "#JSGF V1.0;\n";
}

}  // namespace

TEST(LanguageFolder, TheSettingThenTheWorkingFolderThenBesideTheEngine) {
    const fs::path root = fs::temp_directory_path() / ("qvistor-language-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path work = root / "build";  // "../data" of it is root/data
    const fs::path engine = root / "engine";
    fs::create_directories(work);
    fs::create_directories(engine);
    const fs::path before = fs::current_path();
    fs::current_path(work);

    struct Case {
        const char* what;
        bool inWorkingFolder;
        bool besideEngine;
        std::string configured;
        std::string expected;
    };
    const std::string besideEngine = (engine / "Qvistor" / "Sphinx_Language").string() + "/";
    const Case cases[] = {
        {"nothing anywhere: the working folder's, to be named as missing", false, false, "", "../data/Sphinx_Language/"},
        {"only beside the engine (a program started elsewhere)", false, true, "", besideEngine},
        {"both: the working folder's first, as before", true, true, "", "../data/Sphinx_Language/"},
        {"a setting wins, given a slash", true, true, "/models/mine", "/models/mine/"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "data");
        fs::remove_all(engine / "Qvistor");
        if (c.inWorkingFolder) Grammar(root / "data" / "Sphinx_Language");
        if (c.besideEngine) Grammar(engine / "Qvistor" / "Sphinx_Language");
        EXPECT_EQ(VoiceCmd::FindLanguageFolder(c.configured, engine), c.expected) << c.what;
    }
    // A model folder without its grammar is not a language folder.
    fs::remove_all(root / "data");
    fs::remove_all(engine / "Qvistor");
    fs::create_directories(engine / "Qvistor" / "Sphinx_Language" / "en-us");
    EXPECT_EQ(VoiceCmd::FindLanguageFolder("", engine), "../data/Sphinx_Language/");

    fs::current_path(before);
    fs::remove_all(root);
}
