// Web answers as a server could send them: header lines up to the first empty line, then a
// body read as JSON (members walked the way the readers do), as a compressed body and as a
// BossDB cut-out.
#include <cstdint>
#include <string>

#include "voxels/bossdbreader.h"
#include "fuzzsupport.h"
#include "online/bodydecoder.h"
#include "online/jsonfields.h"
#include "online/urlrequest.h"

namespace {

void Walk(const Json::Value& value, int depth) {
    if (depth > 64) return;
    JsonText(value);
    int64_t integer = 0;
    double number = 0;
    JsonInteger(value, integer);
    JsonNumber(value, number);
    for (const char* key : {"version", "fileName", "code", "message", "x_start", "datatype", "channels"})
        JsonMemberText(value, key);
    if (value.isArray() || value.isObject())
        for (const auto& item : value) Walk(item, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto response = std::make_shared<URLResponse>();
    size_t begin = 0;
    bool typed = false;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (line.empty() || line == "\r") break;
        std::string name, value;
        if (ParseHeaderLine(line, name, value)) {
            response->AddHeader(name.c_str(), value.c_str());
            typed = typed || response->GetHeader("content-type") != nullptr;
        }
        RedactHeaderLine(line);
        RedactURL(line);
    }
    if (!typed) response->AddHeader("Content-Type", "application/json");
    const std::string body = begin < text.size() ? text.substr(begin) : std::string();
    response->GetBody().Write(body.data(), body.size());
    Walk(response->GetJSON(), 0);
    URLEncode(body.substr(0, 256));

    // The same body as a compressed one, with a small limit on what it may decode to.
    for (const char* encoding : {"gzip", "deflate"}) {
        std::string decodeError;
        auto decoder = BodyDecoder::Create(encoding, decodeError);
        size_t decoded = 0;
        decoder->Feed(body.data(), body.size(), [&](const void*, size_t n) { return (decoded += n) < (1u << 22); },
                      decodeError);
        decoder->Complete();
    }

    // The same body as a cut-out of a small block whose shape comes from the first bytes.
    const uint8_t shape = size ? data[0] : 0;
    const glm::ivec3 extent(1 + (shape & 7), 1 + ((shape >> 3) & 7), 1 + ((shape >> 6) & 3));
    const RasterDataTypes::DataType types[] = {RasterDataTypes::R8, RasterDataTypes::R16, RasterDataTypes::R32};
    std::string error;
    DecodeBossDBCutout(reinterpret_cast<const uint8_t*>(body.data()), body.size(), types[shape % 3], extent, error);
    return 0;
}
