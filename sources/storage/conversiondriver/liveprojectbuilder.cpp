#include "storage/conversiondriver/liveprojectbuilder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include <glm/vector_relational.hpp>

#include "voxels/channelfilters.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/conversiongeometry.h"
#include "storage/conversiondriver/livedataframe.h"
#include "storage/conversiondriver/livefiles.h"
#include "storage/conversiondriver/projectwritelane.h"
#include "storage/conversiondriver/voxeltext.h"
#include "voxels/tiffreader.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectio.h"
#include "taskmanager/kztime.h"
#include "taskmanager/taskmanager.h"

namespace {

// One time point of a project has at most this many channels, one file each.
constexpr int k_maxFilesPerImage = 4;
// Project key: the size in voxels of every time point from the folder. A file cut short
// between two pages still opens, as a shallower volume; this is what tells it apart.
constexpr const char* k_liveImageSizeKey = "liveImageSize";

}  // namespace

struct LiveProjectBuilder::State {
    ProjectIO::Project m_project{std::shared_ptr<ProjectIO::ProjectImplInterface>()};
    std::shared_ptr<ProjectIO::ProjectImplStandard> m_store;
    RenderedBlockCache* m_blockCache = nullptr;
    std::shared_ptr<Conversion::ProjectWriteLane> m_lane;
    // Ends with a separator; empty when no folder is configured or its settings are unusable.
    std::string m_liveDirectory;
    int m_liveFilesPerImage = 0;

    std::atomic<int> m_pending{0};
    std::atomic<bool> m_firstFrame{false};
    std::atomic<int> m_droppedFrames{0};
    std::atomic<float> m_lastFrameSeconds{-1.0f};
    std::atomic<uint64_t> m_maxBlockVoxels{Conversion::k_maxBlockVoxels};
    // No builder handle is left: nobody to tell about new blocks.
    std::atomic<bool> m_detached{false};

    // Frame thread only.
    Conversion::FileSettleWatch m_settle;
    Conversion::FileSettleWatch::Clock::duration m_settleTime = std::chrono::seconds(1);

    // The files of the last time point that could not be converted, as they were then; it is
    // tried again only when one of them changes.
    std::mutex m_failureMutex;
    std::string m_failedSignature;

    // Guards the end of each job, so that the last handle can wait for the running ones.
    std::mutex m_jobMutex;
    std::condition_variable m_jobsDone;

    bool WritesBlocks() const { return m_store != nullptr; }
    void FinishJob() {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_pending.fetch_sub(1);
        m_jobsDone.notify_all();
    }
};

// The last builder handle cancels the data frames that have not started and waits for the
// jobs that run: a data frame reads the host's bytes and writes the host's flag, both of
// which the host may free once the builder is gone.
struct LiveProjectBuilder::Owner {
    std::shared_ptr<State> m_state;
    ~Owner() {
        m_state->m_detached = true;
        std::unique_lock<std::mutex> lock(m_state->m_jobMutex);
        m_state->m_jobsDone.wait(lock, [this] { return m_state->m_pending.load() == 0; });
    }
};

