// Construction, binding to files, closing and the simple queries of the standard store.
#include "projectfileio/projectimplstandard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "kzframework/kzcommon.h"
#include "kzframework/kzdiagnostics.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectimplstandardstate.h"
#include "projectfileio/projectio.h"
#include "projectfileio/projectstaging.h"
#include "kzframework/stringencoding.h"

namespace ProjectIO {

namespace {

std::vector<int> ToInts(const std::vector<uint32_t>& ids) { return std::vector<int>(ids.begin(), ids.end()); }

// The store's pool or queue if it was started, looked up under the lock that starts them.
template <class T>
T* IfStarted(std::mutex& threadsLock, const std::unique_ptr<T>& member) {
    // Unlike Pool() and Queue() this starts nothing, so waiting or stopping does not create
    // threads just to end them. The pointer stays usable after the lock is released, because
    // stopping leaves the object in its unique_ptr.
    std::lock_guard<std::mutex> lock(threadsLock);
    return member.get();
}

}  // namespace

// The reserver begins with two empty callbacks, as the store cannot be attached to its budget yet;
// InitMemoryReservation() puts the real one in place.
ProjectImplStandard::State::State()
    : reserver([] {}, [] {}) {
    // Multiplied before dividing: 80 / 100 on its own would be 0 in integers. A machine with 16
    // GiB gets 12.8 GiB.
    maxCacheSize = GetSystemMemoryStatus().totalPhysical * 80 / 100;
}

ProjectImplStandard::ProjectImplStandard() : m_state(std::make_unique<State>()) {}

// The last owner may be a task on the store's own pool or queue. The deleter then hands the store
// to a detached thread, so in that case the release returns before the files are finished.
std::shared_ptr<ProjectImplStandard> ProjectImplStandard::Create() {
    std::shared_ptr<ProjectImplStandard> impl(new ProjectImplStandard(), [](ProjectImplStandard* store) {
        // Closing joins the store's threads, which cannot happen on one of them.
        if (store->RunsOnOwnThread())
            std::thread([store] { delete store; }).detach();
        else
            delete store;
    });
    // These steps need the finished shared_ptr, so they cannot move into the constructor.
    impl->SetPointer(impl);
    impl->InitMemoryReservation();
    return impl;
}

ProjectImplStandard::~ProjectImplStandard() {
    // At the last release nobody is left to hear the answer: a failure is logged where it happens.
    (void)FinishFiles();
    // Budgets handed out earlier may still call back; from now on they find nobody.
    m_state->budget.Detach();
}

// The order matters: background work ends first, then the index goes out and is flushed, then
// metadata, log and container are closed, and only then is a replacement concluded. `result`
// gathers the failures on the way, and a failure does not cut the later steps short.
KZ::Status ProjectImplStandard::FinishFiles() {
    // A running mesh job still writes records: it ends before the files are finished.
    EndMeshIO();
    State& s = *m_state;
    // A second caller waits for the first one's answer and hears the same.
    std::lock_guard<std::mutex> finishing(s.finishLock);
    // The flag is set before the work starts, but `finishLock` is held until the end, so a caller
    // that finds it set reads a `finishedStatus` that is already stored.
    if (s.finished.exchange(true)) return s.finishedStatus;
    const ProjectStatus status = s.status.load();
    // What this store holds belongs to a project that is gone from its path: written there
    // by path, its metadata would overwrite the new project's.
    const std::string replaced = ReplacedOnDiskReason();
    // When this is false, queued compressions and writes are not waited for and neither cache nor
    // index is touched below.
    const bool writable = !s.readOnly && s.file.Valid() && replaced.empty() &&
                          (status == PS_CONVERTING || status == PS_CONVERSION_DONE || status == PS_VALID);
    // Comes before the cache is emptied, because tasks still running could use the rasters or add
    // new ones.
    StopBackgroundWork(writable);
    CloseDirectFile();
    KZ::Status result;
    if (writable) {
        {
            // Rasters, stamps and heap are cleared together under one lock, so no entry claims a
            // cached block whose raster is gone. The scope ends before the index is written, which
            // keeps `cacheLock` from being held across disk work.
            std::lock_guard<std::mutex> cache(s.cacheLock);
            std::fill(s.index.rasters.begin(), s.index.rasters.end(), Raster());
            std::fill(s.index.useStamps.begin(), s.index.useStamps.end(), k_stampNotCached);
            s.heap.Clear();
        }
        // Written after the queue has finished its blocks, since those writes settle the offsets
        // the index records. The flush below then covers both.
        WriteIndexIfChanged();
        std::lock_guard<std::mutex> file(s.fileLock);
        s.file.Flush();
        // Asked after Flush(), as some write errors show up only there. The failure is counted
        // like the earlier ones and reaches the caller through `writeFailures` further down.
        if (s.file.HasFailed()) {
            Print(LogError, "Writing the block container %s failed.", s.containerPath.string().c_str());
            ++s.writeFailures;
        }
    }
    // Whether a replacement is complete, asked while the metadata is still open.
    std::string incomplete;
    if (m_replacement) {
        const std::string failure =
            m_dbAccessor.IsOpen() ? m_dbAccessor.GetString(k_conversionFailureKey) : std::string();
        // PS_CONVERTING was good enough for writing the files above but not here: a half converted
        // project must not take the place of the one at the target.
        if (status != PS_CONVERSION_DONE && status != PS_VALID)
            incomplete = "its conversion did not finish";
        else if (!failure.empty())
            incomplete = "its conversion failed: " + failure;
    }
    if (m_dbAccessor.IsOpen()) {
        // Tested first, so a read-only store just closes its own copy and reports no error here,
        // even when the project on disk was replaced in the meantime.
        if (s.readOnly) {
            MetadataArchive::CloseCopy(m_dbAccessor);
        } else if (!replaced.empty()) {
            MetadataArchive(GetWorkingFolder(), GetArchivePath()).Discard(m_dbAccessor);
            Print(LogError, "The changes made through this handle were not written: %s.", replaced.c_str());
            result = KZ::Status::IOError("The changes made through this handle were not written: " + replaced);
        } else {
            const MetadataArchive archive(GetWorkingFolder(), GetArchivePath());
            result = archive.CloseAndArchive(m_dbAccessor, m_transientMetadata);
        }
    }
    {
        std::lock_guard<std::mutex> guard(s.logLock);
        if (s.log.is_open()) s.log.close();
    }
    {
        std::lock_guard<std::mutex> file(s.fileLock);
        // The container is let go before Conclude() below, which moves or discards the folder it
        // lies in.
        s.file = KZ::FileHandle();
    }
    // The count covers the store's whole life, not just the closing, so a block write that failed
    // long ago still turns an otherwise good result into an error.
    if (const int failures = s.writeFailures.load(); failures > 0)
        result.Update(KZ::Status::IOError(std::to_string(failures) + " write(s) to " + s.containerPath.string() +
                                          " failed (blocks, index tables or headers): its files are not to be "
                                          "trusted"));
    if (m_replacement) {
        // An earlier reason is kept: a conversion that did not finish is reported as such, even if
        // a write failed as well.
        if (!result.IsOk() && incomplete.empty()) incomplete = "its files could not be written completely";
        if (!m_replacement->Conclude(incomplete.empty(), incomplete))
            result.Update(KZ::Status::IOError("The new project for " + m_replacement->GetTarget().string() +
                                              " was discarded" + (incomplete.empty() ? "" : " (" + incomplete + ")") +
                                              "; the project there was kept as it was"));
    }
    // Stored while `finishLock` is still held, for the callers waiting at the top.
    s.finishedStatus = result;
    return result;
}

// An empty text means no sign of a replacement. FinishFiles() calls this before it writes anything
// and uses a non-empty text as the reason for its error.
std::string ProjectImplStandard::ReplacedOnDiskReason() const {
    // The identity comes from OpenFile(); without it there is nothing to compare the path with.
    const State& s = *m_state;
    // A replacement is built in its staging folder and moves to its place when finished.
    if (!s.containerIdentityKnown || m_replacement) return "";
    const std::string where = s.containerPath.parent_path().string();
    struct stat now {};
    // Only ENOENT proves the project gone. Other errors, such as a folder that may not be
    // searched, say nothing about a replacement and so do not cost the user the changes.
    if (::stat(s.containerPath.c_str(), &now) != 0)
        return errno == ENOENT ? "the project " + where + " was removed from disk since it was opened" : "";
    // Device and inode together identify a file. A new file renamed onto the path has another
    // inode, while the handle opened earlier still reaches the old one; a file changed in place
    // keeps its inode and passes.
    if (uint64_t(now.st_dev) == s.containerDevice && uint64_t(now.st_ino) == s.containerInode) return "";
    return "the project " + where +
           " was replaced on disk since it was opened (another program or command made a new project of that "
           "name); open it again to use the new one";
}

void ProjectImplStandard::SetReplacement(std::unique_ptr<StagedReplacement> replacement) {
    m_replacement = std::move(replacement);
}

int ProjectImplStandard::GetWriteFailureCount() const { return m_state->writeFailures.load(); }

// Set this before OpenDatabase() and leave it: the flag chooses between the working folder and a
// private copy there, and FinishFiles() closes the metadata by the same flag.
void ProjectImplStandard::SetReadOnly(bool readOnly) { m_state->readOnly = readOnly; }

void ProjectImplStandard::SetRootVoxelsUnread(bool unread) { m_state->rootVoxelsUnread = unread; }

bool ProjectImplStandard::IsReadOnly() const { return m_state->readOnly; }

// Takes `threadsLock`, so it must not be called with that lock held. Code that joins or waits for
// the store's threads asks here first, since a thread waiting for itself would never return.
bool ProjectImplStandard::RunsOnOwnThread() const {
    const uint32_t self = KZ::Diagnostics::CurrentThreadId();
    std::lock_guard<std::mutex> lock(m_state->threadsLock);
    if (m_state->pool)
        for (uint32_t id : m_state->pool->GetWorkerThreadIds())
            if (id == self) return true;
    if (m_state->queue)
        for (uint32_t id : m_state->queue->GetThreadIds())
            if (id == self) return true;
    return false;
}

// Starts the pool on first use. Callers must expect null, which is the answer once the store has
// stopped its threads.
TaskManager* ProjectImplStandard::Pool() {
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.threadsLock);
    // Read under the lock that StopBackgroundWork() sets it under, so no pool can start after that
    // method has collected what it must stop.
    if (s.threadsStopped) return nullptr;
    if (!s.pool) {
        // Zero for `poolWorkers` leaves the number of workers to TaskManager itself.
        s.pool = s.poolWorkers > 0 ? std::make_unique<TaskManager>("LZ4 Compression", s.poolWorkers)
                                   : std::make_unique<TaskManager>("LZ4 Compression");
        KZ::Diagnostics::RegisterThreadPool("LZ4 Compression", ToInts(s.pool->GetWorkerThreadIds()));
    }
    return s.pool.get();
}

