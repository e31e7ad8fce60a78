#pragma once
// A finished (or resumable) proofreading session as the project stores it under
// "proofSession": plain numbers, the grid and the per-region times and counts.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/dbaccessor.h"

struct ProofSession {
    int32_t regionsProofed = 0;
    int32_t regionCount = 0;
    int32_t additions = 0;
    int32_t deletions = 0;
    int32_t currentRegion = 0;
    int32_t stride = 0;
    int32_t originalCount = 0;
    int32_t finalCount = 0;
    float predictedTotal = 0.0f;
    float totalTime = 0.0f;
    float percentProofed = 0.0f;
    float sampleMean = 0.0f;
    float standardDeviation = 0.0f;
    float samplingError = 0.0f;
    glm::vec3 regionSize{0.0f};
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    std::vector<int32_t> visited;
    std::vector<glm::vec3> regions;
    std::map<int32_t, float> regionTimes;
    std::map<int32_t, int32_t> regionCounts;
};

// The stored form, field by field with no header or padding. Reading stops at the first field
// that the bytes cannot hold; counts are checked against the bytes left before anything is
// allocated.
bool Write(const KZ::FileHandle& file, const ProofSession& session);
bool Read(const KZ::FileHandle& file, ProofSession& session);

// The fallback when the key is absent or its value is damaged (logged).
ProofSession ReadProofSessionFromDB(const ProjectIO::DBAccessor& db, const std::string& fullKey,
                                    const ProofSession& fallback);
bool WriteProofSessionToDB(ProjectIO::DBAccessor& db, const std::string& fullKey, const ProofSession& session);

// Whether a session can be resumed: regions to walk, a current region among them, a positive
// stride and visited regions that exist.
bool IsResumable(const ProofSession& session);
