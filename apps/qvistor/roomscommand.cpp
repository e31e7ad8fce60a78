/*
 * Runs the rooms command: it reads the options and the verb, starts the shared request machinery,
 * then lets one function per verb call the room service and turn the answer into printed lines and
 * an exit code. Wrong arguments end in the usage text and code 2. The listing and finding calls
 * report trouble through a failure string, which keeps a failed call apart from an answer that
 * merely holds no rooms. The requests are started before a verb function runs, because those
 * functions call the service straight away.
 */
#include "apps/qvistor/roomscommand.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "kzframework/kzassert.h"
#include "multiplayer/serversecretaryrelay.h"
#include "network/networksettings.h"
#include "online/curlinstance.h"
#include "statesync/istateprocessor.h"

namespace QvApp {
namespace {

constexpr const char* k_roomsUsage =
    "usage: qvistor rooms list | book YYYY-MM-DD HH:MM DURATION | mine | cancel CODE | find CODE\n"
    "                     [--room-service URL] [--timeout SECONDS]\n";

int Usage() {
    fputs(k_roomsUsage, stderr);
    return 2;
}

// The whole text is one decimal number in [low, high].
bool ParseInt(const std::string& text, int low, int high, int& value) {
    // from_chars stops at the first character that does not fit, so the end test refuses "12x"; an
    // empty text gives an error. A number outside the range is still written to `value`, so
    // callers must go by the result.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// "YYYY-MM-DD" and "HH:MM" of a real calendar day and time of day.
bool ParseStart(const std::string& date, const std::string& time, PrivateRoomInfo& room) {
    // Lengths and separators come first, so each substr below starts inside its text. "09:05" has
    // the right shape, "9:05" does not.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || time.size() != 5 || time[2] != ':') return false;
    if (!ParseInt(date.substr(0, 4), 1970, 9999, room.year) || !ParseInt(date.substr(5, 2), 1, 12, room.month) ||
        !ParseInt(time.substr(0, 2), 0, 23, room.hour) || !ParseInt(time.substr(3, 2), 0, 59, room.minute))
        return false;
    static const int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is already known to be 1 to 12, so the index is in range. The day is parsed last
    // because its limit depends on year and month: February gives 28 + 1 = 29 in 2024 and 28 in
    // 2023.
    const int days = k_days[room.month - 1] + (room.month == 2 && LeapYear(room.year) ? 1 : 0);
    return ParseInt(date.substr(8, 2), 1, days, room.day);
}

// A positive duration the service can be sent: it travels as a 16-bit number.
bool ParseDuration(const std::string& text, double& duration) {
    if (text.empty()) return false;
    char* end = nullptr;
    duration = std::strtod(text.c_str(), &end);
    // Rounding up before the comparison keeps the limit valid for fractions: 32766.5 becomes 32767
    // and passes, 32767.5 becomes 32768 and fails. The end test refuses "2h", and isfinite refuses
    // the "inf" that strtod reads.
    return end && *end == 0 && std::isfinite(duration) && duration > 0.0 && std::ceil(duration) <= 32767.0;
}

void StartRequests(int seconds) {
    CurlInstance& requests = CurlInstance::GetInstance();
    // The instance is shared, so one that is already running keeps its settings and `seconds` has
    // no effect.
    if (requests.IsStarted()) return;
    CurlInstance::Settings settings;
    settings.stallTimeout = seconds;
    // Connecting gets at most five seconds: a timeout of 3 gives 3, the default 30 gives 5.
    settings.connectTimeout = seconds < 5 ? seconds : 5;
    requests.Start(2, settings);
}

// A list the service did not give is no empty list.
int ListFailed(const char* what, const std::string& failure) {
    return CommandFailed(Refusal("the %s could not be listed: %s", what, failure.c_str()));
}

int List() {
    std::string failure;
    const std::vector<ServerInfo> rooms = ServerSecretaryRelay::GetServerInfos(&failure);
    if (!failure.empty()) return ListFailed("public rooms", failure);
    if (rooms.empty()) printf("No public rooms\n");
    const std::string ours = StateSync::StateProcessorRegister::GetProcessorHash();
    for (const ServerInfo& room : rooms)
        printf("%s\t%s\t%s\t%d users%s\n", room.name.c_str(), Network::FormatAddress(room.address).c_str(),
               room.region.c_str(), room.userCount, room.procHash == ours ? "" : "\t(another version)");
    return 0;
}

// args[0] is the verb itself, so four entries mean date, time and duration. The count is tested
// first, which makes the indexing after it valid.
int Book(const std::vector<std::string>& args) {
    PrivateRoomInfo room;
    if (args.size() != 4 || !ParseStart(args[1], args[2], room) || !ParseDuration(args[3], room.duration))
        return Usage();
    ServerSecretaryRelay relay;
    // The code goes into the record before the booking call, which is handed the whole record; it
    // is printed only after the booking succeeded.
    room.accessCode = relay.GetAccessCode();
    if (room.accessCode.empty()) {
        return CommandFailed("no access code could be made");
    }
    if (!relay.SchedulePrivateInstance(room)) {
        return CommandFailed("the room service did not book the room");
    }
    printf("%s\n", room.accessCode.c_str());
    return 0;
}

int Mine() {
    ServerSecretaryRelay relay;
    std::string failure;
    const std::vector<PrivateRoomInfo> rooms = relay.GetPrivateRooms(&failure);
    if (!failure.empty()) return ListFailed("private rooms", failure);
    if (rooms.empty()) printf("No private rooms\n");
    for (const PrivateRoomInfo& room : rooms)
        printf("%04d-%02d-%02d %02d:%02d %s\n", room.year, room.month, room.day, room.hour, room.minute,
               room.accessCode.c_str());
    return 0;
}

int Cancel(const std::string& code) {
    if (!ServerSecretaryRelay::DeleteScheduledRoom(code)) {
        return CommandFailed(Refusal("the room service did not cancel the room %s", code.c_str()));
    }
    printf("Cancelled %s\n", code.c_str());
    return 0;
}

int Find(const std::string& code) {
    std::string failure;
    const ServerInfo room = ServerSecretaryRelay::FindPrivateRoom(code, &failure);
    // The name "DNE" marks that no room was found. An empty failure string then means the lookup
    // itself worked and the result is a plain 1; otherwise the reason is reported too.
    if (room.name == "DNE") {
        fprintf(stderr, "Could not find a server with access code: %s\n", code.c_str());
        return failure.empty() ? 1 : CommandFailed(failure);
    }
    printf("%s\t%s\t%s\t%d users%s\n", room.name.c_str(), Network::FormatAddress(room.address).c_str(),
           room.region.c_str(), room.userCount,
           room.procHash == StateSync::StateProcessorRegister::GetProcessorHash() ? "" : "\t(another version)");
    return 0;
}

}  // namespace

int RoomsCommand(int argc, char** argv) {
    std::vector<std::string> args;
    int timeout = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options may stand anywhere among the words. One given last, without its value, falls
        // through to the "--" test and ends in the usage text.
        if (arg == "--room-service" && i + 1 < argc) {
            ServerSecretaryRelay::SetRoomServiceAddress(argv[++i]);
        } else if (arg == "--timeout" && i + 1 < argc) {
            if (!ParseInt(argv[++i], 1, 86400, timeout)) return Usage();
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) return Usage();
    const std::string& verb = args[0];
    const bool oneCode = (verb == "cancel" || verb == "find") && args.size() == 2 && !args[1].empty();
    // `book` passes with any number of words because Book checks its own arguments.
    if (!((verb == "list" || verb == "mine") && args.size() == 1) && verb != "book" && !oneCode) return Usage();
    // Set before the requests start, so that anything logged from then on goes through
    // ErrorsToStderr.
    LoggingFunc = ErrorsToStderr;
    StartRequests(timeout);
    if (verb == "list") return List();
    if (verb == "mine") return Mine();
    if (verb == "book") return Book(args);
    if (verb == "cancel") return Cancel(args[1]);
    // Only `find` is left here, as the check above turned away every other verb.
    return Find(args[1]);
}

}  // namespace QvApp
