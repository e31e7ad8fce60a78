/*
 * Turns loosely typed JSON values into text and numbers, testing the type before the jsoncpp
 * conversions that could throw.
 */
#include "online/jsonfields.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// The order matters: a double without a fraction, such as 3.0, passes isInt64 and gives "3", and
// isUInt64 is left with values above the signed range.
std::string JsonText(const Json::Value& value) {
    if (value.isString()) return value.asString();
    if (value.isInt64()) return std::to_string(value.asInt64());
    if (value.isUInt64()) return std::to_string(value.asUInt64());
    if (value.isDouble()) {
        const double number = value.asDouble();
        if (!std::isfinite(number)) return {};
        char text[64];
        // 17 significant digits bring back the same double when read again; 0.1 becomes
        // 0.10000000000000001.
        std::snprintf(text, sizeof text, "%.17g", number);
        return text;
    }
    return {};
}

const Json::Value& JsonMember(const Json::Value& value, const char* key) {
    // One shared null, so the reference stays valid after the return; a found member lives as long
    // as `value` does.
    static const Json::Value s_null;
    if (!value.isObject()) return s_null;
    const Json::Value* member = value.find(key, key + std::char_traits<char>::length(key));
    return member ? *member : s_null;
}

std::string JsonMemberText(const Json::Value& value, const char* key) { return JsonText(JsonMember(value, key)); }

bool JsonInteger(const Json::Value& value, int64_t& out) {
    if (value.isInt64()) {
        out = value.asInt64();
        return true;
    }
    if (value.isString()) {
        const std::string text = value.asString();
        if (text.empty()) return false;
        // strtoll reports overflow through errno and does not reset it. Text such as "12a" stops
        // before the end and is refused.
        errno = 0;
        char* end = nullptr;
        const long long number = std::strtoll(text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0') return false;
        out = number;
        return true;
    }
    return false;
}

bool JsonNumber(const Json::Value& value, double& out) {
    double number = 0;
    if (value.isNumeric() && !value.isBool()) {
        number = value.asDouble();
    } else if (value.isString()) {
        const std::string text = value.asString();
        if (text.empty()) return false;
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        if (*end != '\0') return false;
    } else {
        return false;
    }
    // Text such as "1e999" overflows to infinity and is refused here.
    if (!std::isfinite(number)) return false;
    out = number;
    return true;
}
