/*
 * Drives a conversion from a volume source to a project's block pyramid and offers the handle
 * through which callers configure, start and watch it. A run checks the source and project, fixes
 * the geometry, then takes the frames one at a time: leaves first, coarser levels after or along
 * with them, all as work items on the pool. Work items do not return errors; they record the first
 * failure in shared state, which later items check before working and which GetOutcome turns into
 * a status. Input and output have to be set before a run, and every run that ends, well or badly,
 * leaves the percentage at 100.
 */
#include "storage/conversiondriver/conversiondriver.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include <glm/vector_relational.hpp>

#include "foundation/memorymanagement/bufferpool.h"
#include "storage/conversiondriver/conversiondriverimpl.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "projectfileio/projectio.h"
#include "projectfileio/sourcevoxels.h"
#include "storage/conversiondriver/voxeltext.h"
#include "taskmanager/kztime.h"

// ---- ConversionDriverImpl: scheduling -------------------------------------------------

ConversionDriverImpl::ConversionDriverImpl(bool majority) : m_majorityDownsampling(majority) {}

// The order matters. The run's thread uses the other members, so it is joined first; the workers
// stop before the project and the source are let go, because posted items refer to this object.
ConversionDriverImpl::~ConversionDriverImpl() {
    if (m_thread && m_thread->joinable()) m_thread->join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_overhangs.clear();
    }
    m_taskManager.StopWorkers();
    m_project = ProjectIO::Project(std::shared_ptr<ProjectIO::ProjectImplInterface>());
    m_input = DataProvider();
}

void ConversionDriverImpl::FailRead(const std::string& what, const KZ::Status& why) {
    const std::string reason = KZ::UserMessage(why);
    Fail("the source did not deliver " + what + (reason.empty() ? "." : ": " + reason + "."));
}

void ConversionDriverImpl::FailAdd(const KZ::Status& why, int path, int frame) {
    std::string reason = KZ::UserMessage(why);
    // The reason closes the sentence, so a full stop is added unless it brings its own.
    if (!reason.empty() && reason.back() != '.') reason += '.';
    Fail("the project refused block " + std::to_string(path) + " of frame " + std::to_string(frame) + ": " + reason);
}

// Turns a read's answer into a raster that the caller can index by `size`. A failed or mismatched
// read has already failed the conversion when the empty raster comes back, so the caller just has
// to stop.
Raster ConversionDriverImpl::Delivered(KZ::Result<Raster> read, const glm::ivec3& size, const std::string& what) {
    if (!read) {
        FailRead(what, read.GetStatus());
        return Raster();
    }
    if (read->GetSize() != size || read->GetDataType() != m_rasterType) {
        FailRead(what, KZ::Status::Corrupt("it answered " + VoxelText(read->GetSize()) +
                                           " voxels of another size or sample type than asked for"));
        return Raster();
    }
    return std::move(read).Value();
}

// May be called from any thread. The text and the flag are set under one lock, the text first, so
// whoever sees Failed() finds the reason in place. A later failure returns early, since the first
// one does the waking.
void ConversionDriverImpl::Fail(const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Print(LogError, "Conversion: %s", reason.c_str());
        if (m_failed.load(std::memory_order_relaxed)) return;
        m_failure = reason;
        m_failed.store(true, std::memory_order_release);
    }
    // The scheduling thread may wait for leaves that will now never be finished.
    {
        // Taking and dropping the gate's mutex puts the flag's store either before a waiter's
        // check or after it has gone to sleep, so the notification cannot fall between the two and
        // be lost.
        std::lock_guard<std::mutex> lock(m_leafGate->m_mutex);
    }
    m_leafGate->m_released.notify_all();
}

