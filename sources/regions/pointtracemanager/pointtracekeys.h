#pragma once
// The database prefix of the tracks, shared by the manager and its edits.
namespace PointTraceKeys {
inline constexpr const char* k_tracePrefix = "tracking::";
}  // namespace PointTraceKeys