// Follows the rules of Pool(): started on first use, null after stopping. A compression task may
// be the first to ask for it.
SerialTaskQueue* ProjectImplStandard::Queue() {
    State& s = *m_state;
    std::lock_guard<std::mutex> lock(s.threadsLock);
    if (s.threadsStopped) return nullptr;
    if (!s.queue) {
        s.queue = std::make_unique<SerialTaskQueue>("Project IO");
        KZ::Diagnostics::RegisterThreadPool("Project IO", ToInts(s.queue->GetThreadIds()));
    }
    return s.queue.get();
}

// With `writeQueued` true, work already queued is finished before the threads stop; with false it
// may be dropped unrun. Afterwards Pool() and Queue() return null for good.
void ProjectImplStandard::StopBackgroundWork(bool writeQueued) {
    State& s = *m_state;
    s.terminating = true;
    // Only the first caller does the work and later ones return at once. After Terminate(), the
    // call from FinishFiles() therefore finds the threads stopped and the queued writes done.
    if (s.stopped.exchange(true)) return;
    if (RunsOnOwnThread()) {
        // A task cannot wait for itself; closing finishes the work on another thread.
        s.stopped = false;
        return;
    }
    if (writeQueued) {
        // Compression first: it queues the writes (starting the queue, maybe) that the serial
        // queue then finishes.
        if (TaskManager* pool = IfStarted(s.threadsLock, s.pool)) pool->WaitUntilIdle();
        if (SerialTaskQueue* queue = IfStarted(s.threadsLock, s.queue)) queue->Wait();
    }
    // Neither starts from now on; those started are stopped outside the lock (their work may
    // still ask for the other).
    TaskManager* pool = nullptr;
    SerialTaskQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.threadsLock);
        s.threadsStopped = true;
        pool = s.pool.get();
        queue = s.queue.get();
    }
    // Pool before queue, the same order as the waiting above, since it is compression that feeds
    // the queue.
    if (pool) pool->StopWorkers();
    if (queue) queue->Stop();
    // Loads dropped unrun would leave their askers waiting.
    std::lock_guard<std::mutex> cache(s.cacheLock);
    // Done after both have stopped, so no running load is still about to settle its own ticket.
    s.tickets.FailAll("the project closed");
}

