/*
 * Parses into a local value that replaces the caller's root only on success; syntax errors and
 * exceptions thrown by the parser both end as a message and a false result.
 */
#include "kzframework/jsontext.h"

#include <exception>
#include <memory>

#include <json/reader.h>

namespace KZ {

bool ParseJsonText(const char* begin, const char* end, Json::Value& root, std::string* error,
                   const JsonParseOptions& options) {
    root = Json::Value();
    std::string messages;
    bool parsed = false;
    // Null pointers and an empty range are refused before a reader is built.
    if (begin && end && begin < end) {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = options.collectComments;
        builder["allowComments"] = options.allowComments;
        builder["stackLimit"] = options.depthLimit;
        builder["failIfExtra"] = options.failIfExtra;
        try {
            const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            Json::Value value;
            parsed = reader->parse(begin, end, &value, &messages);
            // A refused parse may leave the value partly filled, so it must not reach the caller.
            if (parsed) root = std::move(value);
        } catch (const std::exception& failure) {  // nesting beyond the depth limit
            messages = failure.what();
            parsed = false;
        }
    } else {
        messages = "the text is empty";
    }
    // Assigned on success too, so a reused string does not keep an earlier failure's reason.
    if (error) *error = messages;
    return parsed;
}

}  // namespace KZ
