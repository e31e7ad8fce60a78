#include "platform/lazylibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/knownfolders.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" {
extern int qv_fixture_counter;
int QvFixtureBump(int by);
}

namespace {

using Bump = int(int);

TEST(LazyLibraryTest, OpensOnFirstUseAndCallsThrough) {
    Platform::LazyLibrary library(QV_FIXTURE_OPENED);
    EXPECT_FALSE(library.IsLoaded());
    auto* bump = reinterpret_cast<Bump*>(library.Symbol("QvOpenedBump"));
    ASSERT_NE(bump, nullptr);
    EXPECT_TRUE(library.IsLoaded());
    auto* counter = static_cast<int*>(library.Variable("qv_opened_counter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(*counter, 7);
    EXPECT_EQ(bump(3), 10);
    EXPECT_EQ(*counter, 10);
    // Opened local: its names did not join the program's.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "QvOpenedBump"), nullptr);
}

// The program refers to the linked build's variable directly, so the variable the library's
// code changes may be the program's copy: Variable must give that one.
TEST(LazyLibraryTest, VariableIsTheOneTheLibraryChangesWhenTheProgramLinksIt) {
    Platform::LazyLibrary library(QV_FIXTURE_LINKED);
    auto* bump = reinterpret_cast<Bump*>(library.Symbol("QvFixtureBump"));
    ASSERT_EQ(bump, &QvFixtureBump);
    auto* counter = static_cast<int*>(library.Variable("qv_fixture_counter"));
    ASSERT_EQ(counter, &qv_fixture_counter);
    const int before = qv_fixture_counter;
    bump(5);
    EXPECT_EQ(*counter, before + 5);
}

TEST(LazyLibraryTest, MissingLibraryOrNameGivesNullAndTheReason) {
    struct Case {
        const char* library;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"libqv-no-such-library.so.0", "QvFixtureBump", "libqv-no-such-library.so.0 cannot be opened: "},
        {QV_FIXTURE_OPENED, "QvNoSuchName", "has no QvNoSuchName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        Platform::LazyLibrary library(c.library);
        std::string why;
        EXPECT_EQ(library.Symbol(c.name, &why), nullptr);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        why.clear();
        EXPECT_EQ(library.Variable(c.name, &why), nullptr);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // Asking again gives the same answer, without a reason wanted.
        EXPECT_EQ(library.Symbol(c.name), nullptr);
    }
}

TEST(LazyLibraryTest, ThreadsThatOpenItAtOnceGetOneLibrary) {
    Platform::LazyLibrary library(QV_FIXTURE_OPENED);
    std::vector<void*> found(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&library, &found, i] { found[i] = library.Symbol("QvOpenedBump"); });
    for (auto& thread : threads) thread.join();
    ASSERT_NE(found[0], nullptr);
    for (void* address : found) EXPECT_EQ(address, found[0]);
}

// A module of the engine's own is named relative to the engine's folder, opened only when its
// entry is first asked for, and answers the same every time; a missing one says where it looked.
TEST(LazyLibraryTest, ModuleEntriesOpenBesideTheEngineOnFirstUse) {
    const std::string beside = std::filesystem::relative(QV_FIXTURE_OPENED, Platform::GetModuleFolder()).string();
    Platform::ModuleEntry entry(beside.c_str(), "QvOpenedBump");
    EXPECT_FALSE(entry.IsLoaded());
    auto* bump = entry.As<Bump*>();
    ASSERT_NE(bump, nullptr);
    EXPECT_TRUE(entry.IsLoaded());
    EXPECT_EQ(entry.Address(), reinterpret_cast<void*>(bump));

    struct Case {
        const char* file;
        const char* name;
        bool loaded;
        std::string reason;
    };
    const Case cases[] = {
        {"libqv-no-such-module.so", "QvOpenedBump", false,
         (Platform::GetModuleFolder() / "libqv-no-such-module.so").string() + " cannot be opened"},
        {beside.c_str(), "QvNoSuchName", true, "has no QvNoSuchName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::ModuleEntry missing(c.file, c.name);
        for (int ask = 0; ask < 2; ++ask) {
            std::string why;
            EXPECT_EQ(missing.Address(&why), nullptr);
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
        EXPECT_EQ(missing.IsLoaded(), c.loaded);
    }
}

// The engine's forwarding functions and type handles are its own: they must never stand in
// for the real library's names, or the library, once opened, would call them instead of itself.
TEST(LazyLibraryTest, TheEngineExportsNoneOfTheForwardedNames) {
    for (const char* name : {"curl_easy_init", "curl_easy_setopt", "curl_global_init", "H5open", "H5Fopen",
                             "H5T_NATIVE_FLOAT_g", "FT_Init_FreeType", "opj_decode", "blosc_decompress_ctx", "glfwInit",
                             "QvDICOMCodecEntries"}) {
        EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;
    }
}

}  // namespace