MemoryReservation ProjectImplStandard::SplitIfHeld(MemoryReservation& reservation, uint64_t bytes) {
    // All or nothing: a request for 4 MB from 10 MB held gets its 4 MB, while one for 12 MB gets
    // an empty reservation and leaves the 10 MB alone.
    return reservation.GetSize() >= bytes ? reservation.SplitOff(bytes) : MemoryReservation();
}

void ProjectImplStandard::Terminate() { StopBackgroundWork(true); }

void ProjectImplStandard::Wait() {
    // A task that waited for its own pool or queue to become idle would wait for itself, so on
    // those threads this returns with work still open.
    if (RunsOnOwnThread()) return;
    // The queue is looked up after the pool is idle: compressing may be what starts it.
    State& s = *m_state;
    if (TaskManager* pool = IfStarted(s.threadsLock, s.pool)) pool->WaitUntilIdle();
    if (SerialTaskQueue* queue = IfStarted(s.threadsLock, s.queue)) queue->Wait();
}

// ---- binding to files ----------------------------------------------------------------------

void ProjectImplStandard::SetPaths(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    std::filesystem::path absolute = KZ::FileSystem::GetAbsolutePath(folder, KZ::Location::WorkingDir);
    if (absolute.empty()) absolute = std::filesystem::absolute(folder, error);
    m_projectFolder = StringEncoding::BytesToWide(absolute.native());
    m_projectName = name;
    // In mask mode `name` is the complete file name, and the archive and database paths are left
    // alone. SetMaskMode() therefore has to come before this call.
    if (m_state->isMaskMode) {
        m_state->containerPath = absolute / name;
        return;
    }
    // The ending is appended, not exchanged, so "cell.v2" in /data becomes /data/cell.v2.qvg and
    // keeps its dot.
    m_state->containerPath = absolute / (name + ".qvg");
    m_archivePath = StringEncoding::BytesToWide(MetadataArchive::ArchivePathFor(absolute, name).native());
    m_dbAccessor.SetPath(StringEncoding::BytesToWide(MetadataArchive::WorkingFolderFor(absolute, name).native()));
}

