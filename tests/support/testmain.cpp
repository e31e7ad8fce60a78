// The entry point of every test program: GoogleTest's own, plus the listener that fails a
// test on an engine assertion report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/assertionlistener.h"

namespace {

// ctest runs each case as a process of its own (--gtest_filter=Suite.Name), many at once, and
// all of a program's cases get one QVISTOR_HOME: a case that runs alone gets a folder of its
// own under it, so that no other case rewrites its settings or files while it runs. Set
// before any engine code or thread can read the environment.
void UseHomeOfTheCase(int argc, char** argv) {
    const char* home = std::getenv("QVISTOR_HOME");
    if (!home || !*home) return;
    static const char k_filter[] = "--gtest_filter=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], k_filter, sizeof(k_filter) - 1) != 0) continue;
        std::string name = argv[i] + sizeof(k_filter) - 1;
        // Only a filter that names one case; a pattern may match several.
        if (name.empty() || name.find_first_of("*?:-") != std::string::npos) return;
        for (char& c : name)
            if (c == '/') c = '_';
        setenv("QVISTOR_HOME", (std::string(home) + "/" + name).c_str(), 1);
        return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    UseHomeOfTheCase(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new QvTest::AssertionListener);
    return RUN_ALL_TESTS();
}
