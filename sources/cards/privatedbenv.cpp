/*
 * Wraps LevelDB's default environment so that what is created through it is closed to other users.
 * Each override lets the wrapped environment do the work first and then narrows the permissions of
 * the path it was given. The caller receives LevelDB's own status unchanged.
 */
#include "cards/privatedbenv.h"

#include <sys/stat.h>

#include <leveldb/env.h>

namespace Cards {

namespace {

class PrivateEnv final : public leveldb::EnvWrapper {
public:
    // Calls that are not overridden, such as reading or deleting, go straight to the default
    // environment.
    PrivateEnv() : EnvWrapper(leveldb::Env::Default()) {}

    leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** result) override {
        return Private(target()->NewWritableFile(name, result), name, 0600);
    }
    leveldb::Status NewAppendableFile(const std::string& name, leveldb::WritableFile** result) override {
        return Private(target()->NewAppendableFile(name, result), name, 0600);
    }
    leveldb::Status NewLogger(const std::string& name, leveldb::Logger** result) override {
        return Private(target()->NewLogger(name, result), name, 0600);
    }
    leveldb::Status LockFile(const std::string& name, leveldb::FileLock** lock) override {
        return Private(target()->LockFile(name, lock), name, 0600);
    }
    leveldb::Status CreateDir(const std::string& name) override {
        const leveldb::Status status = target()->CreateDir(name);
        // An existing folder answers an error here, and is made private all the same.
        ::chmod(name.c_str(), 0700);
        return status;
    }

private:
    // The creating call is evaluated as the argument, so the file already exists when its mode is
    // set.
    static leveldb::Status Private(const leveldb::Status& status, const std::string& name, mode_t mode) {
        if (status.ok()) ::chmod(name.c_str(), mode);
        return status;
    }
};

}  // namespace

leveldb::Env* PrivateDatabaseEnv() {
    static leveldb::Env* const s_env = new PrivateEnv();
    return s_env;
}

}  // namespace Cards
