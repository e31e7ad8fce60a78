// The free functions, the log and message exports and the configuration statics as a host
// calls them: host texts shown as written, the helpers' edge values, setters that save at
// once, and OpenGL exports refused where no frame thread is current.
#include <cstring>
#include <memory>
#include <regex>

#include "configsettings/configmanager.h"
#include "hostfixture.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "support/testsupport.h"

namespace {

using HostFunctionTest = ExportHost;

// The exports take the host's texts as char*.
char* H(const char* text) { return const_cast<char*>(text); }

// A host text has no arguments to go with it: only "%%" acts, as one percent sign. "%s" or
// "%n" used as a format would read (or write through) an argument that is not there.
TEST_F(HostFunctionTest, HostTextsAreShownAsWrittenWithDoublePercentAsOne) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"100%% done", "100% done"}, {"%s and %n", "%s and %n"}, {"50%", "50%"},   {"%%%%", "%%"},
        {"%%%", "%%"},               {"%d%x%p", "%d%x%p"},       {"plain", "plain"}, {"", ""},
    };
    for (const Case& c : cases) {
        s_log.clear();
        CSharp_Print(LogWarning, H(c.text));
        EXPECT_EQ(s_log, std::string("W: ") + c.shown + "\n") << c.text;
        s_log.clear();
        CSharp_PrintFunc__SWIG_0(H(c.text));
        EXPECT_EQ(s_log, c.shown) << c.text;
        // The form with an argument list takes the text as formatted: the list is never read.
        s_log.clear();
        CSharp_PrintFunc__SWIG_1(H(c.text), this);
        EXPECT_EQ(s_log, c.shown) << c.text;
    }
    EXPECT_TRUE(TakeReports().empty());

    // The message boxes and the question show the same text.
    QvTest::DialogScript dialogs([](const Platform::DialogRequest&) { return 1; });
    CSharp_ErrorMessage(H("%s failed at 100%%"));
    CSharp_NotificationMessage(H("%n saved"));
    void* options = CSharp_new_StringList__SWIG_0();
    CSharp_StringList_Add(options, H("Yes"));
    CSharp_StringList_Add(options, H("No"));
    CSharp_Ask(options, H("Keep %s?"));
    CSharp_delete_StringList(options);
    CSharp_AssertMessage(H("host.cs"), 12, H("x > 0"), H("%s at 5%%"));
    std::vector<std::string> texts;
    for (const auto& request : dialogs.Requests()) texts.push_back(request.text);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_NE(texts[0].find("%s failed at 100%"), std::string::npos) << texts[0];
    EXPECT_EQ(dialogs.Requests()[0].title, "Error");
    EXPECT_NE(texts[1].find("%n saved"), std::string::npos) << texts[1];
    EXPECT_EQ(dialogs.Requests()[1].title, "Notification");
    EXPECT_NE(texts[2].find("Keep %s?"), std::string::npos) << texts[2];
    EXPECT_NE(texts[3].find("%s at 5%"), std::string::npos) << texts[3];
}

TEST_F(HostFunctionTest, SmallHelpersAtTheirEdges) {
    struct IntCase {
        int got;
        int expected;
        const char* what;
    };
    const IntCase ints[] = {
        {CSharp_CountSetBits(0), 0, "CountSetBits(0)"},     {CSharp_CountSetBits(255), 8, "CountSetBits(255)"},
        {CSharp_CountSetBits(-1), 32, "CountSetBits(-1)"},  {CSharp_CountSetBits(INT_MIN), 1, "CountSetBits(INT_MIN)"},
        {CSharp_ipow(3, 0), 1, "ipow(3, 0)"},               {CSharp_ipow(2, 10), 1024, "ipow(2, 10)"},
        {CSharp_ipow(2, 31), INT_MIN, "ipow(2, 31)"},       {CSharp_ipow(2, 32), 0, "ipow(2, 32)"},
    };
    for (const IntCase& c : ints) EXPECT_EQ(c.got, c.expected) << c.what;

    struct HexCase {
        int colour;
        const char* text;
    };
    const HexCase hexes[] = {{15, "00000f00"}, {int(0x80ff1000u), "ff100080"}, {-1, "ffffffff"}, {0, "00000000"}};
    for (const HexCase& c : hexes) EXPECT_EQ(Text(CSharp_argbInt2rgbaHexStr(c.colour)), c.text) << c.colour;

    const std::string stamp = Text(CSharp_GetCurrentTimestamp());
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << stamp;
}

