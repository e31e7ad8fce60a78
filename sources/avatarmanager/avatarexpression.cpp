/*
 * Turns an announced avatar URL into a cache file name, decides whether URL and name are
 * acceptable, and maps an emotion to morph targets and weights. The functions keep no state, so
 * they can be called from worker and main thread alike. A name from CacheFileName still has to
 * pass IsSafeCacheName before it is used as a path.
 */
#include "avatarmanager/avatarexpression.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Avatar {

std::string CacheFileName(const std::string& url, uint8_t version) {
    const size_t slash = url.find_last_of("/\\");
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // The dot itself stays. A name without one is kept whole, so "abc" with version 3 gives
    // "abc3.glb", and a URL ending in a slash gives just "3.glb".
    if (dot != std::string::npos) name.resize(dot + 1);
    return name + std::to_string(unsigned(version)) + ".glb";
}

bool IsSafeCacheName(const std::string& name) {
    if (name.empty() || name.size() > k_maxCacheNameBytes || name == "." || name == "..") return false;
    // Read as unsigned, so bytes of UTF-8 letters pass instead of turning negative and counting as
    // control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

bool IsFetchableURL(const std::string& url) {
    if (url.size() > k_maxURLBytes) return false;
    auto startsWith = [&url](const char* scheme) {
        const size_t n = std::char_traits<char>::length(scheme);
        // At least one character has to follow the scheme.
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

Expression ExpressionOf(int emotion) {
    Expression e;
    switch (emotion) {
        case Happy:
        case Party:
            e = {{0, 2, 1, 0}, {2.0f, 0.0f, 0.45f, 0.0f}, true};
            break;
        case Sad:
            e = {{0, 2, 30, 40}, {2.0f, 0.0f, 0.5f, 0.5f}, true};
            break;
        case Angry:
            // Entry 1 holds target 30 here, so blinking must stay off: Draw would overwrite its
            // weight.
            e = {{0, 30, 41, 42}, {2.0f, 0.75f, 0.5f, 0.5f}, false};
            break;
        case Inactive:
            e = {{0, 2, 0, 0}, {2.0f, 1.0f, 0.0f, 0.0f}, false};
            break;
        // Neutral and unknown values keep the defaults of Expression.
        default:
            break;
    }
    return e;
}

// A triangle around t = 0.2: both 0.1 and 0.3 give 0.5, and anything from 0.4 up gives 0.
float BlinkWeight(float t) { return 1.0f - std::min(std::fabs(1.0f - 5.0f * t), 1.0f); }

float BlinkInterval(int r) { return 5.0f + float(r) * 3.0518509e-4f; }

glm::vec4 ShaderWeights(const Expression& expression, float voiceLevel, bool hasTargets) {
    if (!hasTargets) return glm::vec4(0.0f);
    const float mouth = std::isfinite(voiceLevel) ? std::clamp(2.0f * voiceLevel, 0.0f, 1.0f) : 0.0f;
    return glm::vec4(std::fabs(mouth * expression.weights[0]), expression.weights[1], expression.weights[2],
                     expression.weights[3]);
}

}  // namespace Avatar