void ConversionDriverImpl::MarkUnfinished() {
    if (!Failed() || m_project.IsEmpty()) return;
    // The store writes its index when it closes whatever happened; this mark is what tells
    // a later opener that the blocks are incomplete.
    ProjectIO::DBAccessor database = m_project.GetDBAccessor();
    // The database is tested first, so nothing is put into a closed one. A mark that cannot be
    // written is just logged: the conversion has failed already and keeps its first reason.
    if (!database.IsOpen() || !database.PutString(ProjectIO::k_conversionFailureKey, GetFailure()))
        Print(LogError, "Conversion: the project could not be marked as unfinished.");
}

std::string ConversionDriverImpl::GetFailure() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

// Workers call this concurrently. Finished work maps to at most 98 percent, which leaves the rest
// for finishing the project: with a total of 400 units, a count of 200 gives 49.
void ConversionDriverImpl::AddProgress(int units) {
    // fetch_add answers the count before the addition, so `units` is added again to get the count
    // that includes this call.
    const int32_t count = m_progressCount.fetch_add(units) + units;
    if (m_progressTotal <= 0) return;
    // Workers finish out of order: a figure computed from a smaller count must not replace
    // a larger one, or pollers would see the progress go back.
    const float percentage = float(count) * 98.0f / float(m_progressTotal);
    float current = m_percentage.load();
    // A failed exchange reloads `current`, so the loop ends once this figure is stored or another
    // worker has stored one at least as large.
    while (current < percentage && !m_percentage.compare_exchange_weak(current, percentage)) {
    }
    // `current` is still below `percentage` just when this call did the storing, and then holds
    // the replaced value. Going from 48.755 to 49 wakes the waiters; going from 49 to 49.245 does
    // not.
    if (current < percentage && int(current) != int(percentage)) NotifyProgress();
}

// Unlike AddProgress this may lower the figure, as the reset to 0 at the start of a run does, and
// it notifies whatever the change.
void ConversionDriverImpl::StorePercentage(float percentage) {
    m_percentage.store(percentage);
    NotifyProgress();
}

void ConversionDriverImpl::NotifyProgress() {
    // Taking the lock orders the store before a waiter's check, so no wake-up is lost.
    { std::lock_guard<std::mutex> lock(m_progressMutex); }
    m_progressChanged.notify_all();
}

// Pass the value last returned: the comparison is exact, so a figure that has moved on meanwhile
// returns at once. Changes within one percent wake nobody but are still picked up when the time
// runs out. A negative time counts as 0.
float ConversionDriverImpl::WaitForProgress(float seen, int milliseconds) {
    std::unique_lock<std::mutex> lock(m_progressMutex);
    m_progressChanged.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                               [&] { return m_percentage.load() != seen; });
    return m_percentage.load();
}

void ConversionDriverImpl::Post(std::function<void()> work) {
    m_taskManager.AddTask(std::make_unique<Task>(
        [this, work = std::move(work)] {
            try {
                // Failure is tested when the item runs, not when it is posted, so after a failure
                // the items still queued finish without working and WaitUntilIdle returns soon.
                if (!Failed()) work();
            } catch (const std::exception& e) {
                Fail(std::string("a work item failed: ") + e.what());
            } catch (...) {
                Fail("a work item failed with an unknown error");
            }
        },
        std::function<void()>(), "Conversion block"));
}

uint64_t ConversionDriverImpl::GetMinimalNeededRAM() const {
    DataProvider input = m_input;
    if (!input.Valid()) return 0;
    return Conversion::MinimalNeededRAM(input.GetSize(), input.GetBytesPerVoxel(), m_maxBlockVoxels);
}

