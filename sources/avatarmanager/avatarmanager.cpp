/*
 * Keeps each slot's avatar in step with the URLs and versions in the world state. Update compares
 * them with the cache folder and starts a download or a load where something is missing; a
 * finished download only leaves a file, which a later Update picks up and loads. Files are read
 * and parsed in a task's first function, while its second, run from ProcessMainThreadTasks,
 * changes the manager's maps and uploads to GL. Pending bits keep a slot from starting the same
 * work twice, and failures push its next attempt back.
 */
#include "avatarmanager/avatarmanager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>

#include "avatarmanager/avatarglbreader.h"
#include "avatarmanager/avatarmodel.h"
#include "avatarmanager/avatarmodelcheck.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "online/curlinstance.h"
#include "statesync/globalblock.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"
#include "taskmanager/task.h"
#include "taskmanager/taskmanager.h"
#include "avatarmanager/avatarkeys.h"

namespace {

using namespace AvatarKeys;

constexpr KZ::Location::Type k_cacheLocation = KZ::Location::LocalAppData;

// The name is joined as it is, so one that came from a URL has to pass IsSafeCacheName first.
std::filesystem::path CachePath(const std::string& name) {
    return KZ::FileSystem::GetAbsolutePath(std::filesystem::path("avatars") / name, k_cacheLocation);
}

// The whole body under its final name or nothing: written beside it, then renamed.
bool WriteWhole(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    // A failure here is not tested on its own: opening the file below fails then too.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path part = path.string() + ".part";
    {
        // The surrounding block closes the stream, and so flushes it, before the file is renamed.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) {
            out.close();
            std::filesystem::remove(part, error);
            return false;
        }
    }
    // Both names are in the same folder, so the rename stays within one file system and replaces
    // an older file of that name.
    std::filesystem::rename(part, path, error);
    if (error) std::filesystem::remove(part, error);
    return !error;
}

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& err) {
    std::error_code error;
    // The size is asked first so that an oversized file is refused before memory is set aside for
    // it.
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        err = "File not found : " + path.string();
        return false;
    }
    if (size > k_maxAvatarFileBytes) {
        err = "the avatar file is larger than " + std::to_string(k_maxAvatarFileBytes) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(size_t(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        err = "the avatar file cannot be read: " + path.string();
        return false;
    }
    return true;
}

}  // namespace

// Carries a load from the worker to FinishLoad. The key says where the model is stored, the name
// is what NoteFailure counts against; they differ for the local avatar, whose key is fixed.
struct AvatarManager::LoadResult {
    bool success = false;
    std::string key;
    std::string name;
    std::shared_ptr<Avatar::Model> model;
};

// Returns a reference, so a slot out of range gets a static empty string rather than a temporary.
const std::string& AvatarManager::GetAvatarName(int slot) const {
    static const std::string s_none;
    return slot >= 0 && slot < k_slotCount ? m_avatarNames[size_t(slot)] : s_none;
}

bool AvatarManager::HasUserAvatar(int slot) const {
    if (slot == -1) return m_models.count(k_localKey) != 0;
    return slot >= 0 && slot < k_slotCount && !m_avatarNames[size_t(slot)].empty();
}

float AvatarManager::FreshBlinkInterval() const { return Avatar::BlinkInterval(std::rand()); }

// Queues a load and returns at once. Both functions share the result through a shared_ptr, the
// worker filling it before FinishLoad reads it. Slot and name are captured by value because the
// caller's arguments are gone by then.
void AvatarManager::AddModel(int slot, const std::string& name) {
    if (slot < -1 || slot >= k_slotCount) return;
    auto result = std::make_shared<LoadResult>();
    ++m_loadsStarted;
    m_taskManager->AddTask(std::make_unique<Task>(
        [this, slot, name, result] { LoadAvatarFile(slot, name, *result); },
        [this, slot, result] { FinishLoad(slot, *result); }, "Avatar load"));
}

// Runs on a worker and writes only to the result, leaving the manager's maps to FinishLoad.
// Reading, parsing and checking are chained, so the first step that fails leaves its reason in err
// and the rest are skipped. Slot -1 reads the fixed file avatar.glb whatever name it was given.
void AvatarManager::LoadAvatarFile(int slot, const std::string& name, LoadResult& result) const {
    result.key = slot == -1 ? std::string(k_localKey) : name;
    result.name = name;
    result.model = std::make_shared<Avatar::Model>();
    std::string warn;
    std::string err;
    std::vector<uint8_t> bytes;
    if (slot != -1 && !Avatar::IsSafeCacheName(name)) {
        err = "the avatar name \"" + name + "\" is not a file name of the avatars folder";
    } else if (ReadWhole(CachePath(slot == -1 ? std::string("avatar.glb") : name), bytes, err) &&
               Avatar::ReadGlb(bytes.data(), bytes.size(), *result.model, warn, err) &&
               Avatar::CheckModel(*result.model, err)) {
        Avatar::ApplySparseValues(*result.model);
        result.success = true;
    }
    if (!warn.empty()) Print(LogInfo, "Warn: %s\n", warn.c_str());
    if (!err.empty()) Print(LogInfo, "Err: %s\n", err.c_str());
    if (!result.success) result.model.reset();
}