namespace {

using State = LiveProjectBuilder::State;

// The signature of a set of files: each path with its size, time and inode.
std::string SignatureOf(const std::vector<std::string>& files) {
    std::string signature;
    for (const std::string& f : files) signature += f + "|" + Conversion::FileSettleWatch::Signature(f) + "\n";
    return signature;
}

// Why a time point's files cannot be one time point of the project, or empty. Opens every
// file and combines them, one channel per file.
std::string OpenTimepoint(State& s, const std::vector<std::string>& files, DataProvider& combined) {
    std::vector<DataProvider> providers;
    for (const std::string& path : files) {
        KZ::Result<DataProvider> provider = OpenTIFF(path);
        if (!provider) return "\"" + path + "\" could not be read as a TIFF image (it may be incomplete)";
        providers.push_back(std::move(provider).Value());
    }
    const DataProvider& first = providers.front();
    for (size_t i = 1; i < providers.size(); ++i) {
        const DataProvider& p = providers[i];
        if (p.GetSize() != first.GetSize() || p.GetDataType() != first.GetDataType())
            return "\"" + files[i] + "\" differs in size or sample type from \"" + files[0] + "\"";
        if (p.GetChannelsCount() != ProjectIO::SingleChannel || first.GetChannelsCount() != ProjectIO::SingleChannel)
            return "a time point of several files needs one channel per file, and \"" + files[i] + "\" or \"" +
                   files[0] + "\" has more";
    }
    switch (providers.size()) {
        case 1: combined = providers[0]; break;
        case 2: combined = Combine2(providers[0], providers[1]); break;
        case 3: combined = Combine3(providers[0], providers[1], providers[2]); break;
        case 4: combined = Combine4(providers[0], providers[1], providers[2], providers[3]); break;
        default: return "a time point has more files than a project has channels";
    }
    if (!combined.Valid() || combined.GetFrameCount() < 1) return "the files do not make one volume";
    if (s.m_firstFrame) return {};
    const glm::ivec3 extent = s.m_project.GetBlockSize() * (1 << s.m_project.GetPyramidHeight());
    if (combined.GetDataType() != s.m_project.GetDataType() ||
        combined.GetChannelsCount() != s.m_project.GetChannelCount())
        return "its sample type or channel count differs from the project's";
    if (glm::any(glm::greaterThan(combined.GetSize(), extent))) return "it is larger than the project's volume";
    return {};
}

// The time-point job: converts the files into the next frame of the project.
void ConvertTimepoint(State& s, const std::vector<std::string>& files) {
    const int frame = s.m_project.GetFrameCount();
    // Taken before the files are read: a file that changes while it is read is tried again.
    const std::string signature = SignatureOf(files);
    auto fail = [&](const std::string& why) {
        Print(LogError, "Live project: time point %d was not added: %s.", frame, why.c_str());
        std::lock_guard<std::mutex> lock(s.m_failureMutex);
        s.m_failedSignature = signature;
    };
    DataProvider combined;
    const std::string problem = OpenTimepoint(s, files, combined);
    if (!problem.empty()) return fail(problem);
    ProjectIO::DBAccessor database = s.m_project.GetDBAccessor();
    const glm::ivec3 known = database.ReadRaw(k_liveImageSizeKey, glm::ivec3(0));
    if (known != glm::ivec3(0) && combined.GetSize() != known)
        return fail("it is " + VoxelText(combined.GetSize()) + " voxels, the time points before it " + VoxelText(known) +
                    " (a file may be incomplete)");
    if (s.m_firstFrame) {
        const auto geometry = Conversion::ComputeBlockGeometry(combined.GetSize(), s.m_maxBlockVoxels);
        if (!geometry) return fail("its volume cannot be cut into blocks");
        if (!s.m_store->SetLiveGeometry(combined.GetDataType(), combined.GetChannelsCount(), geometry->m_blockSize,
                                        geometry->m_levelCount))
            return fail("the project did not take the block geometry");
        s.m_firstFrame = false;
    }
    ConversionDriver driver(false);
    driver.SetInput(combined);
    driver.SetOutput(s.m_project);
    if (const KZ::Status added = driver.AddTimepoint(); !added.IsOk()) {
        // The frames before this one are complete: the mark that would keep the whole project
        // from opening does not apply to a live project.
        s.m_project.GetDBAccessor().Delete(ProjectIO::k_conversionFailureKey);
        return fail(added.GetMessage());
    }
    if (s.m_project.GetFrameCount() != frame + 1) return fail("the project did not count the new frame");
    if (known == glm::ivec3(0)) database.WriteRaw(k_liveImageSizeKey, combined.GetSize());
    s.m_lastFrameSeconds = driver.GetElapsedTime();
}

// The data-frame job: the frame becomes a raster of the project's format and is placed.
void InsertDataFrame(const std::shared_ptr<State>& state, const LiveProjectBuilder::DataFrame& frame,
                     bool* dataCopied) {
    State& s = *state;
    auto copied = [dataCopied] {
        if (dataCopied) std::atomic_ref<bool>(*dataCopied).store(true, std::memory_order_release);
    };
    const int channels = int(s.m_project.GetChannelCount());
    const auto type = ProjectIO::DataTypeAndChannelToRasterType(s.m_project.GetDataType(), s.m_project.GetChannelCount());
    Raster raster;
    if (!s.m_firstFrame) raster = Conversion::CopyDataFrame(frame.data, frame.dataSize, frame.channels, type, channels);
    copied();
    if (!raster.Valid()) {
        Print(LogError, "Live project: the data frame for frame %d was not added: %s.", frame.timepointIndex,
              s.m_firstFrame ? "the project has no block geometry yet" : "its voxels could not be copied");
        return;
    }
    ConversionDriver driver(false);
    driver.SetOutput(s.m_project);
    if (const KZ::Status placed = driver.AddImageFragment(raster, frame.transformation, frame.timepointIndex);
        !placed.IsOk())
        Print(LogError, "Live project: the data frame for frame %d was not added: %s", frame.timepointIndex,
              placed.GetMessage().c_str());
    s.m_lastFrameSeconds = driver.GetElapsedTime();
    // A weak reference: the posted task must not keep the project open after the builder
    // has gone, when no frame loop runs it (a host of the exports).
    TaskManager::GetInstance().PostToMainThread([weak = std::weak_ptr<State>(state)] {
        const std::shared_ptr<State> state = weak.lock();
        if (state && !state->m_detached && state->m_blockCache) state->m_blockCache->ClearCache();
    });
}

}  // namespace

