#pragma once
// The engine's client of the room web service: lists public rooms, books, lists, finds and
// cancels private rooms, hands out access codes, checks room hashes and carries a hosted
// room's status posts. Every blocking call sends one request through the process's request
// service and waits until it has ended (the service's own time limits end a silent
// transfer); a failed call gives an empty list, false, or a room named "DNE", and says why
// when asked. JSON answers count only with status 200, a JSON type and the expected shape
// (an array of objects, or one server object). The frame
// thread uses StartFindPrivateRoom, which never waits.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "multiplayer/privateroominfo.h"
#include "multiplayer/serverinfo.h"

class ServerSecretaryRelay {
public:
    // Fills `count` bytes from a random source; false when it cannot.
    using RandomSource = std::function<bool(uint8_t* bytes, size_t count)>;

    // A private-room lookup under way: `result` is complete once `done` reads true.
    struct PendingRoom {
        std::atomic<bool> done{false};
        ServerInfo result;
    };

    // Codes come from the system's random source.
    ServerSecretaryRelay();
    explicit ServerSecretaryRelay(RandomSource random);

    // Where `failure` is given it is left empty when the service's answer was used, and
    // otherwise says why it was not: no answer, a status other than 200, or a body that is
    // not the JSON the call expects. An empty list is then no answer, not an empty room.
    static std::vector<ServerInfo> GetServerInfos(std::string* failure = nullptr);
    // `name` is "DNE" (address 0) unless the service answered with status 200 and a server
    // object with an address.
    static ServerInfo FindPrivateRoom(const std::string& accessCode, std::string* failure = nullptr);
    // Queues the lookup and returns at once; the caller polls `done`.
    static std::shared_ptr<const PendingRoom> StartFindPrivateRoom(const std::string& accessCode);
    std::vector<PrivateRoomInfo> GetPrivateRooms(std::string* failure = nullptr) const;
    bool SchedulePrivateInstance(const PrivateRoomInfo& room) const;
    static bool DeleteScheduledRoom(const std::string& accessCode);
    // A new six-character code that the service does not list as in use; "" when the random
    // source fails or a few draws in a row all clash.
    std::string GetAccessCode() const;
    // True only for status 200 with the body "True".
    static bool checkValidRoomHash(const std::string& hash);
    // Removes "token.json" from the program-data location, if it is there.
    static void DeleteTokenPath();

    // A hosted room's status text, queued to the service; the answer is not awaited.
    static void PostServerStatus(const std::string& body);

    // Scheme, host and port of the service, set at start from the settings
    // (QVISTOR_ROOM_SERVICE_ADDRESS); a host may point it elsewhere.
    static void SetRoomServiceAddress(const std::string& address);
    static std::string GetRoomServiceAddress();

private:
    std::string GenerateAccessCode() const;

    RandomSource m_random;
};
