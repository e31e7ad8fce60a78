#pragma once

namespace KZ {
// The engine's version, "major.minor.patch".
const char* VersionString();
}  // namespace KZ
