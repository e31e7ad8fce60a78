#pragma once
// A LevelDB environment whose folders and files are their owner's alone (0700 and 0600),
// whatever the process's umask: the card database holds the user's own views and pictures.
namespace leveldb {
class Env;
}

namespace Cards {

// Process-wide and never destroyed, like the default environment it wraps.
leveldb::Env* PrivateDatabaseEnv();

}  // namespace Cards
