// Loads arbitrary bytes as a configuration file and writes the store back.
#include <cstdint>
#include <memory>

#include "configsettings/variableconfigurations.h"
#include "kzframework/kzassert.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoggingFunc = nullptr;
    QvFuzz::QuietEngine(1, true);
    VariableConfigurations store;
    store.LoadFromFile(KZ::FileHandle(std::make_shared<KZ::MemoryFile>(data, size), "fuzz.xml"));
    store.SaveToString();
    return 0;
}
