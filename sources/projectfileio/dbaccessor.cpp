#include "projectfileio/dbaccessor.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>

#include "kzframework/kzassert.h"
#include "kzframework/stringencoding.h"

namespace ProjectIO {

// The database object is shared with live cursors so that closing never pulls the
// database out from under an iterator that is still walking it.
struct DBAccessor::State {
    std::shared_ptr<leveldb::DB> m_database;
    leveldb::Options m_options;
    std::string m_currentExperiment = k_defaultExperiment;
    std::wstring m_path;
};

// Writes that wait for one atomic commit: each key's last value, or nullopt when its last
// write deleted it.
struct DBAccessor::Stage {
    std::map<std::string, std::optional<std::string>, std::less<>> entries;
    std::vector<std::function<void()>> afterCommit;
    std::shared_ptr<Stage> parent;

    // The staged value of the key in this stage or the ones below it; false when none is staged.
    bool Find(const std::string& key, std::optional<std::string>& value) const {
        for (const Stage* stage = this; stage; stage = stage->parent.get()) {
            const auto it = stage->entries.find(key);
            if (it != stage->entries.end()) {
                value = it->second;
                return true;
            }
        }
        return false;
    }
};

namespace {

// LevelDB's one background thread belongs to the process that started it: a child forked
// without exec has none, and a flush there would wait for it forever.
const pid_t k_loadingProcess = getpid();

// LevelDB holds its LOCK file with a POSIX record lock, which belongs to the process: any
// close of any descriptor of that file in this process would silently drop it. So this
// process keeps its own list of open databases, and only looks at the lock of folders it
// does not hold itself. The mutex also keeps an open from racing such a look.
// Never destroyed: a store may close its database on a thread of its own while the process
// is already ending.
std::mutex& s_openDatabasesMutex = *new std::mutex();
std::multiset<std::string>& s_openDatabases = *new std::multiset<std::string>();

// Files that accept a sync without waiting for the disk.
class UnsyncedFile final : public leveldb::WritableFile {
public:
    explicit UnsyncedFile(leveldb::WritableFile* file) : m_file(file) {}
    leveldb::Status Append(const leveldb::Slice& data) override { return m_file->Append(data); }
    leveldb::Status Close() override { return m_file->Close(); }
    leveldb::Status Flush() override { return m_file->Flush(); }
    leveldb::Status Sync() override { return m_file->Flush(); }

private:
    std::unique_ptr<leveldb::WritableFile> m_file;
};

class UnsyncedEnv final : public leveldb::EnvWrapper {
public:
    UnsyncedEnv() : EnvWrapper(leveldb::Env::Default()) {}
    leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** result) override {
        return Wrap(target()->NewWritableFile(name, result), result);
    }
    leveldb::Status NewAppendableFile(const std::string& name, leveldb::WritableFile** result) override {
        return Wrap(target()->NewAppendableFile(name, result), result);
    }

private:
    static leveldb::Status Wrap(const leveldb::Status& status, leveldb::WritableFile** result) {
        if (status.ok()) *result = new UnsyncedFile(*result);
        return status;
    }
};

// Never destroyed, like the default environment it wraps: databases may close late.
leveldb::Env* UnsyncedEnvironment() {
    static leveldb::Env* const s_env = new UnsyncedEnv();
    return s_env;
}

std::string DatabaseKey(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

bool StartsWith(const leveldb::Slice& key, const std::string& prefix) {
    return key.size() >= prefix.size() && std::memcmp(key.data(), prefix.data(), prefix.size()) == 0;
}

// Keys built by joining parts must fit the key buffer with its terminator.
bool FitsKeyBuffer(const std::string& key) {
    if (key.size() < DBAccessor::k_keyBufferSize) return true;
    Print(LogError, "Metadata key of %zu bytes refused: keys are limited to %zu bytes (begins \"%.64s\")", key.size(),
          DBAccessor::k_keyBufferSize - 1, key.c_str());
    return false;
}

bool DirectoryKey(const std::string& name, std::string& key) {
    key = std::string(DBAccessor::k_directoryPrefix) + name;
    return FitsKeyBuffer(key);
}

// Every key under `prefix` in one batch of deletions.
void AddPrefixDeletions(leveldb::DB& database, const std::string& prefix, leveldb::WriteBatch& batch) {
    std::unique_ptr<leveldb::Iterator> it(database.NewIterator(leveldb::ReadOptions()));
    for (it->Seek(prefix); it->Valid() && StartsWith(it->key(), prefix); it->Next()) batch.Delete(it->key());
}

// Puts each key under `sourcePrefix` of `source` into the batch with the prefix replaced;
// false when a new key would not fit the key buffer (the caller then writes nothing).
bool AddPrefixCopies(leveldb::DB& source, const std::string& sourcePrefix, const std::string& targetPrefix,
                     leveldb::WriteBatch& batch) {
    std::unique_ptr<leveldb::Iterator> it(source.NewIterator(leveldb::ReadOptions()));
    for (it->Seek(sourcePrefix); it->Valid() && StartsWith(it->key(), sourcePrefix); it->Next()) {
        std::string key = targetPrefix;
        key.append(it->key().data() + sourcePrefix.size(), it->key().size() - sourcePrefix.size());
        if (!FitsKeyBuffer(key)) return false;
        batch.Put(key, it->value());
    }
    return true;
}

}  // namespace

DBAccessor::DBAccessor() : m_state(std::make_shared<State>()) {}

bool DBAccessor::Open(const DBOpenOptions& options, std::string* error) {
    Close();
    m_state->m_options = leveldb::Options();
    m_state->m_options.create_if_missing = options.createIfMissing;
    m_state->m_options.error_if_exists = options.errorIfExists;
    if (!options.durable) {
        m_state->m_options.env = UnsyncedEnvironment();
        // A throwaway copy goes on in the log it was opened with instead of first turning
        // that log into a table of its own.
        m_state->m_options.reuse_logs = true;
    }
    const std::filesystem::path folder(StringEncoding::WideToBytes(m_state->m_path));
    leveldb::DB* database = nullptr;
    std::lock_guard<std::mutex> guard(s_openDatabasesMutex);
    const leveldb::Status status = leveldb::DB::Open(m_state->m_options, folder.string(), &database);
    if (!status.ok()) {
        if (error) *error = status.ToString();
        return false;
    }
    const std::string key = DatabaseKey(folder);
    s_openDatabases.insert(key);
    m_state->m_database.reset(database, [key](leveldb::DB* db) {
        delete db;
        std::lock_guard<std::mutex> lock(s_openDatabasesMutex);
        const auto it = s_openDatabases.find(key);
        if (it != s_openDatabases.end()) s_openDatabases.erase(it);
    });
    return true;
}

bool DBAccessor::IsDatabaseInUse(const std::wstring& path) {
    const std::filesystem::path folder(StringEncoding::WideToBytes(path));
    const std::filesystem::path lockFile = folder / "LOCK";
    std::error_code error;
    if (!std::filesystem::exists(lockFile, error)) return false;
    std::lock_guard<std::mutex> guard(s_openDatabasesMutex);
    if (s_openDatabases.count(DatabaseKey(folder))) return true;
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    // An open file description lock conflicts with the record lock of any other process.
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool DBAccessor::IsOpen() const { return m_state->m_database != nullptr; }

void DBAccessor::Close() {
    if (m_state->m_database && m_state->m_database.use_count() > 1)
        Print(LogWarning, "Metadata database closed while a cursor is still open; it closes with the cursor");
    m_state->m_database.reset();
}

void DBAccessor::FlushToTables() {
    if (!m_state->m_database || getpid() != k_loadingProcess) return;
    // A range past every key: LevelDB flushes its memory table first and then finds nothing
    // there to compact.
    const std::string past(16, '\xff');
    const leveldb::Slice key(past);
    m_state->m_database->CompactRange(&key, &key);
}

const std::wstring& DBAccessor::GetPath() const { return m_state->m_path; }

void DBAccessor::SetPath(const std::wstring& path) { m_state->m_path = path; }

bool DBAccessor::Get(const std::string& fullKey, std::string& value) const {
    if (!m_state->m_database) return false;
    if (std::optional<std::string> staged; m_stage && m_stage->Find(fullKey, staged)) {
        if (!staged) return false;
        value = std::move(*staged);
        return true;
    }
    return m_state->m_database->Get(leveldb::ReadOptions(), fullKey, &value).ok();
}

bool DBAccessor::Put(const std::string& fullKey, std::string_view value) {
    if (!m_state->m_database || !FitsKeyBuffer(fullKey)) return false;
    leveldb::WriteBatch batch;
    batch.Put(fullKey, leveldb::Slice(value.data(), value.size()));
    return Apply(batch);
}

bool DBAccessor::PutAll(const std::vector<std::pair<std::string, std::string_view>>& entries) {
    if (!m_state->m_database) return false;
    leveldb::WriteBatch batch;
    for (const auto& [fullKey, value] : entries) {
        if (!FitsKeyBuffer(fullKey)) return false;
        batch.Put(fullKey, leveldb::Slice(value.data(), value.size()));
    }
    return Apply(batch);
}

bool DBAccessor::Apply(leveldb::WriteBatch& batch) {
    if (!m_stage) return m_state->m_database->Write(leveldb::WriteOptions(), &batch).ok();
    // The batch's writes in order, each replacing what was staged for its key.
    struct Recorder final : leveldb::WriteBatch::Handler {
        explicit Recorder(Stage& stage) : m_stage(stage) {}
        void Put(const leveldb::Slice& key, const leveldb::Slice& value) override {
            m_stage.entries[key.ToString()] = value.ToString();
        }
        void Delete(const leveldb::Slice& key) override { m_stage.entries[key.ToString()] = std::nullopt; }
        Stage& m_stage;
    } recorder(*m_stage);
    return batch.Iterate(&recorder).ok();
}

DBAccessor DBAccessor::Staged() const {
    DBAccessor staged = *this;
    staged.m_stage = std::make_shared<Stage>();
    staged.m_stage->parent = m_stage;
    return staged;
}

bool DBAccessor::CommitStaged() {
    if (!m_stage) return true;
    Stage& stage = *m_stage;
    if (stage.parent) {
        for (auto& [key, value] : stage.entries) stage.parent->entries[key] = std::move(value);
        for (auto& action : stage.afterCommit) stage.parent->afterCommit.push_back(std::move(action));
    } else {
        if (!m_state->m_database) return false;
        // Each entry leaves the map as it enters the batch, so a large import is not held twice.
        leveldb::WriteBatch batch;
        for (auto it = stage.entries.begin(); it != stage.entries.end(); it = stage.entries.erase(it)) {
            if (it->second)
                batch.Put(it->first, *it->second);
            else
                batch.Delete(it->first);
        }
        if (!m_state->m_database->Write(leveldb::WriteOptions(), &batch).ok()) return false;
        for (const auto& action : stage.afterCommit) action();
    }
    stage.entries.clear();
    stage.afterCommit.clear();
    return true;
}

void DBAccessor::AfterCommit(std::function<void()> action) {
    if (m_stage)
        m_stage->afterCommit.push_back(std::move(action));
    else
        action();
}

bool DBAccessor::MakeExperimentKey(const std::string& key, std::string& fullKey) const {
    fullKey = m_state->m_currentExperiment + "::" + key;
    return FitsKeyBuffer(fullKey);
}

bool DBAccessor::Delete(const std::string& key) {
    std::string fullKey;
    if (!m_state->m_database || !MakeExperimentKey(key, fullKey)) return false;
    leveldb::WriteBatch batch;
    batch.Delete(fullKey);
    return Apply(batch);
}

bool DBAccessor::DeletePrefix(const std::string& keyPrefix) {
    std::string fullPrefix;
    if (!MakeExperimentKey(keyPrefix, fullPrefix)) return false;
    return DeleteFullPrefix(fullPrefix);
}

bool DBAccessor::DeleteFullPrefix(const std::string& fullPrefix) {
    if (!m_state->m_database) return false;
    leveldb::WriteBatch batch;
    AddPrefixDeletions(*m_state->m_database, fullPrefix, batch);
    // Keys staged under the prefix go too, in this stage and below it.
    for (const Stage* stage = m_stage.get(); stage; stage = stage->parent.get())
        for (auto it = stage->entries.lower_bound(fullPrefix); it != stage->entries.end() && it->first.starts_with(fullPrefix); ++it)
            batch.Delete(it->first);
    return Apply(batch);
}

const std::string& DBAccessor::GetCurrentExperiment() const { return m_state->m_currentExperiment; }

std::string DBAccessor::LoadCurrentExperiment() const { return GetString(k_currentExperimentKey, k_defaultExperiment); }

bool DBAccessor::SetCurrentExperiment(const std::string& name) {
    if (!HasDirectory(name)) return false;
    m_state->m_currentExperiment = name;
    PutString(k_currentExperimentKey, name);
    return true;
}

bool DBAccessor::AddDirectory(const std::string& name) {
    std::string key;
    return DirectoryKey(name, key) && PutString(key, name);
}

bool DBAccessor::HasDirectory(const std::string& name) const {
    std::string key, value;
    return DirectoryKey(name, key) && Get(key, value);
}

bool DBAccessor::DeleteDirectory(const std::string& name) {
    std::string key;
    if (!m_state->m_database || !DirectoryKey(name, key)) return false;
    leveldb::WriteBatch batch;
    batch.Delete(key);
    Apply(batch);
    return DeleteFullPrefix(name + "::");
}

std::vector<std::string> DBAccessor::GetDirectories() const {
    std::vector<std::pair<std::string, std::string>> entries;
    ReadAllWithPrefix(k_directoryPrefix, entries);
    std::vector<std::string> names;
    for (auto& entry : entries)
        if (!entry.second.empty()) names.push_back(std::move(entry.second));
    return names;
}

bool DBAccessor::CopyExperimentPrefix(const std::string& keyPrefix, const std::string& source, const std::string& target) {
    return CopyPrefix(source + "::" + keyPrefix, target + "::" + keyPrefix);
}

bool DBAccessor::CopyPrefix(const std::string& sourcePrefix, const std::string& targetPrefix) {
    if (!m_state->m_database) return false;
    // A copy onto itself is already done; clearing the target first would wipe the source.
    if (sourcePrefix == targetPrefix) return true;
    // The deletions and the copies form one batch over one walk, so that the copy is
    // all-or-nothing and overlapping prefixes copy what the source held before.
    leveldb::WriteBatch batch;
    AddPrefixDeletions(*m_state->m_database, targetPrefix, batch);
    if (!AddPrefixCopies(*m_state->m_database, sourcePrefix, targetPrefix, batch)) return false;
    return Apply(batch);
}

bool DBAccessor::CopyPrefixFromDatabase(const std::string& key, const std::string& name, const DBAccessor& other) {
    if (!m_state->m_database || !other.m_state->m_database) return false;
    const std::string prefix = name + "::" + key;
    if (other.m_state == m_state) return true;
    leveldb::WriteBatch batch;
    AddPrefixDeletions(*m_state->m_database, prefix, batch);
    if (!AddPrefixCopies(*other.m_state->m_database, prefix, prefix, batch)) return false;
    return Apply(batch);
}

std::string DBAccessor::GetString(const std::string& fullKey, const std::string& defaultValue) const {
    return ReadValue<std::string>(fullKey, defaultValue);
}

bool DBAccessor::PutString(const std::string& fullKey, const std::string& value) { return WriteValue(fullKey, value); }

std::vector<glm::vec4> DBAccessor::GetVec4List(const std::string& fullKey) const {
    return ReadValue<std::vector<glm::vec4>>(fullKey, {});
}

std::vector<glm::vec4> DBAccessor::GetVec4List(const std::string& fullKey, const std::vector<glm::vec4>& defaultList) const {
    return ReadValue<std::vector<glm::vec4>>(fullKey, defaultList);
}

std::vector<glm::vec2> DBAccessor::GetVec2List(const std::string& fullKey, const std::vector<glm::vec2>& defaultList) const {
    return ReadValue<std::vector<glm::vec2>>(fullKey, defaultList);
}

bool DBAccessor::PutVec4List(const std::string& fullKey, const std::vector<glm::vec4>& list) { return WriteValue(fullKey, list); }

bool DBAccessor::PutVec2List(const std::string& fullKey, const std::vector<glm::vec2>& list) { return WriteValue(fullKey, list); }

std::string DBAccessor::GetStringWithExperiment(const std::string& key, const std::string& defaultValue) const {
    std::string fullKey;
    if (!MakeExperimentKey(key, fullKey)) return defaultValue;
    return GetString(fullKey, defaultValue);
}

void DBAccessor::ReportDamagedValue(const std::string& fullKey, size_t size, const char* what) {
    Print(LogError, "Metadata value of \"%.200s\" (%zu bytes) %s; it was not read", fullKey.c_str(), size, what);
}

// ---- cursor -----------------------------------------------------------------------------

struct DBAccessor::Iterator::Impl {
    std::shared_ptr<leveldb::DB> m_database;
    std::unique_ptr<leveldb::Iterator> m_iterator;
    std::string m_prefix;
};

DBAccessor::Iterator::Iterator(DBAccessor accessor, const std::string& prefix) : m_impl(std::make_unique<Impl>()) {
    m_impl->m_database = accessor.m_state->m_database;
    m_impl->m_prefix = prefix;
    if (!m_impl->m_database) return;
    m_impl->m_iterator.reset(m_impl->m_database->NewIterator(leveldb::ReadOptions()));
    m_impl->m_iterator->Seek(prefix);
}

DBAccessor::Iterator::~Iterator() {
    // The LevelDB iterator must go before the database it walks.
    if (m_impl) m_impl->m_iterator.reset();
}

DBAccessor::Iterator::Iterator(Iterator&&) noexcept = default;
DBAccessor::Iterator& DBAccessor::Iterator::operator=(Iterator&&) noexcept = default;

bool DBAccessor::Iterator::Valid() const {
    return m_impl && m_impl->m_iterator && m_impl->m_iterator->Valid() &&
           StartsWith(m_impl->m_iterator->key(), m_impl->m_prefix);
}

std::string DBAccessor::Iterator::GetKey() const { return m_impl->m_iterator->key().ToString(); }

KZ::FileHandle DBAccessor::Iterator::GetValue() const {
    const leveldb::Slice value = m_impl->m_iterator->value();
    return KZ::FileHandle(std::make_shared<KZ::MemoryFileNoCopy>(value.data(), value.size()), {});
}

bool DBAccessor::Iterator::IsValueEmpty() const { return m_impl->m_iterator->value().empty(); }

void DBAccessor::Iterator::Next() { m_impl->m_iterator->Next(); }

}  // namespace ProjectIO

namespace ProjectIO {

std::vector<int> DBAccessor::GetIntList(const DBAccessor& accessor, const char* fullKey,
                                        const std::vector<int>& fallback) {
    return accessor.ReadValue<std::vector<int>>(fullKey, fallback);
}

bool DBAccessor::PutIntList(DBAccessor& accessor, const char* fullKey, const std::vector<int>& list) {
    return accessor.WriteValue(fullKey, list);
}

}  // namespace ProjectIO

namespace ProjectIO {

std::map<std::string, glm::mat4> DBAccessor::GetMatrices(const std::string& fullPrefix) const {
    std::map<std::string, glm::mat4> matrices;
    for (Iterator it(*this, fullPrefix); it.Valid(); it.Next()) {
        if (it.IsValueEmpty()) continue;
        std::string key = it.GetKey();
        glm::mat4 matrix(1.0f);
        if (!Decode(it.GetValue(), key, matrix)) matrix = glm::mat4(1.0f);
        matrices.emplace(std::move(key), matrix);
    }
    return matrices;
}

}  // namespace ProjectIO
