/*
 * Stores a proofreading session as a flat sequence of fields and decides whether a loaded one can
 * be walked again. The database helpers pass whole sessions to the accessor, and Write and Read
 * define the byte order, which must stay identical in both. IsResumable is the check that protects
 * later indexing into the region list.
 */
#include "pointannotations/countingpointmanager/proofsession.h"

#include "kzframework/kzfilesystem/kzserialisation.h"

bool Write(const KZ::FileHandle& file, const ProofSession& s) {
    using KZ::Write;
    // The chain stops at the first failed field, so false can leave a partly written record
    // behind.
    return Write(file, s.regionsProofed) && Write(file, s.regionCount) && Write(file, s.additions) &&
           Write(file, s.deletions) && Write(file, s.currentRegion) && Write(file, s.stride) &&
           Write(file, s.originalCount) && Write(file, s.finalCount) && Write(file, s.predictedTotal) &&
           Write(file, s.totalTime) && Write(file, s.percentProofed) && Write(file, s.sampleMean) &&
           Write(file, s.standardDeviation) && Write(file, s.samplingError) && Write(file, s.regionSize) &&
           Write(file, s.boundsMin) && Write(file, s.boundsMax) && Write(file, s.visited) && Write(file, s.regions) &&
           Write(file, s.regionTimes) && Write(file, s.regionCounts);
}

// Fields read before a failure have already replaced those in s, so after false its contents are a
// mixture and should not be used.
bool Read(const KZ::FileHandle& file, ProofSession& s) {
    using KZ::Read;
    return Read(file, s.regionsProofed) && Read(file, s.regionCount) && Read(file, s.additions) &&
           Read(file, s.deletions) && Read(file, s.currentRegion) && Read(file, s.stride) &&
           Read(file, s.originalCount) && Read(file, s.finalCount) && Read(file, s.predictedTotal) &&
           Read(file, s.totalTime) && Read(file, s.percentProofed) && Read(file, s.sampleMean) &&
           Read(file, s.standardDeviation) && Read(file, s.samplingError) && Read(file, s.regionSize) &&
           Read(file, s.boundsMin) && Read(file, s.boundsMax) && Read(file, s.visited) && Read(file, s.regions) &&
           Read(file, s.regionTimes) && Read(file, s.regionCounts);
}

ProofSession ReadProofSessionFromDB(const ProjectIO::DBAccessor& db, const std::string& fullKey,
                                    const ProofSession& fallback) {
    // An empty key counts as an absent value and the database is not asked.
    if (fullKey.empty()) return fallback;
    return db.ReadValue(fullKey, fallback);
}

bool WriteProofSessionToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProofSession& session) {
    return !fullKey.empty() && db.WriteValue(fullKey, session);
}

bool IsResumable(const ProofSession& s) {
    // A default session has no regions and stride 0, so one that was never stored is refused here.
    if (s.regions.empty() || s.stride <= 0) return false;
    const int32_t regions = static_cast<int32_t>(s.regions.size());
    if (s.currentRegion < 0 || s.currentRegion >= regions) return false;
    // An empty visited list passes. With 8 regions, the indices 0 to 7 are accepted.
    for (int32_t v : s.visited)
        if (v < 0 || v >= regions) return false;
    return true;
}
