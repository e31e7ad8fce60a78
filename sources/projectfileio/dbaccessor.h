#pragma once
// The only door to a project's metadata database: a value handle whose copies share one
// open LevelDB database, the current experiment and the database folder.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzserialisation.h"

namespace leveldb {
class WriteBatch;
}

namespace ProjectIO {

// How a database folder is opened.
struct DBOpenOptions {
    bool createIfMissing = false;
    bool errorIfExists = false;
    // False for a throwaway copy: its files are never synced to the disk, since nothing is
    // lost when a crash takes them (a sync costs tens of milliseconds on some disks).
    bool durable = true;
};

class DBAccessor {
public:
    // Experiment and directory keys are formatted into buffers of this size; longer keys
    // are refused rather than cut, since a cut key would alias another record.
    static constexpr size_t k_keyBufferSize = 1024;
    static constexpr const char* k_defaultExperiment = "default";
    static constexpr const char* k_currentExperimentKey = "currentExp";
    static constexpr const char* k_directoryPrefix = "::dirs::";

    DBAccessor();

    // ---- database --------------------------------------------------------------------
    // Opens the LevelDB database in the folder given by SetPath; `error` gets LevelDB's
    // status text on failure. An open database is closed first.
    bool Open(const DBOpenOptions& options, std::string* error = nullptr);
    bool IsOpen() const;
    // Whether a database folder is held open by this process or any other. Safe to ask
    // while this process has it open: the test never releases the database's own lock.
    static bool IsDatabaseInUse(const std::wstring& path);
    void Close();
    // Moves what the database holds only in its log into its tables and waits for that:
    // closed then, its folder holds each value once and the next opening replays no log
    // (a close during LevelDB's own flush leaves the log and a table it never lists).
    void FlushToTables();
    const std::wstring& GetPath() const;
    void SetPath(const std::wstring& path);

    // ---- raw access ------------------------------------------------------------------
    bool Get(const std::string& fullKey, std::string& value) const;
    bool Put(const std::string& fullKey, std::string_view value);
    // Every (full key, bytes) pair in one atomic write: all of them or, when a key does not
    // fit or the write fails, none.
    bool PutAll(const std::vector<std::pair<std::string, std::string_view>>& entries);

    // ---- experiment keys ---------------------------------------------------------------
    // The current experiment's name, "::" and the key; false (logged) when it would not
    // fit the key buffer.
    bool MakeExperimentKey(const std::string& key, std::string& fullKey) const;
    bool Delete(const std::string& key);
    bool DeletePrefix(const std::string& keyPrefix);
    bool DeleteFullPrefix(const std::string& fullPrefix);

    // ---- experiments -----------------------------------------------------------------
    const std::string& GetCurrentExperiment() const;
    std::string LoadCurrentExperiment() const;
    bool SetCurrentExperiment(const std::string& name);
    bool AddDirectory(const std::string& name);
    bool HasDirectory(const std::string& name) const;
    bool DeleteDirectory(const std::string& name);
    std::vector<std::string> GetDirectories() const;

    // ---- copies ----------------------------------------------------------------------
    bool CopyExperimentPrefix(const std::string& keyPrefix, const std::string& source, const std::string& target);
    bool CopyPrefix(const std::string& sourcePrefix, const std::string& targetPrefix);
    bool CopyPrefixFromDatabase(const std::string& key, const std::string& name, const DBAccessor& other);

    // ---- staged writes ----------------------------------------------------------------
    // A copy whose writes (and those of the copies made from it) wait in memory until
    // CommitStaged stores them in one atomic write: a crash or an uncommitted copy leaves the
    // database as it was. Get sees the staged values; cursors and prefix copies see only the
    // database. A copy staged from a staged one commits into it.
    DBAccessor Staged() const;
    bool IsStaged() const { return m_stage != nullptr; }
    // False (nothing written) when the database refuses the write.
    bool CommitStaged();
    // Runs `action` once the staged writes are stored (at once when nothing is staged), for
    // work outside the database that must not happen unless they are.
    void AfterCommit(std::function<void()> action);

    // ---- typed values ------------------------------------------------------------------
    std::string GetString(const std::string& fullKey, const std::string& defaultValue = {}) const;
    bool PutString(const std::string& fullKey, const std::string& value);
    std::vector<glm::vec4> GetVec4List(const std::string& fullKey) const;
    // Stop lists and other float records: an int32 count, then the floats of each record.
    // A damaged list (negative count, fewer bytes than it says) gives the default.
    std::vector<glm::vec4> GetVec4List(const std::string& fullKey, const std::vector<glm::vec4>& defaultList) const;
    std::vector<glm::vec2> GetVec2List(const std::string& fullKey, const std::vector<glm::vec2>& defaultList) const;
    bool PutVec4List(const std::string& fullKey, const std::vector<glm::vec4>& list);
    bool PutVec2List(const std::string& fullKey, const std::vector<glm::vec2>& list);
    // Lists of int32 (colour lists): the count, then the values. A damaged list (logged)
    // and an absent key give the fallback.
    static std::vector<int> GetIntList(const DBAccessor& accessor, const char* fullKey, const std::vector<int>& fallback);
    static bool PutIntList(DBAccessor& accessor, const char* fullKey, const std::vector<int>& list);
    // GetString of the key under the current experiment.
    std::string GetStringWithExperiment(const std::string& key, const std::string& defaultValue = {}) const;