LiveProjectBuilder::LiveProjectBuilder(ProjectIO::Project project, RenderedBlockCache* blockCache)
    : m_owner(std::make_shared<Owner>()), m_state(std::make_shared<State>()) {
    m_owner->m_state = m_state;
    State& s = *m_state;
    s.m_blockCache = blockCache;
    s.m_project = project;
    if (project.IsEmpty()) {
        Print(LogError, "Live project: there is no project to grow.");
        return;
    }
    s.m_store = std::dynamic_pointer_cast<ProjectIO::ProjectImplStandard>(project.GetImpl());
    if (!s.m_store) {
        Print(LogError, "Live project: only a native project can grow while it is shown.");
        return;
    }
    s.m_lane = Conversion::GetProjectWriteLane(project.GetImpl().get());
    s.m_firstFrame = s.m_store->PrepareLiveProject();
    if (!s.m_firstFrame && project.GetStatus() != ProjectIO::PS_VALID) {
        Print(LogError, "Live project: the project is not open for changes (status %d).", int(project.GetStatus()));
        s.m_store.reset();
        return;
    }
    const std::string directory = project.GetLiveAcquisitionDirectory();
    s.m_liveFilesPerImage = project.GetLiveFilesPerImage();
    if (directory.empty()) return;
    if (s.m_liveFilesPerImage < 1 || s.m_liveFilesPerImage > k_maxFilesPerImage) {
        Print(LogError,
              "Live project: \"liveFilesPerImage\" is %d; one time point takes 1 to %d files (one per channel). "
              "The folder %s is not watched.",
              s.m_liveFilesPerImage, k_maxFilesPerImage, directory.c_str());
        return;
    }
    s.m_liveDirectory = directory;
    if (s.m_liveDirectory.back() != '/' && s.m_liveDirectory.back() != '\\') s.m_liveDirectory += '/';
}

LiveProjectBuilder::~LiveProjectBuilder() = default;