// Clears the previous run's failure before checking anything, because a flag left set would make
// every posted item skip its work. On false the reason is recorded, and the caller still has to
// store 100 percent.
bool ConversionDriverImpl::Prepare() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed.store(false);
        m_failure.clear();
    }
    StorePercentage(0.0f);
    m_progressCount.store(0);
    m_leavesMicroseconds.store(0);
    m_levelsMicroseconds.store(0);
    m_finishMicroseconds.store(0);
    if (!m_input.Valid()) {
        Fail("there is no source to convert.");
        return false;
    }
    if (m_project.IsEmpty()) {
        Fail("there is no project to convert into.");
        return false;
    }
    m_taskManager.SetWorkerCount(TaskManager::UsableCoreCount());
    m_dataSize = m_input.GetSize();
    // Delivered compares reads with this type, so it has to be set before the first item is
    // posted.
    m_rasterType = ProjectIO::DataTypeAndChannelToRasterType(m_input.GetDataType(), m_input.GetChannelsCount());
    m_bytesPerVoxel = Raster::GetBytesPerVoxel(m_rasterType);
    if (int(m_rasterType) < 0 || m_bytesPerVoxel == 0) {
        Fail("the source's sample type and channel count have no voxel format.");
        return false;
    }
    if (m_dataSize.x < 1 || m_dataSize.y < 1 || m_dataSize.z < 1) {
        Fail("the source has no voxels (size " + std::to_string(m_dataSize.x) + " x " +
             std::to_string(m_dataSize.y) + " x " + std::to_string(m_dataSize.z) + ").");
        return false;
    }
    // This is the same setting that SetRAMLimit changes, and it is made again at each run that
    // passes the checks.
    m_project.SetMinCacheSize(GetMinimalNeededRAM());
    return true;
}

// Every early return stores 100 percent first, so that a poller waiting for the end is released.
// Once items may have been posted, there are no early returns: a failure falls through to the
// common ending.
void ConversionDriverImpl::Start() {
    if (!Prepare()) {
        StorePercentage(100.0f);
        return;
    }
    const auto geometry = Conversion::ComputeBlockGeometry(m_dataSize, m_maxBlockVoxels);
    const int frames = m_input.GetFrameCount();
    if (!geometry || frames < 1) {
        Fail(geometry ? "the source has no frames." : "the source is too large for a block pyramid.");
        StorePercentage(100.0f);
        return;
    }
    m_blockSize = geometry->m_blockSize;
    m_levelCount = geometry->m_levelCount;
    m_paddedSize = geometry->m_paddedSize;
    m_blockCountPerFrame = geometry->m_blockCountPerFrame;
    const int64_t total = int64_t(frames) * Conversion::ProgressUnitsPerFrame(m_blockCountPerFrame);
    // The total is computed in 64 bits and limited here because m_progressCount is a 32-bit
    // counter that would overflow during the run.
    if (total > INT32_MAX) {
        Fail("the source has too many blocks to convert.");
        StorePercentage(100.0f);
        return;
    }
    m_progressTotal = total;

    m_project.Init(m_input.GetDataType(), m_input.GetChannelsCount(), m_blockSize, frames, m_levelCount);
    if (m_project.GetStatus() != ProjectIO::PS_CONVERTING) {
        // A project refused when it was made says why; otherwise its container did not take
        // the headers.
        const KZ::Status opened = m_project.GetOpenStatus();
        Fail(opened.IsOk() ? std::string("the project could not be prepared for conversion; its container may not be "
                                         "writable.")
                           : "the project could not be prepared for conversion: " + opened.GetMessage());
        StorePercentage(100.0f);
        return;
    }
    for (int f = 0; f < frames && !Failed(); ++f) {
        const int64_t begin = KZ::GetTimeMicroseconds();
        // Planes build the coarser levels as they go: their time counts as the leaves'.
        const bool levelsLeft = RunLeafPass(f, true);
        const int64_t leavesDone = KZ::GetTimeMicroseconds();
        m_leavesMicroseconds += leavesDone - begin;
        if (!Failed() && levelsLeft) RunLevelPass(f, false);
        // The level pass posts its last blocks without waiting for them, so they may overlap the
        // next frame's leaves and then count towards the leaves' time. Waiting after the last
        // frame charges its remaining blocks to the levels.
        if (f + 1 == frames) m_taskManager.WaitUntilIdle();
        m_levelsMicroseconds += KZ::GetTimeMicroseconds() - leavesDone;
    }
    const int64_t finishBegin = KZ::GetTimeMicroseconds();
    // A failure can leave the loop before the wait above, and no item may still be writing when
    // the project is finalised or marked.
    m_taskManager.WaitUntilIdle();
    if (!Failed()) {
        m_project.FinilizeConversion();
        if (m_project.GetStatus() != ProjectIO::PS_CONVERSION_DONE)
            Fail("the project did not accept the end of the conversion.");
    }
    // Stored values are source values plus this: a reader of the project can undo it.
    if (!Failed() && m_input.GetValueOffset() != 0)
        m_project.GetDBAccessor().WriteValue(ProjectIO::k_valueOffsetKey, float(m_input.GetValueOffset()));
    // The first picture starts from the window the source asks for (a DICOM series' Window
    // Center and Width).
    if (float lower = 0, upper = 0; !Failed() && m_input.GetStatedWindow(lower, upper))
        m_project.GetDBAccessor().WriteValue(ProjectIO::k_statedWindowKey, glm::vec2(lower, upper));
    // The blocks pad the volume: exports cut it back to the source's size.
    if (!Failed()) m_project.GetDBAccessor().WriteValue(ProjectIO::k_sourceVoxelsKey, glm::vec3(m_input.GetSize()));
    // Comes after the last step that can call Fail, so that a refused finalisation is marked too.
    MarkUnfinished();
    // The buffers kept for reuse during the run go back to the system.
    BufferPool::Trim();
    m_finishMicroseconds += KZ::GetTimeMicroseconds() - finishBegin;
    // The count of active runs drops after this, so IsConverting can still answer true for a
    // moment at 100 percent.
    StorePercentage(100.0f);
}

