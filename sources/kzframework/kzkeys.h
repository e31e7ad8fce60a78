#pragma once
// The scrambler keys the engine writes with. They are settings with fixed defaults (the
// files written so far were scrambled with them), never literals at the call sites, and
// are never logged.
#include <string>

namespace KZ {
namespace Keys {

enum class Id { Log, Metrics, Archive };

// The key in force: a value set here, else the environment variable
// (QVISTOR_LOG_KEY, QVISTOR_METRICS_KEY, QVISTOR_ARCHIVE_KEY), else the default.
std::string Get(Id id);
void Set(Id id, const std::string& value);
// Back to the environment or default value.
void Reset(Id id);

}  // namespace Keys
}  // namespace KZ