void LiveProjectBuilder::Update() {
    State& s = *m_state;
    if (!s.WritesBlocks() || s.m_pending > 0 || s.m_liveDirectory.empty()) return;
    // Only the folder itself is listed, never a folder of that name among the resources.
    std::error_code error;
    if (!std::filesystem::is_directory(s.m_liveDirectory, error)) return;
    std::vector<std::string> names;
    KZ::FileSystem::GetFileList(s.m_liveDirectory + "*", names, false);
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !Conversion::IsLiveImageName(n); }),
                names.end());
    std::sort(names.begin(), names.end(), Conversion::NaturalLess);

    const int n = int(names.size());
    const int l = s.m_liveFilesPerImage;
    const int lastComplete = n - n % l - l;
    std::set<std::string> watched;
    for (int m = l * s.m_project.GetFrameCount(); m < n; m += l) {
        if (m > 0 && m < lastComplete) {
            // Files and frames must stay in step: nothing more this time when it fails.
            if (!AddDummyTimepoint(m / l)) break;
            continue;
        }
        if (m + l > n) continue;
        std::vector<std::string> paths;
        bool settled = true;
        for (int i = m; i < m + l; ++i) {
            paths.push_back(s.m_liveDirectory + names[size_t(i)]);
            watched.insert(paths.back());
            // Every file is observed, so that all of them start their settle time together.
            settled = s.m_settle.IsSettled(paths.back(), s.m_settleTime) && settled;
        }
        if (settled) {
            std::lock_guard<std::mutex> lock(s.m_failureMutex);
            settled = s.m_failedSignature != SignatureOf(paths);
        }
        if (settled) AddTimepoint(paths);
        break;
    }
    s.m_settle.KeepOnly(watched);
}

void LiveProjectBuilder::AddTimepoint(const std::vector<std::string>& files) {
    std::shared_ptr<State> state = m_state;
    state->m_pending.fetch_add(1);
    Conversion::EnqueueWrite(state->m_lane, [state, files] {
        ConvertTimepoint(*state, files);
        state->FinishJob();
    });
}

bool LiveProjectBuilder::AddDummyTimepoint(int frame) {
    State& s = *m_state;
    if (!s.m_store->AppendCopyOfLastFrame(frame)) return false;
    s.m_droppedFrames.fetch_add(1);
    return true;
}

void LiveProjectBuilder::AddDataFrame(const DataFrame& frame, bool* dataCopied) {
    State& s = *m_state;
    if (dataCopied) std::atomic_ref<bool>(*dataCopied).store(false, std::memory_order_release);
    auto refuse = [&](const std::string& why) {
        Print(LogError, "Live project: the data frame for frame %d was not added: %s.", frame.timepointIndex, why.c_str());
        if (dataCopied) std::atomic_ref<bool>(*dataCopied).store(true, std::memory_order_release);
    };
    if (!s.WritesBlocks()) return refuse("the builder has no project it can write");
    if (s.m_firstFrame) return refuse("the project has no block geometry yet");
    if (!frame.data) return refuse("it has no voxels");
    if (glm::any(glm::lessThan(frame.dataSize, glm::ivec3(1))))
        return refuse("its size (" + std::to_string(frame.dataSize.x) + ", " + std::to_string(frame.dataSize.y) + ", " +
                      std::to_string(frame.dataSize.z) + ") holds no voxels");
    const std::string channels = Conversion::CheckChannelList(frame.channels, int(s.m_project.GetChannelCount()));
    if (!channels.empty()) return refuse(channels);
    const int frames = s.m_project.GetFrameCount();
    if (frame.timepointIndex < 0 || frame.timepointIndex >= frames)
        return refuse("the project has frames 0 to " + std::to_string(frames - 1));

    std::shared_ptr<State> state = m_state;
    state->m_pending.fetch_add(1);
    Conversion::EnqueueWrite(state->m_lane, [state, frame, dataCopied] {
        if (!state->m_detached) InsertDataFrame(state, frame, dataCopied);
        state->FinishJob();
    });
}

int LiveProjectBuilder::GetDroppedFramesCount() const { return m_state->m_droppedFrames.load(); }

float LiveProjectBuilder::GetLastFrameSeconds() const { return m_state->m_lastFrameSeconds.load(); }

bool LiveProjectBuilder::IsBusy() const { return m_state->m_pending.load() > 0; }

void LiveProjectBuilder::SetFileSettleSeconds(double seconds) {
    m_state->m_settleTime = std::chrono::duration_cast<Conversion::FileSettleWatch::Clock::duration>(
        std::chrono::duration<double>(std::max(0.0, seconds)));
}

void LiveProjectBuilder::SetMaxBlockVoxels(uint64_t voxels) { m_state->m_maxBlockVoxels = voxels ? voxels : 1; }