// Block size and level count come from the project, not from the source, because the new frame has
// to fit the existing pyramid. A smaller source is accepted.
void ConversionDriverImpl::AddTimepoint() {
    if (!Prepare()) {
        StorePercentage(100.0f);
        return;
    }
    m_startTime.store(KZ::GetTimeMilliseconds());
    m_blockSize = m_project.GetBlockSize();
    m_levelCount = m_project.GetPyramidHeight();
    if (m_blockSize.x < 4 || m_blockSize.y < 1 || m_blockSize.z < 1 || m_levelCount < 0 || m_levelCount > 9) {
        Fail("the project has no block pyramid to append a time point to.");
        StorePercentage(100.0f);
        return;
    }
    // Each level doubles the extent: blocks of 64 voxels with 3 levels cover 512 along an axis.
    m_paddedSize = m_blockSize * (1 << m_levelCount);
    // Sums the powers of eight from the root down to the leaves: 2 levels give (512 - 1) / 7 = 73
    // = 1 + 8 + 64. With the largest level count let through, 9, the result is 153391689, which
    // fits an int.
    m_blockCountPerFrame = int(((int64_t(1) << (3 * (m_levelCount + 1))) - 1) / 7);
    m_progressTotal = Conversion::ProgressUnitsPerFrame(m_blockCountPerFrame);
    if (glm::any(glm::greaterThan(m_dataSize, m_paddedSize))) {
        Fail("the time point is larger than the project's volume.");
        StorePercentage(100.0f);
        return;
    }
    // Frames count from 0, so the present number of frames is the index of the new one.
    const int f = m_project.GetFrameCount();
    // With `false` the pass always leaves the levels to be built, so its answer is not needed.
    RunLeafPass(f, false);
    if (!Failed()) RunLevelPass(f, true);
    m_taskManager.WaitUntilIdle();
    m_project.Wait();
    MarkUnfinished();
    BufferPool::Trim();
    StorePercentage(100.0f);
}

bool ConversionDriverImpl::RunLeafPass(int frame, bool buildLevels) {
    const bool arbitrary = m_input.HasSupportOfArbitraryReads();
    if (arbitrary)
        Process(0, 0, glm::ivec3(0), frame);
    else
        ProcessImagePlaneWise(frame, buildLevels);
    // Plane-wise reading returns when its work is done and has built the levels itself, so there
    // is nothing to wait for.
    if (!arbitrary && buildLevels) return false;
    // Process merely posts the leaves. They have to be finished before the level pass, whose
    // blocks are built from them.
    m_taskManager.WaitUntilIdle();
    m_project.Wait();
    m_project.Wait();
    return true;
}