TEST_F(HostFunctionTest, WildcardExportsMatchAsTheEngineDoes) {
    struct Case {
        const char* text;
        const char* pattern;
        bool cmp;
        bool digit;
    };
    const Case cases[] = {
        {"abc", "a*c", true, false},  {"ac", "a*c", true, true},          {"abc", "a?", false, false},
        {"", "*", true, true},        {"a", "", false, false},            {"img012.tif", "img*.tif", true, true},
        {"imgA.tif", "img*.tif", true, false}, {"img?.tif", "img?.tif", true, true}, {"img1.tif", "img?.tif", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSharp_WildCmp__SWIG_0(H(c.text), H(c.pattern)), c.cmp) << c.text << " ~ " << c.pattern;
        EXPECT_EQ(CSharp_WildDigit__SWIG_0(H(c.text), H(c.pattern)), c.digit) << c.text << " ~ " << c.pattern;
        EXPECT_EQ(CSharp_WildCmp__SWIG_1(H(c.text), H(c.pattern), 0, nullptr, nullptr), c.cmp) << c.text;
        EXPECT_EQ(CSharp_WildDigit__SWIG_1(H(c.text), H(c.pattern), 0, nullptr, nullptr), c.digit) << c.text;
    }
    EXPECT_FALSE(CSharp_WildCmp__SWIG_0(nullptr, H("*")));
}

TEST_F(HostFunctionTest, ProtocolPrefixNeedsAllFourBytes) {
    struct Case {
        std::string bytes;
        bool prefixed;
    };
    const Case cases[] = {{"qv01rest", true}, {"qv01", true}, {"qv0", false}, {"qv02", false}, {"", false}};
    for (const Case& c : cases) {
        KZ::FileHandle file(std::make_shared<KZ::MemoryFile>(c.bytes.data(), c.bytes.size()), "prefix.bin");
        EXPECT_EQ(CSharp_QvistorPrefix(&file), c.prefixed) << c.bytes;
    }
    EXPECT_FALSE(CSharp_QvistorPrefix(nullptr));
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "KZ::FileHandle & type is null");
}

// Each setter saves the user configuration at once: a value changed only in memory after it
// is gone when the file is read again, as after a restart.
TEST_F(HostFunctionTest, ConfigurationSettersSaveOnEveryCall) {
    QvTest::ScratchHome home;
    CSharp_ConfigManager_SetIntVariable(H("skyboxID"), 7);
    CSharp_ConfigManager_SetFloatVariable(H("cameraSmoothing"), 0.25f);
    CSharp_ConfigManager_SetStringVariable(H("avatarName"), H("Host %s"));
    ConfigManager::SetIntVariable("skyboxID", 1);
    ConfigManager::SetStringVariable("avatarName", "unsaved");
    CSharp_ConfigManager_LoadConfig();
    EXPECT_EQ(CSharp_ConfigManager_GetIntVariable(H("skyboxID")), 7);
    EXPECT_FLOAT_EQ(CSharp_ConfigManager_GetFloatVariable(H("cameraSmoothing")), 0.25f);
    EXPECT_EQ(Text(CSharp_ConfigManager_GetStringVariable(H("avatarName"))), "Host %s");

    // A null value or name stores and saves nothing.
    CSharp_ConfigManager_SetStringVariable(H("avatarName"), nullptr);
    CSharp_ConfigManager_SetIntVariable(nullptr, 3);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "null string");
    EXPECT_EQ(reports[1].message, "null string");
    CSharp_ConfigManager_LoadConfig();
    EXPECT_EQ(Text(CSharp_ConfigManager_GetStringVariable(H("avatarName"))), "Host %s");
    CSharp_ConfigManager_ResetConfig();
    CSharp_ConfigManager_SaveConfig();
}

