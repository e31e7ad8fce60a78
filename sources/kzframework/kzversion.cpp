/*
 * Returns the version text fixed at compile time by a macro.
 */
#include "kzframework/kzversion.h"

namespace KZ {
const char* VersionString() { return QVISTOR_VERSION; }
}  // namespace KZ