// Runs with the GL context, from ProcessMainThreadTasks. The pending bit is cleared for success
// and failure alike, since Update passes over the slot while it is set. The slot's name changes
// only on success, so until then it goes on showing its previous avatar.
void AvatarManager::FinishLoad(int slot, const LoadResult& result) {
    if (slot >= 0 && (m_pendingLoads & (1u << slot))) m_pendingLoads &= ~(1u << slot);
    if (!result.success) {
        Print(LogInfo, "Failed to load the avatar.\n");
        if (slot >= 0) NoteFailure(slot, result.name);
        return;
    }
    if (slot >= 0) {
        m_avatarNames[size_t(slot)] = result.key;
        m_failures[slot] = 0;
    }
    m_models[result.key] = result.model;
    // A reload can reuse a key, as the local avatar always does. The uploads replace the map
    // entries, so the old GL objects must be deleted first or their names would be lost.
    ReleaseGpu(result.key);
    UploadBufferViews(result.key, *result.model);
    UploadTextures(result.key, *result.model);
    // The bytes live on in the GL buffers and textures now.
    for (Avatar::BufferView& view : result.model->bufferViews) std::vector<uint8_t>().swap(view.bytes);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // Nodes, accessors and strides remain because drawing reads them.
    for (Avatar::Image& image : result.model->images) std::vector<uint8_t>().swap(image.pixels);
}

// Blocks the calling thread until the body is stored, the transfer fails or time runs out. For a
// remote avatar true means the file is in the cache; for the local one the configuration is also
// updated and a load queued.
bool AvatarManager::DownloadAvatar(const std::string& url, uint8_t version, int slot, bool remote) {
    const std::string name = remote ? Avatar::CacheFileName(url, version) : std::string("avatar.glb");
    if (!Avatar::IsFetchableURL(url) || !Avatar::IsSafeCacheName(name)) {
        Print(LogInfo, "The avatar address is not one that can be fetched.");
        return false;
    }
    // Set by the HTTP worker: the body first, then the flag that publishes it.
    struct Transfer {
        std::vector<uint8_t> body;
        bool success = false;
        std::atomic<bool> done{false};
    };
    // Shared with the callback, so one that arrives after this function gave up still writes to
    // live memory.
    auto transfer = std::make_shared<Transfer>();
    URLRequestPtr request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(url);
    request->SetMaxBodyBytes(k_maxAvatarFileBytes);
    request->SetResponseCallback([transfer](URLResponsePtr response) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (response) response->GetData(data, size);
        if (data && size) transfer->body.assign(data, data + size);
        transfer->success = response && response->HasSucceeded();
        // The release store pairs with the acquire load in the wait loop: once done reads true,
        // body and success are visible as well.
        transfer->done.store(true, std::memory_order_release);
    });
    CurlInstance& requests = m_services.requests ? *m_services.requests : CurlInstance::GetInstance();
    requests.AddRequest(request);
    // Checked every 10 ms: a manager that goes away or a transfer past its time ends the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(k_downloadTimeoutSeconds);
    while (!transfer->done.load(std::memory_order_acquire)) {
        if (m_stopping.load() || std::chrono::steady_clock::now() > deadline) {
            requests.CancelRequest(request);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!transfer->success || transfer->body.empty()) return false;

    if (!WriteWhole(CachePath(name), transfer->body.data(), transfer->body.size())) {
        Print(LogInfo, "The avatar could not be stored as %s.", name.c_str());
        return false;
    }
    if (remote) return true;
    int stored = 0;
    if (ConfigManager::GetStringVariable("avatarGlbURL") != url) {
        ConfigManager::SetStringVariable("avatarGlbURL", url);
        ConfigManager::SaveConfig();
    } else {
        // The same address fetched again counts as a new version, a new address starts at 0.
        // Versions fit in a byte, so 255 is followed by 0.
        stored = (ConfigManager::GetIntVariable("avatarGlbVersion") + 1) % 256;
    }
    ConfigManager::SetIntVariable("avatarGlbVersion", stored);
    ConfigManager::SaveConfig();
    AddModel(slot, "");
    return true;
}