// Posts the inner blocks in the planned order and returns without waiting for the last ones; the
// caller waits.
void ConversionDriverImpl::RunLevelPass(int frame, bool timepointTasks) {
    for (const Conversion::LevelStep& step : Conversion::PlanLevelPass(m_blockCountPerFrame)) {
        // A barrier stands where the coming blocks need earlier ones as children, so those must be
        // finished and in the project first. After a failure children may be missing, and the pass
        // stops.
        if (step.m_barrierBefore) {
            m_taskManager.WaitUntilIdle();
            m_project.Wait();
            if (Failed()) return;
            Print(LogInfo, "Passing level barrier with path of %d.", step.m_path);
        }
        const int path = step.m_path;
        PostDownSample(path, frame, timepointTasks);
    }
}

void ConversionDriverImpl::StartAsynchronous() {
    m_startTime.store(KZ::GetTimeMilliseconds());
    // Replacing a std::thread that is still joinable would terminate the process, and two runs
    // must not share this state at once.
    if (m_thread && m_thread->joinable()) m_thread->join();
    // Counted from now, so that the run shows before its thread has begun.
    ++m_activeRuns;
    // The thread refers to the implementation without owning it: the implementation joins
    // the thread before it goes, so the last handle may be released anywhere.
    try {
        m_thread = std::make_shared<std::thread>([this] {
            try {
                Start();
            } catch (const std::exception& e) {
                Fail(std::string("the conversion stopped: ") + e.what());
                MarkUnfinished();
                StorePercentage(100.0f);
            }
            // Lowered last: once IsConverting answers false, the outcome is settled and this run
            // no longer touches the project.
            --m_activeRuns;
        });
    } catch (const std::exception& e) {
        // No thread to run on (the process is out of threads or address space): the run
        // ends at once, failed, so that whoever waits for it is not left waiting.
        m_thread.reset();
        Fail(std::string("the conversion could not start: ") + e.what());
        MarkUnfinished();
        StorePercentage(100.0f);
        --m_activeRuns;
    }
}

// ---- ConversionDriver ------------------------------------------------------------------

ConversionDriver::ConversionDriver(bool majority) : m_impl(std::make_shared<ConversionDriverImpl>(majority)) {}

// The rule lives in the shared conversion, so setting it here changes it for `other` and every
// further handle as well.
ConversionDriver::ConversionDriver(const ConversionDriver& other, bool majority) : m_impl(other.m_impl) {
    m_impl->m_majorityDownsampling.store(majority);
}

// Leaves the down-sampling rule alone, unlike the copy constructor. If this was the last owner of
// its former conversion, the assignment waits for that conversion's run to end.
ConversionDriver& ConversionDriver::operator=(const ConversionDriver& other) {
    m_impl = other.m_impl;
    return *this;
}

ConversionDriver::~ConversionDriver() = default;

// The source and the project are read by a run without a lock, so set them while no run is active.
void ConversionDriver::SetInput(DataProvider input) { m_impl->m_input = std::move(input); }

void ConversionDriver::SetOutput(ProjectIO::Project project) { m_impl->m_project = std::move(project); }

ProjectIO::Project ConversionDriver::GetOutput() const { return m_impl->m_project; }

bool ConversionDriver::IsConverting() const { return m_impl->m_activeRuns.load() > 0; }

void ConversionDriver::SetRAMLimit(uint64_t bytes) {
    if (m_impl->m_input.Valid() && !m_impl->m_project.IsEmpty()) m_impl->m_project.SetMinCacheSize(bytes);
}

uint64_t ConversionDriver::GetRAMLimit() {
    if (!m_impl->m_input.Valid() || m_impl->m_project.IsEmpty()) return 0;
    return m_impl->m_project.GetCacheSize();
}

