// Room-service answers as a service could send them: the body read as JSON the way the relay
// reads each answer (server lists, one found server, booked rooms, codes in use), the raw
// text through str2ip as an address, and path escaping and duration texts of its pieces.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzzsupport.h"
#include "multiplayer/roomserviceanswers.h"
#include "multiplayer/urltext.h"
#include "online/urlrequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value value;
    ParseJSON(text.data(), text.data() + text.size(), value);
    RoomService::ServersFromJson(value);
    RoomService::ServerFromJson(value);
    RoomService::RoomsFromJson(value);
    RoomService::CodesFromJson(value);
    std::string address = text;
    str2ip(address);
    EscapePathSegment(text.substr(0, 256));
    double duration = 0.0;
    if (size >= sizeof(duration)) {
        std::memcpy(&duration, data, sizeof(duration));
        RoomService::DurationText(duration);
    }
    size_t next = 0;
    RoomService::CodeFromBytes([&]() -> int { return next < size ? data[next++] : -1; });
    return 0;
}