// The bit stays set until the second function runs on the main thread, whatever the outcome. The
// slot must be a valid one, not -1, because it is used as a shift count.
void AvatarManager::StartDownload(int slot, const std::string& url, uint8_t version) {
    m_pendingDownloads |= 1u << slot;
    auto ok = std::make_shared<bool>(false);
    const std::string name = Avatar::CacheFileName(url, version);
    m_taskManager->AddTask(std::make_unique<Task>(
        [this, url, version, slot, ok] { *ok = DownloadAvatar(url, version, slot, true); },
        [this, slot, ok, name] {
            m_pendingDownloads &= ~(1u << slot);
            if (!*ok) NoteFailure(slot, name);
        },
        "Avatar download"));
}

// Doubles the wait with each failure in a row for the same name: 2 seconds after the first, 4
// after the second, 8 after the third, up to k_maxRetryDelay. Another name starts the count
// afresh. Times are on m_clock, which only Update advances.
void AvatarManager::NoteFailure(int slot, const std::string& name) {
    if (m_failedName[slot] != name) m_failures[slot] = 0;
    m_failedName[slot] = name;
    m_failures[slot] = std::min(m_failures[slot] + 1, 16);
    float delay = 1.0f;
    for (int i = 0; i < m_failures[slot] && delay < k_maxRetryDelay; ++i) delay *= 2.0f;
    m_retryAt[slot] = m_clock + std::min(delay, k_maxRetryDelay);
}

// A name that has not just failed may be tried at once, so a new URL or version never waits for
// the old one's delay.
bool AvatarManager::MayTry(int slot, const std::string& name) const {
    return m_failedName[slot] != name || m_failures[slot] == 0 || m_clock >= m_retryAt[slot];
}

// Finished tasks are handled first, so the pending bits, names and failures tested below are up to
// date. Those and the blink timers are served on every call, while the comparison with the world
// state needs a changed state.
void AvatarManager::Update(float dt) {
    m_taskManager->ProcessMainThreadTasks();
    if (std::isfinite(dt) && dt > 0.0f) m_clock += dt;
    for (auto& [slot, timer] : m_blinkTimers) {
        if (timer >= 0.0f) timer -= dt;
        // A timer that has run out starts over; one spoiled by a NaN step is also replaced, since
        // it would otherwise never count down again.
        if (timer < 0.0f || !std::isfinite(timer)) timer = FreshBlinkInterval();
    }
    const int userId = m_services.userId ? m_services.userId() : 0;
    const int narration = m_services.narrationState ? m_services.narrationState() : 0;
    if (userId <= 0 && narration != 2 && narration != 3) return;
    const StateSync::WorldState* state = m_services.worldState;
    if (!state || !state->GetChanged()) return;

    const uint32_t occupied = m_services.clientSlots ? m_services.clientSlots() : 0u;
    std::vector<std::string> urls;
    // A failed read counts as no URLs, and the resize gives exactly one entry per slot, so the
    // indexing below stays in range.
    if (!state->GetSections().Read(StateSync::Section::UserAvatarURLs, urls)) urls.clear();
    urls.resize(k_slotCount);
    if (urls[0].empty() && !m_avatarNames[0].empty()) m_avatarNames[0].clear();
    for (int slot = 0; slot < k_slotCount; ++slot) {
        const uint32_t bit = 1u << slot;
        if ((userId > 0 && slot == userId) || urls[size_t(slot)].empty()) continue;
        // Slot 0 is exempt from the occupancy test.
        if (slot > 0 && !(occupied & bit)) continue;
        if ((m_pendingDownloads & bit) || (m_pendingLoads & bit)) continue;
        const uint8_t version = state->Read<uint8_t>(StateSync::Global::k_userAvatarVersions + uint32_t(slot));
        const std::string& url = urls[size_t(slot)];
        const std::string name = Avatar::CacheFileName(url, version);
        // Addresses that may not be fetched and names that would leave the folder are ignored.
        if (!Avatar::IsFetchableURL(url) || !Avatar::IsSafeCacheName(name)) continue;
        if (KZ::FileSystem::IsFile(std::filesystem::path("avatars") / name, k_cacheLocation)) {
            if (m_avatarNames[size_t(slot)] == name) continue;
            // Models are stored by file name, so when another slot already loaded the same URL and
            // version this one just takes the name and shares the model.
            if (m_models.count(name)) {
                m_avatarNames[size_t(slot)] = name;
                continue;
            }
            if (!MayTry(slot, name)) continue;
            // Set before the task is queued and cleared in FinishLoad, so the next Update doesn't
            // queue the same file again.
            m_pendingLoads |= bit;
            AddModel(slot, name);
        } else if (MayTry(slot, name)) {
            StartDownload(slot, url, version);
        }
    }
}
