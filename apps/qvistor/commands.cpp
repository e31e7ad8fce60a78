#include "apps/qvistor/commands.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzversion.h"

namespace QvApp {
namespace {

void StdoutSink(const char* format, va_list args) { vfprintf(stdout, format, args); }

int Version() {
    printf("qvistor %s\n", KZ::VersionString());
    return 0;
}

// A short look at what the engine does so far: a record through a compressed payload.
int Demo() {
    LoggingFunc = StdoutSink;
    Print(LogInfo, "Qvistor %s engine demonstration", KZ::VersionString());
    auto* memory = new KZ::MemoryFileAppenable();
    KZ::FileHandle file(memory, {});
    std::string text(4096, 'q');
    file.WriteCompressed(text.data(), text.size());
    Print(LogInfo, "A %zu-byte payload compresses to %llu bytes", text.size(),
          static_cast<unsigned long long>(file.GetSize()));
    file.Seek(0);
    std::string back(text.size(), '\0');
    const bool ok = file.ReadCompressed(back.data(), back.size());
    Print(ok && back == text ? LogInfo : LogError, "Read back %s", ok && back == text ? "intact" : "damaged");
    return ok && back == text ? 0 : 1;
}

}  // namespace

void PrintUsage(FILE* out) {
    fprintf(out,
            "usage: qvistor COMMAND [ARGS]\n"
            "commands:\n"
            "  --help      show this text\n"
            "  --version   show the engine version\n"
            "  demo        run a short demonstration of the engine\n");
}

int RunCommand(int argc, char** argv) {
    const std::string command = argv[0];
    if (command == "--help" || command == "-h" || command == "help") {
        PrintUsage(stdout);
        return 0;
    }
    if (command == "--version") return Version();
    if (command == "demo") return Demo();
    fprintf(stderr, "qvistor: unknown command '%s'\n", command.c_str());
    PrintUsage(stderr);
    return 2;
}

}  // namespace QvApp
