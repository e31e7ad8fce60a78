// The conversion of a data provider into a project. Start and the block work release the
// interpreter lock; an asynchronous run is remembered, and waited for before the interpreter
// finalises, so that no conversion thread outlives the process's Python. The drivers Python
// holds are known: a project one of them is writing is not closed under it, and a closed
// project is not written again.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bindings/python/keptblocks.h"
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

using C = ConversionDriver;
using ImplPtr = std::shared_ptr<ProjectIO::ProjectImplInterface>;

// Guards everything below.
std::mutex s_jobsMutex;
// The drivers Python holds that started a run on their own thread.
std::set<const ConversionDriver*>& Jobs() {
    static auto* s_jobs = new std::set<const ConversionDriver*>();
    return *s_jobs;
}
// Every driver Python holds, with the runs asked for through it that the engine may not count
// yet (IsConverting covers a run from its first step on).
std::map<const ConversionDriver*, int>& Drivers() {
    static auto* s_drivers = new std::map<const ConversionDriver*, int>();
    return *s_drivers;
}
// Projects closed from Python that a driver may still hold.
std::vector<std::weak_ptr<ProjectIO::ProjectImplInterface>>& Closed() {
    static auto* s_closed = new std::vector<std::weak_ptr<ProjectIO::ProjectImplInterface>>();
    return *s_closed;
}
bool IsClosed(const ImplPtr& impl) {
    for (const auto& closed : Closed())
        if (closed.lock() == impl) return true;
    return false;
}

// One run through a driver: refused when its project was closed, counted until it returns.
template <class Run>
KZ::Status Converting(C& driver, Run run) {
    // Checked before the jobs' lock: the check holds the project, and a Close holding the
    // project takes that lock.
    if (const ProjectIO::Project output = driver.GetOutput(); !output.IsEmpty()) {
        if (const char* why = ProjectIO::UnusableReason(output))
            return KZ::Status::InvalidArgument(std::string("the output project cannot be written: ") + why);
    }
    {
        std::lock_guard<std::mutex> lock(s_jobsMutex);
        const ImplPtr output = driver.GetOutput().GetImpl();
        if (output && IsClosed(output)) return KZ::Status::InvalidArgument("the output project is closed");
        ++Drivers()[&driver];
    }
    struct Done {
        C& driver;
        ~Done() {
            std::lock_guard<std::mutex> lock(s_jobsMutex);
            --Drivers()[&driver];
        }
    } done{driver};
    run();
    return KZ::Status::Ok();
}

// A conversion writes blocks: no block kept from before may be handed out after it.
KZ::Status Start(C& driver) {
    ForgetAllKeptBlocks();
    // The run's own outcome stays with the driver (ConversionDriver_HasFailed, _GetFailure).
    return Converting(driver, [&] { (void)driver.Start(); });
}
KZ::Status AddTimepoint(C& driver) {
    ForgetAllKeptBlocks();
    return Converting(driver, [&] { (void)driver.AddTimepoint(); });
}
KZ::Status AddFragment(C& driver, const Raster& fragment, const glm::mat4& transform, int frame) {
    ForgetAllKeptBlocks();
    return Converting(driver, [&] { (void)driver.AddImageFragment(fragment, transform, frame); });
}
KZ::Status StartAsynchronous(C& driver) {
    ForgetAllKeptBlocks();
    KZ::Status started = Converting(driver, [&] { driver.StartAsynchronous(); });
    if (!started.IsOk()) return started;
    std::lock_guard<std::mutex> lock(s_jobsMutex);
    Jobs().insert(&driver);
    return started;
}
// Done when the percentage reaches 100 (whether the run succeeded or not) and the run has
// ended: its thread reports 100 a moment before it is over, and a Close right after Wait must
// find no run under way.
void WaitUntilDone(const C& driver) {
    float seen = driver.GetPercentage();
    while (seen < 100.0f) seen = driver.WaitForProgress(seen, 1000);
    while (driver.IsConverting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
Owned<C> Made() { return {new C()}; }
bool HasFailed(const C& driver) { return !driver.GetOutcome().IsOk(); }
std::string GetFailure(const C& driver) { return driver.GetOutcome().GetMessage(); }
Owned<C> MadeWithRule(bool majority) { return {new C(majority)}; }
Owned<C> Shared(const C& other) { return {new C(other)}; }
Owned<C> SharedWithRule(const C& other, bool majority) { return {new C(other, majority)}; }

}  // namespace

void AdoptDriver(void* address) {
    std::lock_guard<std::mutex> lock(s_jobsMutex);
    Drivers().emplace(static_cast<const ConversionDriver*>(address), 0);
}

void DestroyDriver(void* address) {
    auto* driver = static_cast<ConversionDriver*>(address);
    {
        std::lock_guard<std::mutex> lock(s_jobsMutex);
        Jobs().erase(driver);
        Drivers().erase(driver);
    }
    PyThreadState* released = PyEval_SaveThread();
    delete driver;
    PyEval_RestoreThread(released);
}

void ClaimForClosing(const ProjectIO::Project& project) {
    const ImplPtr& impl = project.GetImpl();
    std::lock_guard<std::mutex> lock(s_jobsMutex);
    for (const auto& [driver, asked] : Drivers())
        if ((asked > 0 || driver->IsConverting()) && driver->GetOutput().GetImpl() == impl)
            throw std::runtime_error(
                "the project is still being converted: wait for the ConversionDriver (Wait) before closing it");
    auto& closed = Closed();
    std::erase_if(closed, [](const auto& gone) { return gone.expired(); });
    closed.push_back(impl);
}

// Python destroys no driver meanwhile: this runs with the interpreter lock released only by
// the caller, which holds no Python objects.
void JoinJobs() {
    std::lock_guard<std::mutex> lock(s_jobsMutex);
    for (const ConversionDriver* job : Jobs()) WaitUntilDone(*job);
}

// A project only a driver still holds (the script dropped or closed its own handle) gets its
// index and metadata written too. A run started on a thread that never ended is waited for
// first.
void FinishDriverOutputs() {
    std::lock_guard<std::mutex> lock(s_jobsMutex);
    for (const auto& entry : Drivers()) {
        const ConversionDriver* driver = entry.first;
        while (driver->IsConverting()) (void)driver->WaitForProgress(driver->GetPercentage(), 100);
        const ProjectIO::Project output = driver->GetOutput();
        if (!output.IsEmpty()) (void)output.GetImpl()->FinishFiles();
    }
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
        Fn<"ConversionDriver_HasFailed", &HasFailed>(),
        Fn<"ConversionDriver_GetFailure", &GetFailure>(),
    });
    // The key order of the leaf tables: x first, then y, then z.
    AddClass<"comparator", Conversion::comparator>(table, true);
    table.push_back(Fn<"new_comparator", &New<Conversion::comparator>::Make>());
    table.push_back(Fn<"comparator___call__", &Conversion::comparator::operator()>());
}

}  // namespace PyExtension
