/*
 * Reads and replaces index files so that partly written text only ever sits under a temporary
 * name. Replace writes and checks that file, moves the old index to a backup and renames the new
 * one in. RestoreInterruptedSave repairs what is left when this stops between the renames, so it
 * belongs before ReadAll. KeepAside moves an index that could not be used out of the way. Each of
 * these takes the folder lock for its own duration.
 */
#include "datalibraries/indexfile.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <json/json.h>

#include "kzframework/jsontext.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace IndexFile {

namespace {

// 256 << 20 is 268,435,456 bytes (256 MiB). It bounds the buffer that ReadAll allocates.
constexpr uintmax_t k_maxIndexBytes = 256ull << 20;

// A view and a command save and read the same index at once: each save, restore and read
// holds its folder's lock (saves alone, reads together), so that none meets another's
// temporary file or the moment between a save's two renames. A lock not had within a few
// seconds (a process stuck holding it) is gone without: the steps are checked all the same.
class FolderLock {
public:
    // flock belongs to the open descriptor, so two of these locks conflict even within one
    // process. A function here that holds the exclusive lock must not call another that locks the
    // same folder: the inner one would wait out the five seconds and then go on unlocked.
    FolderLock(const std::filesystem::path& folder, bool exclusive) {
        // A bare file name has an empty parent path, which means the working directory. If the
        // folder can't be opened, no lock is held and the caller carries on.
        m_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // LOCK_NB makes flock return at once, so the loop can watch the deadline. A held lock or
        // an interrupting signal is retried every 2 ms; any other error ends the wait immediately.
        while (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                Print(LogWarning, "The index folder %s stays locked by another process; going on without its lock",
                      folder.string().c_str());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~FolderLock() {
        // Closing the descriptor also releases the lock.
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

std::filesystem::path WithSuffix(const std::filesystem::path& path, const std::string& suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

}  // namespace

bool ReadAll(const std::filesystem::path& path, std::string& text, std::string& reason) {
    const FolderLock lock(path.parent_path(), false);
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        reason = error.message();
        return false;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > k_maxIndexBytes) {
        reason = "the file is larger than any index";
        return false;
    }
    KZ::FileHandle in;
    const KZ::Status opened = KZ::OpenDiskFile(path, KZ::IFile::FILE_READ, in);
    if (!opened.IsOk()) {
        reason = opened.GetMessage();
        return false;
    }
    text.assign(size_t(size), '\0');
    // An empty file skips the read and succeeds with empty text; it is left to the parser to judge
    // that.
    if (size && !in.Read(text.data(), size)) {
        reason = "it could not be read";
        return false;
    }
    return true;
}

bool Replace(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = WithSuffix(path, ".tmp");
    const std::filesystem::path backup = WithSuffix(path, ".bak");
    std::error_code error;
    // The folder must exist before FolderLock can open it. A failure here is not reported at once,
    // but the write below then fails.
    std::filesystem::create_directories(path.parent_path(), error);
    const FolderLock lock(path.parent_path(), true);
    bool written = false;
    {
        KZ::FileHandle out = KZ::OpenDiskFile(temporary, KZ::IFile::FILE_WRITE);
        written = out.Valid() && out.Write(text.data(), text.size());
        if (written) out.Flush();
        written = written && !out.HasFailed();
    }
    // Comparing the size on disk with the text catches a short write that raised no error. Up to
    // this point the old index has not been touched.
    if (!written || std::filesystem::file_size(temporary, error) != text.size() || error) {
        std::filesystem::remove(temporary, error);
        Print(LogError, "The index %s could not be saved: %s cannot be written", path.string().c_str(),
              temporary.string().c_str());
        return false;
    }
    // Done before the rename, so that the index has its permissions from the moment it appears.
    KZ::FileSystem::GrantAllUsersFilePermission(temporary);
    const bool hadIndex = std::filesystem::exists(path, error);
    if (hadIndex) {
        // Between this rename and the next no file exists under the index's name; a stop here is
        // what RestoreInterruptedSave repairs.
        std::filesystem::rename(path, backup, error);
        if (error) {
            Print(LogError, "The index %s could not be saved: it cannot be moved to %s (%s)", path.string().c_str(),
                  backup.string().c_str(), error.message().c_str());
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        Print(LogError, "The index %s could not be saved: %s cannot take its place (%s)", path.string().c_str(),
              temporary.string().c_str(), error.message().c_str());
        std::error_code ignored;
        // Uses its own error code, and the old index goes back before the temporary file is
        // removed.
        if (hadIndex) std::filesystem::rename(backup, path, ignored);
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    // The new index is already in place, so a backup that can't be removed is only worth a warning
    // and the save still counts as done.
    if (hadIndex && !std::filesystem::remove(backup, error))
        Print(LogWarning, "The backup %s could not be removed", backup.string().c_str());
    return true;
}

bool RestoreInterruptedSave(const std::filesystem::path& path) {
    // Exclusive, and taken before the existence check: otherwise another process's save, caught
    // between its two renames, would look like an interrupted one.
    const FolderLock lock(path.parent_path(), true);
    std::error_code error;
    if (std::filesystem::exists(path, error)) return true;
    const std::filesystem::path backup = WithSuffix(path, ".bak");
    if (!std::filesystem::is_regular_file(backup, error)) return false;
    std::filesystem::rename(backup, path, error);
    if (error) return false;
    Print(LogWarning, "The index %s was restored from its backup after an interrupted save", path.string().c_str());
    return true;
}

bool KeepAside(const std::filesystem::path& path, std::filesystem::path* keptAs) {
    const FolderLock lock(path.parent_path(), true);
    std::error_code error;
    for (int n = 1; n < 1000; ++n) {
        // The first name has no number: ".damaged", then ".damaged2", up to ".damaged999". Taken
        // names are skipped because a rename would overwrite the earlier copy.
        const std::filesystem::path target = WithSuffix(path, n == 1 ? ".damaged" : ".damaged" + std::to_string(n));
        if (std::filesystem::exists(target, error)) continue;
        std::filesystem::rename(path, target, error);
        if (error) return false;
        if (keptAs) *keptAs = target;
        return true;
    }
    return false;
}

bool ParseJson(const std::string& text, Json::Value& root, std::string& reason) {
    KZ::JsonParseOptions options;
    options.allowComments = true;
    return KZ::ParseJsonText(text, root, &reason, options);
}

}  // namespace IndexFile
