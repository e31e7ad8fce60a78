/*
 * Loads and stores one track's bytes under a key made for the current experiment; with a closed
 * database or no such key, loading returns false and storing does nothing.
 */
#include "keyframes/trackstore.h"

namespace KeyFrames {

bool LoadTrackBytes(const ProjectIO::DBAccessor& database, const char* key, std::string& bytes) {
    std::string fullKey;
    if (!database.IsOpen() || !database.MakeExperimentKey(key, fullKey)) return false;
    return database.Get(fullKey, bytes);
}

void StoreTrackBytes(ProjectIO::DBAccessor& database, const char* key, const std::string& bytes) {
    std::string fullKey;
    if (!database.IsOpen() || !database.MakeExperimentKey(key, fullKey)) return;
    database.Put(fullKey, bytes);
}

}  // namespace KeyFrames
