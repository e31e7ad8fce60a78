#pragma once
// The pure rules of the avatars: cache file names from announced URLs, which URLs may be
// fetched, the expression (morph-target indices and weights) of an emotion, blinking.
#include <cstdint>
#include <string>

#include <glm/vec4.hpp>

namespace Avatar {

enum Emotion : int32_t { Neutral = 0, Happy = 1, Sad = 2, Angry = 3, Party = 4, Inactive = 5 };

// URLs longer than this are not fetched; names made from them stay well below file-name limits.
constexpr size_t k_maxURLBytes = 2048;
constexpr size_t k_maxCacheNameBytes = 200;

// The URL's last path element (after its last '/' or '\'), cut after its last '.', followed
// by the version in decimal and ".glb": ".../abc.glb" version 3 gives "abc.3.glb".
std::string CacheFileName(const std::string& url, uint8_t version);
// A name that may be used inside the "avatars" folder: one path element, no separators, no
// control characters, not "." or "..", not too long.
bool IsSafeCacheName(const std::string& name);
// Only http and https addresses of sensible length are fetched.
bool IsFetchableURL(const std::string& url);

// The morph-target indices and their weights for an emotion, and whether its eyes blink.
struct Expression {
    int indices[4] = {0, 2, 0, 0};
    float weights[4] = {2.0f, 0.0f, 0.0f, 0.0f};
    bool blinks = true;
};
Expression ExpressionOf(int emotion);

// The weight of the blink target for a timer of `t` seconds until the next blink: the eyes
// close over the last 0.4 seconds, fully at 0.2.
float BlinkWeight(float t);
// 5 to 15 seconds from a rand() draw.
float BlinkInterval(int r);

// The four shader weights: the mouth target takes |mouthOpen x its weight|, mouthOpen being
// clamp(2 x level, 0, 1); a primitive without morph targets gets none.
glm::vec4 ShaderWeights(const Expression& expression, float voiceLevel, bool hasTargets);

}  // namespace Avatar
