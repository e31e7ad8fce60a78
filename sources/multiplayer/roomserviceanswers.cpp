/*
 * Maps between the room service's JSON and the program's own structs and texts, without sending
 * anything itself. The readers are forgiving: a value that is not an array gives an empty list,
 * and a bad field gives a default instead of failing the whole object. Any stricter check of an
 * answer's shape therefore has to happen before these functions are called, as the relay does for
 * its server and room lists.
 */
#include "multiplayer/roomserviceanswers.h"

#include <cmath>
#include <limits>

#include <json/writer.h>

#include "multiplayer/urltext.h"
#include "online/jsonfields.h"

namespace RoomService {
namespace {

// Zero stands for missing, not an integer and out of range alike, so a caller cannot tell these
// from a real 0. The value is read as 64 bits so that the range test comes before the narrowing:
// 3000000000 gives 0, not a negative number.
int32_t MemberInt(const Json::Value& object, const char* key) {
    int64_t value = 0;
    if (!JsonInteger(JsonMember(object, key), value)) return 0;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(value);
}

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

}  // namespace

ServerInfo ServerFromJson(const Json::Value& object) {
    ServerInfo server;
    server.name = JsonMemberText(object, "instance_id");
    // A named copy is needed because str2ip takes its text by reference and consumes it. An absent
    // address becomes 0, which the relay's FoundRoom takes as no address.
    std::string address = JsonMemberText(object, "public_ip");
    server.address = address.empty() ? 0 : str2ip(address);
    server.region = JsonMemberText(object, "region");
    server.userCount = MemberInt(object, "usercount");
    server.procHash = JsonMemberText(object, "proc_hash");
    return server;
}

std::vector<ServerInfo> ServersFromJson(const Json::Value& array) {
    std::vector<ServerInfo> servers;
    if (!array.isArray()) return servers;
    for (const Json::Value& element : array) servers.push_back(ServerFromJson(element));
    return servers;
}

std::vector<PrivateRoomInfo> RoomsFromJson(const Json::Value& array) {
    std::vector<PrivateRoomInfo> rooms;
    if (!array.isArray()) return rooms;
    // An element that lacks some keys still yields a room, so the result has as many entries as
    // the array.
    for (const Json::Value& element : array) {
        PrivateRoomInfo room;
        room.year = MemberInt(element, "year");
        room.month = MemberInt(element, "month");
        room.day = MemberInt(element, "day");
        room.hour = MemberInt(element, "hour");
        room.minute = MemberInt(element, "minute");
        room.accessCode = JsonMemberText(element, "accessCode");
        rooms.push_back(std::move(room));
    }
    return rooms;
}

std::vector<std::string> CodesFromJson(const Json::Value& array) {
    std::vector<std::string> codes;
    if (!array.isArray()) return codes;
    for (const Json::Value& element : array)
        if (element.isString()) codes.push_back(element.asString());
    return codes;
}

std::string DurationText(double duration) {
    const double up = std::ceil(duration);
    int32_t whole = 0;
    // Not-a-number compares false with both limits and would otherwise reach the cast, which is
    // undefined for it.
    if (std::isnan(up)) whole = 0;
    else if (up >= double(std::numeric_limits<int32_t>::max())) whole = std::numeric_limits<int32_t>::max();
    else if (up <= double(std::numeric_limits<int32_t>::min())) whole = std::numeric_limits<int32_t>::min();
    else whole = static_cast<int32_t>(up);
    // The cut keeps the low 16 bits: 40000 is written as "-25536".
    return std::to_string(static_cast<int16_t>(whole));
}

std::string ProcessorHashBody(const std::string& hash) {
    Json::Value body(Json::objectValue);
    body["Processor hash"] = hash;
    return Compact(body);
}

std::string StatusBody(int32_t users, const std::string& hash) {
    Json::Value body(Json::objectValue);
    body["User count"] = users;
    body["Processor hash"] = hash;
    return Compact(body);
}

}  // namespace RoomService
