#pragma once
// Decodes a response body by its Content-Encoding (identity, gzip, deflate) as it arrives,
// so that a compressed body that ends early is an error rather than a shorter body, and the
// decoded size is checked before it is stored.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BodyDecoder {
public:
    // Receives decoded bytes; false stops decoding (Feed then fails).
    using Sink = std::function<bool(const void* data, size_t size)>;

    // Null for an encoding it cannot decode (the name is in `error`).
    static std::unique_ptr<BodyDecoder> Create(const std::string& contentEncoding, std::string& error);
    // The encodings to offer in "Accept-Encoding".
    static const char* AcceptedEncodings() { return "gzip, deflate"; }

    virtual ~BodyDecoder() = default;
    // False when the data does not decode or the sink refused it; `error` says which.
    virtual bool Feed(const void* data, size_t size, const Sink& sink, std::string& error) = 0;
    // True when the body was complete (a compressed stream reached its end).
    virtual bool Complete() const = 0;
};
