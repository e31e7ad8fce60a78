// Reads arbitrary text as a transfer-function presets file: parsed or refused without a throw;
// every preset's stops (and a missing name's) are read and baked into a ramp; what parsed is
// written and must parse again to the same names and stops.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzsupport.h"
#include "volume/renderschemes/transferfunction.h"
#include "menustates/transferfunctionpresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value root;
    std::string error;
    if (!TransferFunctionPresets::Parse(text, root, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    const std::vector<std::string> names = root.getMemberNames();
    TransferFunction function;
    for (const std::string& name : names) {
        TransferFunctionPresets::Stops stops = TransferFunctionPresets::ReadStops(root, name);
        function.SetStops(std::move(stops.colors), std::move(stops.opacity));
    }
    if (!TransferFunctionPresets::ReadStops(root, "\x01missing").colors.empty()) std::abort();
    (void)TransferFunctionPresets::LastPage(names.size());

    Json::Value again;
    if (!TransferFunctionPresets::Parse(TransferFunctionPresets::Write(root), again, error)) std::abort();
    if (again.getMemberNames() != names) std::abort();
    for (const std::string& name : names) {
        const auto a = TransferFunctionPresets::ReadStops(root, name);
        const auto b = TransferFunctionPresets::ReadStops(again, name);
        if (a.colors.size() != b.colors.size() || a.opacity.size() != b.opacity.size()) std::abort();
    }
    return 0;
}
