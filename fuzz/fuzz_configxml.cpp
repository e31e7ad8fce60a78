// Loads arbitrary bytes as a configuration file and writes the store back.
#include <cstdint>
#include <memory>

#include "configsettings/variableconfigurations.h"
#include "kzframework/kzassert.h"
#include "platform/dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoggingFunc = nullptr;
    static const bool s_quiet = [] {
        Platform::SetDialogHandler([](const Platform::DialogRequest&) { return 1; });  // "Ignore"
        return true;
    }();
    (void)s_quiet;
    VariableConfigurations store;
    store.LoadFromFile(KZ::FileHandle(std::make_shared<KZ::MemoryFile>(data, size), "fuzz.xml"));
    store.SaveToString();
    return 0;
}
