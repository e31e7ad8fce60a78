#pragma once
// A host as the C# module is one: it registers the callbacks and records what the engine
// reports, and captures the log, so a test can see what an export did at the boundary.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bindings/bindingsruntime.h"
#include "kzframework/kzassert.h"
#include "qvistorexports.h"

struct HostReport {
    std::string kind;  // "application", "argument", "null", "range"
    std::string message;
    std::string parameter;
};

// Base: the fixture the host runs on (a GL context's, for the exports that draw).
template <class Base>
class ExportHostOn : public Base {
protected:
    static inline std::vector<HostReport> s_reports;
    static inline std::string s_log;

    void SetUp() override {
        Base::SetUp();
        s_reports.clear();
        s_log.clear();
        m_previousLog = LoggingFunc;
        LoggingFunc = &CaptureLog;
        Register();
    }
    void TearDown() override {
        QvBindings::ResetCallbacksForTest();
        LoggingFunc = m_previousLog;
        Base::TearDown();
    }

    static void Register() {
        SWIGRegisterExceptionCallbacks_libQvistor(&OnApplication, &OnOther, &OnOther, &OnOther, &OnOther, &OnOther,
                                                  &OnOther, &OnOther, &OnOther, &OnOther, &OnOther);
        SWIGRegisterExceptionArgumentCallbacks_libQvistor(&OnArgument, &OnNull, &OnRange);
        SWIGRegisterStringCallback_libQvistor(&MakeString);
    }
    // The one report of the last call(s), and a fresh start.
    static std::vector<HostReport> TakeReports() { return std::exchange(s_reports, {}); }
    // The reports as "kind: message" lines, and a fresh start.
    static std::vector<std::string> TakeReportLines() {
        std::vector<std::string> lines;
        for (const HostReport& report : TakeReports()) lines.push_back(report.kind + ": " + report.message);
        return lines;
    }
    // The reports' messages alone, and a fresh start.
    static std::vector<std::string> TakeReportMessages() {
        std::vector<std::string> messages;
        for (const HostReport& report : TakeReports()) messages.push_back(report.message);
        return messages;
    }
    // A host string made by MakeString, read and freed.
    static std::string Text(const char* hostString) {
        std::string text = hostString ? hostString : "<null>";
        std::free(const_cast<char*>(hostString));
        return text;
    }

private:
    static void OnApplication(const char* m) { s_reports.push_back({"application", m ? m : "<null>", ""}); }
    static void OnOther(const char* m) { s_reports.push_back({"other", m ? m : "<null>", ""}); }
    static void OnArgument(const char* m, const char* p) { s_reports.push_back({"argument", Or(m), Or(p)}); }
    static void OnNull(const char* m, const char* p) { s_reports.push_back({"null", Or(m), Or(p)}); }
    static void OnRange(const char* m, const char* p) { s_reports.push_back({"range", Or(m), Or(p)}); }
    static std::string Or(const char* text) { return text ? text : "<null>"; }
    static char* MakeString(const char* bytes) { return bytes ? strdup(bytes) : nullptr; }
    static void CaptureLog(const char* format, va_list args) {
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        s_log += line;
    }

    LoggingFuncType m_previousLog = nullptr;
};

using ExportHost = ExportHostOn<::testing::Test>;

// A host with a folder of its own (removed after each test) and memory files to hand over.
class FolderExportHost : public ExportHost {
protected:
    explicit FolderExportHost(const char* prefix) : m_prefix(prefix) {}
    void SetUp() override {
        ExportHost::SetUp();
        m_folder = std::filesystem::path(testing::TempDir()) / (m_prefix + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        ExportHost::TearDown();
    }
    // The engine's named locations below this test's own folder, so that tests running at once
    // never share a library.
    void UseOwnHome() {
        const std::filesystem::path home = m_folder / "home";
        std::filesystem::create_directories(home);
        setenv("QVISTOR_HOME", home.c_str(), 1);
    }
    // A handle over a new growable memory file (the handle owns the file).
    static void* MemoryHandle() {
        void* path = CSharp_new_path("");
        void* handle = CSharp_new_FileHandle__SWIG_1(CSharp_new_MemoryFileAppenable__SWIG_0(), path);
        CSharp_delete_path(path);
        return handle;
    }

    std::filesystem::path m_folder;

private:
    std::string m_prefix;
};