void ProjectImplStandard::SetMaskMode(bool maskMode) { m_state->isMaskMode = maskMode; }

bool ProjectImplStandard::IsMaskMode() const { return m_state->isMaskMode; }

bool ProjectImplStandard::OpenFile(KZ::IFile::MODE mode) {
    KZ::FileHandle file;
    // Opening happens before `fileLock` is taken, so a slow disk does not hold up others who need
    // the lock. On failure the previous handle stays and only the status changes.
    KZ::Status opened = KZ::OpenDiskFile(m_state->containerPath, mode, file);
    std::lock_guard<std::mutex> guard(m_state->fileLock);
    if (!opened.IsOk()) opened = KZ::Status::IOError("The block container " + opened.GetMessage() + ".");
    if (opened.IsOk()) m_state->file = file;
    m_state->openStatus = opened;
    struct stat identity {};
    // The && skips the stat() after a failed opening and marks the identity unknown, which makes
    // ReplacedOnDiskReason() keep quiet.
    m_state->containerIdentityKnown = opened.IsOk() && ::stat(m_state->containerPath.c_str(), &identity) == 0;
    if (m_state->containerIdentityKnown) {
        m_state->containerDevice = uint64_t(identity.st_dev);
        m_state->containerInode = uint64_t(identity.st_ino);
    }
    return m_state->openStatus.IsOk();
}

// Overrides the status OpenFile() left without touching the handle, so a container can be open on
// disk and still count as refused.
void ProjectImplStandard::RefuseOpening(const KZ::Status& why) {
    std::lock_guard<std::mutex> guard(m_state->fileLock);
    m_state->openStatus = why;
}

void ProjectImplStandard::SetFile(const KZ::FileHandle& file) {
    std::lock_guard<std::mutex> guard(m_state->fileLock);
    m_state->file = file;
}

std::filesystem::path ProjectImplStandard::GetArchivePath() const {
    // Undoes the conversion SetPaths() made: the members hold wide text, while std::filesystem
    // here works on bytes.
    return std::filesystem::path(StringEncoding::WideToBytes(m_archivePath));
}

std::filesystem::path ProjectImplStandard::GetWorkingFolder() const {
    return std::filesystem::path(StringEncoding::WideToBytes(m_dbAccessor.GetPath()));
}

bool ProjectImplStandard::CreateDatabase(bool transient) {
    // Kept for FinishFiles(), which hands it on when the metadata is closed and archived.
    m_transientMetadata = transient;
    const MetadataArchive archive(GetWorkingFolder(), GetArchivePath());
    return archive.Create(m_dbAccessor, transient);
}

