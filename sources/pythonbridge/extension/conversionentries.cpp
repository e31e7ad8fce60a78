// The conversion of a data provider into a project. Start and the block work release the
// interpreter lock; an asynchronous run is remembered, and waited for before the interpreter
// finalises, so that no conversion thread outlives the process's Python.
#include <mutex>
#include <set>

#include "pythonbridge/extension/keptblocks.h"
#include "pythonbridge/extension/pyqvistortypes.h"

namespace PyExtension {
namespace {

using C = ConversionDriver;

// The drivers Python holds that started a run on their own thread.
std::mutex s_jobsMutex;
std::set<const ConversionDriver*>& Jobs() {
    static auto* s_jobs = new std::set<const ConversionDriver*>();
    return *s_jobs;
}

// A conversion writes blocks: no block kept from before may be handed out after it.
void Start(C& driver) {
    ForgetAllKeptBlocks();
    driver.Start();
}
void AddTimepoint(C& driver) {
    ForgetAllKeptBlocks();
    driver.AddTimepoint();
}
void AddFragment(C& driver, const Raster& fragment, const glm::mat4& transform, int frame) {
    ForgetAllKeptBlocks();
    driver.AddImageFragment(fragment, transform, frame);
}
void StartAsynchronous(C& driver) {
    ForgetAllKeptBlocks();
    driver.StartAsynchronous();
    std::lock_guard<std::mutex> lock(s_jobsMutex);
    Jobs().insert(&driver);
}
// Done when the percentage reaches 100 (the run ended, whether it succeeded or not).
void WaitUntilDone(const C& driver) {
    float seen = driver.GetPercentage();
    while (seen < 100.0f) seen = driver.WaitForProgress(seen, 1000);
}
Owned<C> Made() { return {new C()}; }
Owned<C> MadeWithRule(bool majority) { return {new C(majority)}; }
Owned<C> Shared(const C& other) { return {new C(other)}; }
Owned<C> SharedWithRule(const C& other, bool majority) { return {new C(other, majority)}; }

}  // namespace

void DestroyDriver(void* address) {
    auto* driver = static_cast<ConversionDriver*>(address);
    {
        std::lock_guard<std::mutex> lock(s_jobsMutex);
        Jobs().erase(driver);
    }
    PyThreadState* released = PyEval_SaveThread();
    delete driver;
    PyEval_RestoreThread(released);
}

// Python destroys no driver meanwhile: this runs with the interpreter lock released only by
// the caller, which holds no Python objects.
void JoinJobs() {
    std::lock_guard<std::mutex> lock(s_jobsMutex);
    for (const ConversionDriver* job : Jobs()) WaitUntilDone(*job);
}

void AddConversionEntries(Table& table) {
    AddClass<"ConversionDriver", C>(table, true);
    table.insert(table.end(), {
        Def<"new_ConversionDriver", Form<&Made>, Form<&MadeWithRule>, Form<&Shared>, Form<&SharedWithRule>>(),
        Fn<"ConversionDriver_SetInput", &C::SetInput>(),
        Fn<"ConversionDriver_SetOutput", &C::SetOutput>(),
        Fn<"ConversionDriver_Start", &Start, k_releaseGil>(),
        Fn<"ConversionDriver_StartAsynchronous", &StartAsynchronous, k_releaseGil>(),
        Fn<"ConversionDriver_Wait", &WaitUntilDone, k_releaseGil>(),
        Fn<"ConversionDriver_AddTimepoint", &AddTimepoint, k_releaseGil>(),
        Fn<"ConversionDriver_AddImageFragment", &AddFragment, k_releaseGil>(),
        Fn<"ConversionDriver_GetPercentage", &C::GetPercentage>(),
        Fn<"ConversionDriver_GetElapsedTime", &C::GetElapsedTime>(),
        Fn<"ConversionDriver_GetRemainingTime", &C::GetRemainingTime>(),
        Fn<"ConversionDriver_GetMinimalNeededRAM", &C::GetMinimalNeededRAM>(),
        Fn<"ConversionDriver_GetFreeRAM", &C::GetFreeRAM>(),
        Fn<"ConversionDriver_GetRAMLimit", &C::GetRAMLimit>(),
        Fn<"ConversionDriver_SetRAMLimit", &C::SetRAMLimit>(),
        Fn<"ConversionDriver_GetMaxBlockSize", &C::GetMaxBlockSize>(),
        Fn<"ConversionDriver_SetMaxBlockVoxels", &C::SetMaxBlockVoxels>(),
        Fn<"ConversionDriver_HasFailed", &C::HasFailed>(),
        Fn<"ConversionDriver_GetFailure", &C::GetFailure>(),
    });
    // The key order of the leaf tables: x first, then y, then z.
    AddClass<"comparator", Conversion::comparator>(table, true);
    table.push_back(Fn<"new_comparator", &New<Conversion::comparator>::Make>());
    table.push_back(Fn<"comparator___call__", &Conversion::comparator::operator()>());
}

}  // namespace PyExtension