// No engine runs here, so no thread runs frames: every OpenGL export is refused with an
// invalid-operation report naming it, and nothing is drawn.
TEST_F(HostFunctionTest, OpenGLExportsWithoutAFrameThreadAreRefused) {
    void* app = CSharp_new_qvApplication();
    void* size = CSharp_new_ivec2(16, 16);
    struct Case {
        const char* name;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"CSharp_qvApplication_DrawAll", [&] { CSharp_qvApplication_DrawAll(app); return true; }},
        {"CSharp_qvApplication_GrabScreen__SWIG_1", [&] { return CSharp_qvApplication_GrabScreen__SWIG_1(app, size) == nullptr; }},
        {"CSharp_qvApplication_OffScreenRender__SWIG_2", [&] { return CSharp_qvApplication_OffScreenRender__SWIG_2(app, size) == nullptr; }},
        {"CSharp_qvApplication_GenerateCubeMap", [&] { return !CSharp_qvApplication_GenerateCubeMap(app); }},
        {"CSharp_HasSPIRV", [] { return !CSharp_HasSPIRV(); }},
        {"CSharp_HasShader4", [] { return !CSharp_HasShader4(); }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.call()) << c.name;
        auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].kind, "other") << c.name;
        const std::string name(c.name);
        EXPECT_NE(reports[0].message.find(name.substr(0, name.find("__SWIG"))), std::string::npos) << reports[0].message;
        EXPECT_NE(reports[0].message.find("needs a started engine"), std::string::npos) << reports[0].message;
    }
    // What needs no OpenGL still answers.
    EXPECT_EQ(CSharp_qvApplication_GetSwapInterval(app), 1);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_ivec2(size);
    CSharp_delete_qvApplication(app);
}

TEST_F(HostFunctionTest, HeadlessCoreAccessorsAndProjectsThroughExports) {
    void* core = CSharp_new_Core__SWIG_0();
    EXPECT_EQ(CSharp_Core_GetAttachedProject(core), nullptr);
    EXPECT_FALSE(CSharp_Core_HasAttachedProject(core));
    EXPECT_FALSE(CSharp_Core_HasBoundProject(core));
    EXPECT_EQ(CSharp_Core_GetPreviousProject(core), nullptr);
    EXPECT_NE(CSharp_Core_GetVolumeLibrary(core), nullptr);
    CSharp_Core_SetBuildNumber(core, 42);
    EXPECT_EQ(CSharp_Core_GetBuildNumber(core), 42);
    CSharp_Core_ResetProjectSelection(core);
    CSharp_Core_CloseProjects(core);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_Core(core);
}

// Null arguments of the log and Python exports: each is refused with its message, nothing is
// logged or run, and the answer is the zero value.
TEST_F(HostFunctionTest, NullArgumentsOfTheLogAndPythonExports) {
    void* arguments = CSharp_new_StringList__SWIG_0();
    struct Case {
        const char* name;
        std::function<bool()> call;
        const char* message;
    };
    const Case cases[] = {
        {"PrintFunc__SWIG_1", [] { CSharp_PrintFunc__SWIG_1(H("lost"), nullptr); return true; },
         "Attempt to dereference null va_list"},
        {"RunPythonScript(null)", [&] { return CSharp_RunPythonScript(nullptr, arguments) == nullptr; }, "null string"},
        {"RunPythonScript(text, null)", [] { return CSharp_RunPythonScript("print(1)", nullptr) == nullptr; },
         "std::vector< std::string > const & type is null"},
        {"GetPackageVersionString(null)", [] { return CSharp_GetPackageVersionString(nullptr) == nullptr; },
         "null string"},
    };
    for (const Case& c : cases) {
        s_log.clear();
        EXPECT_TRUE(c.call()) << c.name;
        auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].kind, "null") << c.name;
        EXPECT_EQ(reports[0].message, c.message) << c.name;
        EXPECT_EQ(s_log, "") << c.name;
    }
    CSharp_delete_StringList(arguments);
}

