/*
 * Keeps one process-wide pointer to the active runtime, which starts at a built-in fallback that
 * refuses every start. GetRuntime dereferences the pointer unchecked and SetRuntime swaps it with
 * no lock, so a swap must not race with other calls.
 */
#include "platform/openvrlayer.h"

namespace OpenVR {

namespace {

// This platform has no OpenVR: every start fails, so the engine uses the desktop.
class AbsentRuntime : public Runtime {
public:
    System* Init(ApplicationType, const char*, InitError* error) override {
        if (error) *error = InitNoRuntime;
        return nullptr;
    }
    const char* GetInitErrorDescription(InitError error) override { return Describe(error); }
    uint32_t GetInitToken() override { return 0; }
    Compositor* GetCompositor(const char*, InitError* error) override {
        if (error) *error = InitNoRuntime;
        return nullptr;
    }
    void Shutdown() override {}

    static const char* Describe(InitError error) {
        switch (error) {
            case InitNone: return "No error";
            case InitNoRuntime: return "No OpenVR runtime is installed on this system";
            case InitNoHeadset: return "No headset was found";
            case InitUnknownInterface: return "The runtime does not offer the requested interface";
        }
        return "Unknown OpenVR error";
    }
};

AbsentRuntime s_absent;
Runtime* s_runtime = &s_absent;

}  // namespace

Runtime& GetRuntime() { return *s_runtime; }

Runtime* SetRuntime(Runtime* runtime) {
    Runtime* previous = s_runtime;
    // Null maps to the fallback, so s_runtime can be dereferenced at any time. The first swap
    // returns &s_absent, which a caller may pass back later.
    s_runtime = runtime ? runtime : &s_absent;
    return previous;
}

}  // namespace OpenVR