bool ProjectImplStandard::OpenDatabase() {
    const MetadataArchive archive(GetWorkingFolder(), GetArchivePath());
    if (!m_state->readOnly) return archive.Open(m_dbAccessor, &m_metadataOrigin);
    // A folder of this process's own, so that readers never meet each other or a writer.
    return archive.OpenCopy(m_dbAccessor, archive.MakeCopyFolderName(), &m_metadataOrigin);
}

// ---- budget ----------------------------------------------------------------------------------

void ProjectImplStandard::InitMemoryReservation() {
    // Attached before `reserverLock` is taken, so the lock covers only the assignment.
    MemoryReserver reserver = m_state->budget.Attach(*this);
    {
        std::lock_guard<std::mutex> guard(m_state->reserverLock);
        m_state->reserver = reserver;
    }
}

MemoryReserver ProjectImplStandard::GetReserver() {
    std::lock_guard<std::mutex> guard(m_state->reserverLock);
    // Returns a copy, so callers make their reservations without holding the lock.
    return m_state->reserver;
}

// ---- queries ---------------------------------------------------------------------------------

ProjectStatus ProjectImplStandard::GetStatus() { return m_state->status.load(); }

// Not under the file lock, which a disk read holds: the frame thread asks every frame.
int ProjectImplStandard::GetFrameCount() { return m_state->frameCount.load(); }

int ProjectImplStandard::GetPyramidHeight() { return m_state->mainHeader.pyramidHeight; }
glm::ivec3 ProjectImplStandard::GetBlockSize() { return m_state->mainHeader.blockSize; }
std::string ProjectImplStandard::GetProjectHash() { return m_state->projectHash; }
Channels ProjectImplStandard::GetChannelCount() { return m_state->mainHeader.channels; }
DataType ProjectImplStandard::GetDataType() { return m_state->mainHeader.dataType; }
std::filesystem::path ProjectImplStandard::GetPathToQvgFile() { return m_state->containerPath; }
glm::mat4 ProjectImplStandard::GetSWCTransform() { return glm::mat4(1.0f); }
glm::vec3 ProjectImplStandard::GetVoxelSize() { return m_dbAccessor.ReadValue("voxelSize", glm::vec3(1.0f)); }
std::string ProjectImplStandard::GetProjectName() { return m_projectName; }

int64_t ProjectImplStandard::GetUseStamp(int timepoint, int pyramidPath) {
    std::lock_guard<std::mutex> guard(m_state->cacheLock);
    const int64_t entry = m_state->index.GetEntry(timepoint, pyramidPath);
    // A negative entry or one beyond the stamps, as before the tables are filled, reads as not
    // cached.
    return entry >= 0 && size_t(entry) < m_state->index.useStamps.size() ? m_state->index.useStamps[size_t(entry)]
                                                                        : k_stampNotCached;
}

uint64_t ProjectImplStandard::GetRecordOffset(int timepoint, int pyramidPath) {
    std::lock_guard<std::mutex> guard(m_state->cacheLock);
    const int64_t entry = m_state->index.GetEntry(timepoint, pyramidPath);
    // Zero is also the answer for a block without an entry, so it does not show that a record
    // exists.
    return entry >= 0 ? m_state->index.offsets[size_t(entry)] : 0;
}

uint64_t ProjectImplStandard::GetIndexOffset() {
    // The index position belongs to the file side and is guarded by `fileLock`, unlike the offsets
    // and stamps, which `cacheLock` guards.
    std::lock_guard<std::mutex> guard(m_state->fileLock);
    return m_state->index.indexOffset;
}

size_t ProjectImplStandard::GetCachedBlockCount() {
    std::lock_guard<std::mutex> guard(m_state->cacheLock);
    size_t count = 0;
    // Stamps from `k_stampLoadQueued` upwards are markers, not times of use, so a block whose load
    // is only queued is not counted. The scan visits every entry under the cache lock, so its cost
    // grows with the index.
    for (int64_t stamp : m_state->index.useStamps) count += stamp < k_stampLoadQueued ? 1 : 0;
    return count;
}

void ProjectImplStandard::LogLine(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_state->logLock);
    // Text is dropped silently when no log is open, which includes calls made after FinishFiles()
    // has closed it.
    if (!m_state->log.is_open()) return;
    m_state->log << text;
    // Flushed on each call, so lines already logged are not lost in the stream's buffer if the
    // program crashes.
    m_state->log.flush();
}

}  // namespace ProjectIO
