#pragma once
// Database keys the point files, the manager and proofreading share.
namespace CountingPointKeys {
inline constexpr const char* k_pointsPrefix = "countingPoints::";
inline constexpr const char* k_uniqueIDKey = "countUniqueID";
inline constexpr const char* k_proofSessionKey = "proofSession";
inline constexpr const char* k_lastTempPointsKey = "lastTempPoints";
}  // namespace CountingPointKeys