// The engine runs no scripts and looks no package up: the answers are empty, and so is the
// expected package version.
TEST_F(HostFunctionTest, PythonExportsAnswerEmpty) {
    void* arguments = CSharp_new_StringList__SWIG_0();
    CSharp_StringList_Add(arguments, H("--fast"));
    EXPECT_EQ(Text(CSharp_RunPythonScript("import sys", arguments)), "");
    EXPECT_EQ(Text(CSharp_GetPackageVersionString("numpy")), "");
    EXPECT_EQ(CSharp_GetExpectedQvistorPythonPackageVersion(), 0.0);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_StringList(arguments);
}

// The server record starts zeroed and keeps what the host sets; a list of them copies the
// records; discovery on an application without a session answers a new empty list.
TEST_F(HostFunctionTest, ServerRecordsListsAndDiscoveryWithoutASession) {
    void* server = CSharp_new_ServerInfo();
    EXPECT_EQ(CSharp_ServerInfo_address_get(server), 0u);
    EXPECT_EQ(Text(CSharp_ServerInfo_name_get(server)), "");
    EXPECT_EQ(CSharp_ServerInfo_userCount_get(server), 0);
    EXPECT_EQ(CSharp_ServerInfo_pingTime_get(server), 0.0);
    CSharp_ServerInfo_address_set(server, 0xC0A80001u);  // 192.168.0.1
    CSharp_ServerInfo_name_set(server, H("Lab one"));
    CSharp_ServerInfo_accessCode_set(server, H("ABCD"));
    CSharp_ServerInfo_userCount_set(server, -1);
    CSharp_ServerInfo_pingTime_set(server, 12.5);
    CSharp_ServerInfo_name_set(server, nullptr);  // refused: the name stays
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "null string");

    void* list = CSharp_new_ServerInfoList__SWIG_0();
    CSharp_ServerInfoList_Add(list, server);
    CSharp_ServerInfo_name_set(server, H("changed after"));
    ASSERT_EQ(CSharp_ServerInfoList_size(list), 1u);
    void* stored = CSharp_ServerInfoList_getitem(list, 0);
    EXPECT_EQ(CSharp_ServerInfo_address_get(stored), 0xC0A80001u);
    EXPECT_EQ(Text(CSharp_ServerInfo_name_get(stored)), "Lab one");
    EXPECT_EQ(Text(CSharp_ServerInfo_accessCode_get(stored)), "ABCD");
    EXPECT_EQ(CSharp_ServerInfo_userCount_get(stored), -1);
    EXPECT_EQ(CSharp_ServerInfo_pingTime_get(stored), 12.5);
    EXPECT_EQ(CSharp_ServerInfoList_getitem(list, 1), nullptr);
    EXPECT_EQ(TakeReports().size(), 1u);
    CSharp_delete_ServerInfoList(list);
    CSharp_delete_ServerInfo(server);

    void* app = CSharp_new_qvApplication();
    void* found = CSharp_qvApplication_DiscoverLocalServers(app);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(CSharp_ServerInfoList_size(found), 0u);
    CSharp_delete_ServerInfoList(found);
    EXPECT_EQ(CSharp_qvApplication_DiscoverLocalServers(nullptr), nullptr);
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null qvApplication");
    CSharp_delete_qvApplication(app);
}

}  // namespace
