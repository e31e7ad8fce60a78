/*
 * Installs a global locale that is classic except for its ctype facets.
 */
#include "application/core/boostinit.h"

#include <locale>
#include <stdexcept>

#include "kzframework/kzassert.h"

void BoostInit() {
    try {
        // A locale name the system lacks throws before global() runs, so the previous locale stays
        // in force.
        std::locale::global(std::locale(std::locale::classic(), std::locale(""), std::locale::ctype));
    } catch (const std::runtime_error&) {
        Print(LogWarning, "The user's locale can not be used; the classic locale stays");
    }
}
