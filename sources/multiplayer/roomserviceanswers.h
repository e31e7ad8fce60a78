#pragma once
// What the room service's answers and requests hold, apart from the transfer: server and
// room objects read by key (a missing or mistyped key reads as "" or 0), the list of codes
// in use, and the texts of a booking.
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "multiplayer/privateroominfo.h"
#include "multiplayer/serverinfo.h"

namespace RoomService {

// "instance_id", "public_ip", "region", "usercount" and "proc_hash" of one server object.
ServerInfo ServerFromJson(const Json::Value& object);
// Every element of an array; nothing for any other value.
std::vector<ServerInfo> ServersFromJson(const Json::Value& array);
// "year", "month", "day", "hour", "minute" and "accessCode" of every element of an array.
std::vector<PrivateRoomInfo> RoomsFromJson(const Json::Value& array);
// The strings of an array (other elements are left out).
std::vector<std::string> CodesFromJson(const Json::Value& array);

// The duration as the service takes it: rounded up to a whole number, then cut to a 16-bit
// signed value ("2" for 1.01). Values beyond 32 bits saturate first; not-a-number gives "0".
std::string DurationText(double duration);

// {"Processor hash": hash} written compactly and followed by a line break.
std::string ProcessorHashBody(const std::string& hash);
// {"User count": users, "Processor hash": hash}, written the same way.
std::string StatusBody(int32_t users, const std::string& hash);

// Six characters of "0123456789abcdefghijklmnopqrstuvwxyz" from the bytes `next` hands out;
// bytes that would favour some characters are skipped. "" when `next` fails.
template <typename NextByte>
std::string CodeFromBytes(NextByte&& next) {
    static constexpr char k_alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string code;
    while (code.size() < 6) {
        int byte = next();
        if (byte < 0) return {};
        // 252 = 7 * 36: the bytes above would make the first four characters likelier.
        if (byte >= 252) continue;
        code += k_alphabet[byte % 36];
    }
    return code;
}

}  // namespace RoomService
