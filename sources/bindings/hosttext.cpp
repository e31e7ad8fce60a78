/*
 * Copies a text, dropping the second percent sign of each pair: "%%%d" gives "%%d".
 */
#include "bindings/hosttext.h"

std::string HostText(const char* text) {
    std::string result;
    if (!text) return result;
    for (const char* c = text; *c; ++c) {
        result += *c;
        if (c[0] == '%' && c[1] == '%') ++c;
    }
    return result;
}