    // The value decoded as T, or the default when the key is absent or the value cannot
    // be decoded whole (damaged values are logged and never half-decoded).
    template <typename T>
    T ReadValue(const std::string& fullKey, const T& defaultValue) const;
    template <typename T>
    T ReadExperimentValue(const std::string& key, const T& defaultValue) const;
    template <typename T>
    bool WriteValue(const std::string& fullKey, const T& value);
    template <typename T>
    bool WriteExperimentValue(const std::string& key, const T& value);
    // The bytes WriteValue stores for a value (for PutAll).
    template <typename T>
    static bool Serialise(const T& value, std::string& bytes);
    // Every non-empty value under the prefix that decodes whole, in key order; the list
    // is cleared first. Values that do not decode are logged and skipped.
    template <typename T>
    bool ReadAllWithPrefix(const std::string& fullPrefix, std::vector<std::pair<std::string, T>>& values) const;
    // Every non-empty value under the prefix as a 4x4 float matrix, by full key; a value that
    // does not decode is logged and gives the identity.
    std::map<std::string, glm::mat4> GetMatrices(const std::string& fullPrefix) const;

    // Values stored as their own bytes, without any length or tag.
    template <typename T>
    T ReadRaw(const std::string& fullKey, const T& defaultValue) const;
    template <typename T>
    bool WriteRaw(const std::string& fullKey, const T& value);

    // Forward cursor over the keys that begin with a prefix. It keeps the database object
    // alive while it exists; the prefix is copied.
    class Iterator {
    public:
        Iterator(DBAccessor accessor, const std::string& prefix);
        ~Iterator();
        Iterator(Iterator&&) noexcept;
        Iterator& operator=(Iterator&&) noexcept;
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;

        bool Valid() const;
        std::string GetKey() const;
        // A handle over the value's bytes in place; valid until the cursor moves.
        KZ::FileHandle GetValue() const;
        bool IsValueEmpty() const;
        void Next();

    private:
        struct Impl;
        std::unique_ptr<Impl> m_impl;
    };

private:
    struct State;
    struct Stage;

    // Writes the batch to the database, or adds it to the staged writes.
    bool Apply(leveldb::WriteBatch& batch);

    // Logs a value that could not be decoded as its shape.
    static void ReportDamagedValue(const std::string& fullKey, size_t size, const char* what);
    template <typename T>
    static bool Decode(const KZ::FileHandle& file, const std::string& fullKey, T& value);

    std::shared_ptr<State> m_state;
    std::shared_ptr<Stage> m_stage;  // null: writes go straight to the database
};

// ---- template members -------------------------------------------------------------------

template <typename T>
bool DBAccessor::Decode(const KZ::FileHandle& file, const std::string& fullKey, T& value) {
    using KZ::Read;  // record types of other namespaces are found by argument lookup
    T decoded{};
    if (!Read(file, decoded)) {
        ReportDamagedValue(fullKey, static_cast<size_t>(file.GetSize()), "is shorter than its shape or states counts it cannot hold");
        return false;
    }
    value = std::move(decoded);
    return true;
}

template <typename T>
T DBAccessor::ReadValue(const std::string& fullKey, const T& defaultValue) const {
    std::string bytes;
    if (!Get(fullKey, bytes)) return defaultValue;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    T value = defaultValue;
    Decode(file, fullKey, value);
    return value;
}

template <typename T>
T DBAccessor::ReadExperimentValue(const std::string& key, const T& defaultValue) const {
    std::string fullKey;
    if (!MakeExperimentKey(key, fullKey)) return defaultValue;
    return ReadValue(fullKey, defaultValue);
}

template <typename T>
bool DBAccessor::WriteValue(const std::string& fullKey, const T& value) {
    using KZ::Write;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    if (!Write(file, value)) return false;
    return Put(fullKey, std::string_view(static_cast<const char*>(file.GetPointerConst()), file.GetSize()));
}

template <typename T>
bool DBAccessor::Serialise(const T& value, std::string& bytes) {
    using KZ::Write;
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), {});
    if (!Write(file, value)) return false;
    bytes.assign(static_cast<const char*>(file.GetPointerConst()), file.GetSize());
    return true;
}

template <typename T>
bool DBAccessor::WriteExperimentValue(const std::string& key, const T& value) {
    std::string fullKey;
    if (!MakeExperimentKey(key, fullKey)) return false;
    return WriteValue(fullKey, value);
}

template <typename T>
bool DBAccessor::ReadAllWithPrefix(const std::string& fullPrefix, std::vector<std::pair<std::string, T>>& values) const {
    values.clear();
    for (Iterator it(*this, fullPrefix); it.Valid(); it.Next()) {
        if (it.IsValueEmpty()) continue;
        std::string key = it.GetKey();
        T value{};
        if (Decode(it.GetValue(), key, value)) values.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

template <typename T>
T DBAccessor::ReadRaw(const std::string& fullKey, const T& defaultValue) const {
    static_assert(std::is_trivially_copyable_v<T>);
    std::string bytes;
    if (!Get(fullKey, bytes)) return defaultValue;
    if (bytes.size() < sizeof(T)) {
        ReportDamagedValue(fullKey, bytes.size(), "is shorter than its raw value");
        return defaultValue;
    }
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

template <typename T>
bool DBAccessor::WriteRaw(const std::string& fullKey, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Put(fullKey, std::string_view(reinterpret_cast<const char*>(&value), sizeof(T)));
}

}  // namespace ProjectIO
