#pragma once
// JSON text from outside (files, libraries, replies) parsed with a bounded nesting depth:
// a document nested deeper is refused rather than recursed into, and the parser's own
// exceptions end as a refusal with its message, never leave the call.
#include <string>

#include <json/value.h>

namespace KZ {

// Nesting deeper than this is refused.
constexpr int k_jsonDepthLimit = 256;

struct JsonParseOptions {
    int depthLimit = k_jsonDepthLimit;
    bool allowComments = false;
    // Keeps comments with the values, so that writing the document back keeps them.
    bool collectComments = false;
    // Anything but blanks after the document is refused.
    bool failIfExtra = false;
};

// False, with `root` null and the reason in `error` (when given), for text that is not one
// JSON document within the limits.
bool ParseJsonText(const char* begin, const char* end, Json::Value& root, std::string* error = nullptr,
                   const JsonParseOptions& options = {});
inline bool ParseJsonText(const std::string& text, Json::Value& root, std::string* error = nullptr,
                          const JsonParseOptions& options = {}) {
    return ParseJsonText(text.data(), text.data() + text.size(), root, error, options);
}

}  // namespace KZ