uint64_t ConversionDriver::GetFreeRAM() const { return GetSystemMemoryStatus().availablePhysical; }

uint64_t ConversionDriver::GetMaxBlockSize() { return Conversion::k_maxBlockVoxels; }

uint64_t ConversionDriver::GetMinimalNeededRAM() const { return m_impl->GetMinimalNeededRAM(); }

// Zero becomes 1, so that the geometry gets a positive limit. AddTimepoint keeps the project's
// block size whatever is set here.
void ConversionDriver::SetMaxBlockVoxels(uint64_t voxels) { m_impl->m_maxBlockVoxels = voxels ? voxels : 1; }

void ConversionDriver::SetStripTargetBytes(uint64_t bytes) { m_impl->m_stripTargetBytes = bytes; }

void ConversionDriver::SetPieceTargetBytes(uint64_t bytes) { m_impl->m_pieceTargetBytes = bytes; }

void ConversionDriver::SetReadBudgetBytes(uint64_t pieceBytes, uint64_t chunkBytes) {
    m_impl->m_unitBudgetBytes = pieceBytes;
    m_impl->m_readChunkBytes = chunkBytes;
}

float ConversionDriver::GetPercentage() const { return m_impl->m_percentage.load(); }

float ConversionDriver::WaitForProgress(float seen, int milliseconds) const {
    return m_impl->WaitForProgress(seen, milliseconds);
}

// No end time is kept, so the figure goes on growing after the run has ended.
float ConversionDriver::GetElapsedTime() const {
    const uint64_t elapsed = uint64_t(KZ::GetTimeMilliseconds()) - uint64_t(m_impl->m_startTime.load());
    return float(elapsed) * 0.001f;
}

float ConversionDriver::GetRemainingTime() const {
    const float elapsed = GetElapsedTime();
    // Assumes steady progress: 30 seconds at 25 percent give 30 / 0.25 - 30 = 90 seconds. The
    // small term avoids a division by zero at 0 percent, where the estimate is huge, and makes the
    // result slightly negative at 100, hence the clamp below.
    const float remaining = elapsed / (m_impl->m_percentage.load() * 0.01f + 0.000001f) - elapsed;
    return remaining > 0.0f ? remaining : 0.0f;
}

KZ::Status ConversionDriver::Start() {
    {
        // The scope ends the count before the outcome is read, and the destructor lowers it even
        // if the run throws.
        const ConversionRun run(m_impl->m_activeRuns);
        m_impl->Start();
    }
    return GetOutcome();
}

void ConversionDriver::StartAsynchronous() { m_impl->StartAsynchronous(); }

KZ::Status ConversionDriver::AddTimepoint() {
    {
        const ConversionRun run(m_impl->m_activeRuns);
        m_impl->AddTimepoint();
    }
    return GetOutcome();
}

KZ::Status ConversionDriver::AddImageFragment(const Raster& fragment, const glm::mat4& transform, int frame) {
    // Returns nothing: its failures reach the caller through the shared failure state read by
    // GetOutcome.
    PlaceFragment(fragment, transform, frame);
    return GetOutcome();
}

// During a run the figures cover the passes completed so far, summed over the frames; 2500000
// microseconds read as 2.5.
ConversionDriver::StageTimes ConversionDriver::GetStageTimes() const {
    StageTimes times;
    times.m_leaves = float(m_impl->m_leavesMicroseconds.load()) * 1e-6f;
    times.m_levels = float(m_impl->m_levelsMicroseconds.load()) * 1e-6f;
    times.m_finish = float(m_impl->m_finishMicroseconds.load()) * 1e-6f;
    return times;
}

// Every failure comes back as an IOError whatever its original kind, so the text alone tells
// causes apart. During a run, Ok means that nothing has failed yet.
KZ::Status ConversionDriver::GetOutcome() const {
    if (!m_impl->Failed()) return KZ::Status::Ok();
    return KZ::Status::IOError(m_impl->GetFailure());
}
