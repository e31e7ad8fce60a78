/*
 * Runs ServerSecretaryRelay and the RoomService text and JSON helpers against HTTP servers started
 * inside the test process. The helper tests feed literals straight in. A relay test typically
 * points the relay's service address at a FakeHttpServer, calls the relay, then checks both the
 * returned records and the requests the server recorded. RoomServiceStandIn remembers bookings
 * from one request to the next, for tests that book, list and cancel in sequence. The service
 * address is static state shared by the tests, so the RelayTest fixture saves it and puts it back.
 */
#include "multiplayer/serversecretaryrelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/roomserviceanswers.h"
#include "multiplayer/urltext.h"
#include "online/urlrequest.h"
#include "statesync/istateprocessor.h"
#include "support/fakehttpserver.h"
#include "support/webtestsupport.h"

namespace {

using namespace std::chrono_literals;
using QvTest::FakeHttpServer;
using QvTest::FakeRequest;
using QvTest::FakeResponse;

// The outcome of ParseJSON is not reported, so this suits texts the test knows to be well formed.
Json::Value ParseText(const std::string& text) {
    Json::Value value;
    ParseJSON(text.data(), text.data() + text.size(), value);
    return value;
}

// Cuts a request path at its slashes: "/serverApp/getAccessCodes" gives {"serverApp",
// "getAccessCodes"}. An empty path gives no pieces.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> pieces;
    // Starts behind the leading slash, which would otherwise yield an empty first piece and shift
    // the indices Answer relies on.
    size_t begin = 1;
    // With "<=" a path that ends in a slash still gives its empty last piece: "/a/" gives {"a",
    // ""}. Such a path therefore differs in piece count from "/a".
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        pieces.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

// The room web service as this engine uses it: public rooms, bookings by code, codes in use
// and the hash check, kept in memory.
class RoomServiceStandIn {
public:
    // Picks the branch by method name, then by piece count or HTTP verb; what fits no branch falls
    // through to the 404 at the end. The lock is held for the whole answer, so a Booking call from
    // the test thread cannot meet a half-made change.
    FakeResponse Answer(const FakeRequest& request) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::vector<std::string> p = Split(request.path);
        // Has to come before p[1] is read, since a short path has no second piece.
        if (p.size() < 2 || p[0] != "serverApp") return FakeResponse::Json(404, "{}");
        const std::string& method = p[1];
        // The second room carries nothing but its name, so the relay also has to cope with absent
        // keys in an otherwise usable answer.
        if (method == "prepareAndSendRooms" && request.method == "POST")
            return FakeResponse::Json(200, R"([{"instance_id":"Lab","public_ip":"10.0.0.7","region":"eu",
                "usercount":3,"proc_hash":"abc"},{"instance_id":"Bare"}])");
        // The hash sent back is this build's own, which lets the test compare procHash with the
        // local value. An unknown code gets a 404, which the relay turns into the "DNE" record.
        if (method == "findPrivateInstance" && p.size() == 3) {
            if (!m_bookings.count(p[2])) return FakeResponse::Json(404, "{}");
            return FakeResponse::Json(200, R"({"instance_id":"Booked","public_ip":"127.0.0.1","region":"local",)"
                                           R"("usercount":1,"proc_hash":")" +
                                               StateSync::StateProcessorRegister::GetProcessorHash() + "\"}");
        }
        // The ten pieces are "serverApp", the method, year, month, day, hour, minute, code,
        // duration and hash, at indices 0 to 9. The code at index 7 becomes the key, so booking
        // the same code again replaces the earlier entry.
        if (method == "schedulePrivateInstance" && p.size() == 10 && request.method == "POST") {
            m_bookings[p[7]] = p;
            return FakeResponse::Json(200, "{}");
        }
        if (method == "getScheduledRoomsForKey" && request.method == "POST") {
            // A length above 1 means a room already follows the "[", so a comma is due. The date
            // pieces go in without quotes and thus read back as JSON numbers. Duration is left out
            // of the answer, which is why listed rooms show 0.
            std::string rooms = "[";
            for (const auto& [code, b] : m_bookings) {
                if (rooms.size() > 1) rooms += ",";
                rooms += "{\"year\":" + b[2] + ",\"month\":" + b[3] + ",\"day\":" + b[4] + ",\"hour\":" + b[5] +
                         ",\"minute\":" + b[6] + ",\"accessCode\":\"" + code + "\"}";
            }
            return FakeResponse::Json(200, rooms + "]");
        }
        // erase returns how many entries it removed, 1 or 0, so the first cancel of a code gets
        // 200 and a repeated one 404.
        if (method == "cancelScheduledRoom" && p.size() == 3)
            return FakeResponse::Json(m_bookings.erase(p[2]) ? 200 : 404, "{}");
        if (method == "getAccessCodes" && request.method == "GET") {
            std::string codes = "[";
            // The separator and the opening quote are chosen together: codes a and b become
            // ["a","b"], and no bookings leave "[]", a valid empty list.
            for (const auto& [code, b] : m_bookings) codes += (codes.size() > 1 ? ",\"" : "\"") + code + "\"";
            return FakeResponse::Json(200, codes + "]");
        }
        return FakeResponse::Json(404, "{}");
    }

    // Returns a copy made under the lock. An unknown code gives an empty vector, so a caller that
    // indexes with at() gets an exception and a failed test, not a stray read.
    std::vector<std::string> Booking(const std::string& code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_bookings.find(code);
        return it == m_bookings.end() ? std::vector<std::string>() : it->second;
    }

private:
    std::mutex m_mutex;
    // Access code to the split path of the request that booked it. The map sorts by code, so rooms
    // are listed in code order and not in booking order.
    std::map<std::string, std::vector<std::string>> m_bookings;
};

// GoogleTest builds a new fixture object for each test, so the saved address is taken anew every
// time and a test that changes it does not affect the next.
class RelayTest : public ::testing::Test {
protected:
    void SetUp() override { QvTest::StartTestRequestService(); }
    // Runs even after a failed ASSERT, so an early return from a test body still restores the
    // address.
    void TearDown() override { ServerSecretaryRelay::SetRoomServiceAddress(m_saved); }

    void Use(const FakeHttpServer& server) { ServerSecretaryRelay::SetRoomServiceAddress(server.BaseURL() + "/"); }

    // Initialised when the fixture is constructed, before SetUp and the test body, and so before
    // Use can change the address.
    const std::string m_saved = ServerSecretaryRelay::GetRoomServiceAddress();
};

// Pins how str2ip treats odd input. 300 is 0x12C, so its low byte 0x2C is kept; -1 gives 0xFF, and
// letters give 0. When the pieces run out the last one is read again, so "1.2" becomes 1, 2, 2, 2.
TEST(RoomServiceText, Str2ipTakesTheLowByteOfEachPieceAndLeavesTheLastNumber) {
    struct Case {
        const char* text;
        uint32_t address;
        const char* left;
    };
    const Case cases[] = {
        {"10.0.0.1", 0x0A000001u, "1"},
        {"300.1.2.3", 0x2C010203u, "3"},
        {"127.0.0.1", 0x7F000001u, "1"},
        {"", 0u, ""},
        {"7", 0x07070707u, "7"},  // no "." erases nothing: every byte reads the same piece
        {"1.2", 0x01020202u, "2"},
        {"a.b.c.d", 0u, "d"},
        {"99999999999999999999999.1.1.1", 0xFF010101u, "1"},
        {"-1.0.0.0", 0xFF000000u, "0"},
    };
    for (const Case& c : cases) {
        // str2ip consumes the string it is given, so each case works on its own copy and then
        // checks what is left of it.
        std::string text = c.text;
        EXPECT_EQ(str2ip(text), c.address) << c.text;
        EXPECT_EQ(text, c.left) << c.text;
    }
}

// JoinUrlPath puts slashes between its parts and escapes nothing, so text from outside must go
// through EscapePathSegment first. Dots are escaped too, because a bare ".." segment could be
// resolved as a step up the path. Non-ASCII text is escaped byte by byte.
TEST(RoomServiceText, PathsJoinAsTheyStandAndSegmentsAreEscaped) {
    EXPECT_EQ(JoinUrlPath("http://h:80", "serverApp", "getAccessCodes"), "http://h:80/serverApp/getAccessCodes");
    EXPECT_EQ(JoinUrlPath("b"), "b");
    EXPECT_EQ(JoinUrlPath("b", "1", "2", "3", "4", "5"), "b/1/2/3/4/5");
    const std::pair<const char*, const char*> escapes[] = {
        {"a1b2c3", "a1b2c3"}, {"ab/cd", "ab%2Fcd"}, {"x?y=1#z", "x%3Fy%3D1%23z"},
        {"..", "%2E%2E"},     {"a b", "a%20b"},     {"\xC3\xA9", "%C3%A9"},
        {"", ""},
    };
    for (const auto& [text, escaped] : escapes) EXPECT_EQ(EscapePathSegment(text), escaped) << text;
}

// Rounding up comes first, so 1.01 gives 2 and -1.5 gives -1. The low sixteen bits are then read
// as signed: 32768 wraps to -32768 and 65537 leaves 1. The results for 1e300 and minus infinity
// fit a clamp to a wider integer first: its maximum ends in sixteen one bits, which read as -1,
// and its minimum in zeros.
TEST(RoomServiceText, DurationIsRoundedUpAndCutToSixteenBits) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},      {1.01, "2"},        {90.2, "91"},     {0.0, "0"},     {-1.5, "-1"},
        {32767.0, "32767"}, {32768.0, "-32768"}, {65537.0, "1"}, {1e300, "-1"}, {std::nan(""), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& [duration, text] : cases) EXPECT_EQ(RoomService::DurationText(duration), text) << duration;
}

TEST(RoomServiceAnswers, KeysFillTheRecordsAndAnythingMissingReadsEmpty) {
    const std::vector<ServerInfo> servers = RoomService::ServersFromJson(ParseText(
        R"([{"instance_id":"Lab","public_ip":"10.0.0.7","region":"eu","usercount":3,"proc_hash":"abc"},
            {"instance_id":5,"public_ip":["x"],"usercount":"many"}, 7, {"usercount":1e20}])"));
    // The bare 7 in the list still takes a place as an empty record, so positions in the result
    // match positions in the JSON.
    ASSERT_EQ(servers.size(), 4u);
    EXPECT_EQ(servers[0].name, "Lab");
    EXPECT_EQ(servers[0].address, 0x0A000007u);
    EXPECT_EQ(servers[0].region, "eu");
    EXPECT_EQ(servers[0].userCount, 3);
    EXPECT_EQ(servers[0].procHash, "abc");
    EXPECT_TRUE(servers[0].accessCode.empty());
    EXPECT_EQ(servers[0].pingTime, 0.0);
    // Mistyped and missing keys read as "" or 0, never as an exception.
    EXPECT_EQ(servers[1].name, "5");
    // An array where a string belongs reads as "", and str2ip turns that into 0. The number 5 used
    // as a name, in contrast, is converted to text.
    EXPECT_EQ(servers[1].address, 0u);
    EXPECT_EQ(servers[1].userCount, 0);
    EXPECT_TRUE(servers[2].name.empty());
    // 1e20 does not fit an int, so the count falls back to 0 and is not cut to some arbitrary
    // value.
    EXPECT_EQ(servers[3].userCount, 0);
    for (const char* notArray : {"{}", "null", "\"x\"", "3"}) {
        EXPECT_TRUE(RoomService::ServersFromJson(ParseText(notArray)).empty()) << notArray;
        EXPECT_TRUE(RoomService::RoomsFromJson(ParseText(notArray)).empty()) << notArray;
        EXPECT_TRUE(RoomService::CodesFromJson(ParseText(notArray)).empty()) << notArray;
    }
    const std::vector<PrivateRoomInfo> rooms = RoomService::RoomsFromJson(
        ParseText(R"([{"year":2027,"month":3,"day":9,"hour":14,"minute":30,"accessCode":"q1w2e3"},{}])"));
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0].year, 2027);
    EXPECT_EQ(rooms[0].minute, 30);
    EXPECT_EQ(rooms[0].accessCode, "q1w2e3");
    EXPECT_EQ(rooms[0].duration, 0.0);
    EXPECT_EQ(rooms[1].year, 0);
    // Here entries that are not strings are dropped: the number 1 does not become "1", unlike a
    // numeric instance_id.
    EXPECT_EQ(RoomService::CodesFromJson(ParseText(R"(["a",1,"b",null])")), (std::vector<std::string>{"a", "b"}));
}

TEST_F(RelayTest, CodesAreDrawnFromTheRandomSourceWithoutBias) {
    ServerSecretaryRelay relay;
    // No service answers here: the list of codes in use is empty.
    ServerSecretaryRelay::SetRoomServiceAddress("http://127.0.0.1:9");
    // Counts each character over 40 codes of 6, that is 240 draws. With 36 equally likely
    // characters about 35 or all 36 should turn up, so the bound of 20 leaves ample room for
    // chance.
    std::map<char, int> seen;
    for (int i = 0; i < 40; ++i) {
        const std::string code = relay.GetAccessCode();
        ASSERT_EQ(code.size(), 6u);
        for (char c : code) {
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << code;
            ++seen[c];
        }
    }
    EXPECT_GT(seen.size(), 20u) << "240 draws from the system source cover most of the 36 characters";
    // Bytes 252 and above would favour "0" to "3": they are skipped.
    const std::vector<int> bytes = {252, 255, 0, 35, 36, 251, 10, 71};
    // 252 is 7 times 36, so bytes below it map evenly onto the characters by remainder. Traced:
    // 252 and 255 are skipped, 0 gives "0", 35 "z", 36 "0" again, 251 leaves 35 for "z", 10 gives
    // "a" and 71 leaves 35 for "z". That uses up the eight bytes exactly; one more draw would read
    // past the vector.
    size_t next = 0;
    EXPECT_EQ(RoomService::CodeFromBytes([&] { return bytes[next++]; }), "0z0zaz");
    // A negative value from the source means it failed, and the whole code is given up instead of
    // returned short.
    EXPECT_EQ(RoomService::CodeFromBytes([] { return -1; }), "");
}

TEST_F(RelayTest, ClashingCodesAreDrawnAgainAndAFailingSourceGivesNoCode) {
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse::Json(200, R"(["aaaaaa","bbbbbb"])"); });
    Use(server);
    // A source that repeats "aaaaaa" twice, then gives "cccccc".
    int calls = 0;
    // The count goes up per fill, not per byte. Byte 10 stands for "a" and 12 for "c", so the
    // early fills produce a code the service lists as in use and a later one produces a free code.
    ServerSecretaryRelay clashing([&calls](uint8_t* bytes, size_t count) {
        const uint8_t value = calls < 2 ? 10 : 12;
        ++calls;
        for (size_t i = 0; i < count; ++i) bytes[i] = value;
        return true;
    });
    EXPECT_EQ(clashing.GetAccessCode(), "cccccc");
    // A source stuck on a code in use ends after a few draws instead of spinning.
    ServerSecretaryRelay stuck([](uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) bytes[i] = 11;
        return true;
    });
    const auto start = std::chrono::steady_clock::now();
    // Byte 11 gives "bbbbbb", which is also on the service's list, so no draw can succeed and the
    // empty string reports it.
    EXPECT_EQ(stuck.GetAccessCode(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // A source that returns false has filled nothing, so its buffer must not be turned into a
    // code.
    ServerSecretaryRelay broken([](uint8_t*, size_t) { return false; });
    EXPECT_EQ(broken.GetAccessCode(), "");
    EXPECT_EQ(server.Requests().back().path, "/serverApp/getAccessCodes");
    EXPECT_EQ(server.Requests().back().method, "GET");
}

TEST_F(RelayTest, PublicRoomsAreListedWithTheProcessorHashInTheBody) {
    RoomServiceStandIn service;
    FakeHttpServer server([&service](const FakeRequest& r) { return service.Answer(r); });
    Use(server);
    const std::vector<ServerInfo> rooms = ServerSecretaryRelay::GetServerInfos();
    // ASSERT and not EXPECT, because the lines below index into the list.
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0].name, "Lab");
    EXPECT_EQ(rooms[0].address, 0x0A000007u);
    EXPECT_EQ(rooms[0].userCount, 3);
    EXPECT_EQ(rooms[1].name, "Bare");
    const FakeRequest request = server.Requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/serverApp/prepareAndSendRooms");
    // Compared as a whole string, so the spelling of the key, the absence of spaces and the final
    // newline are all part of what is checked.
    EXPECT_EQ(request.body,
              "{\"Processor hash\":\"" + StateSync::StateProcessorRegister::GetProcessorHash() + "\"}\n");
}

TEST_F(RelayTest, APrivateRoomIsBookedListedFoundAndCancelled) {
    RoomServiceStandIn service;
    FakeHttpServer server([&service](const FakeRequest& r) { return service.Answer(r); });
    Use(server);
    ServerSecretaryRelay relay;
    const std::string code = relay.GetAccessCode();
    ASSERT_EQ(code.size(), 6u);
    // The fields run year, month, day, hour, minute, duration, code. The duration of 1.01 must
    // reach the service as "2", which shows in the path checked below.
    PrivateRoomInfo room{2027, 3, 9, 14, 5, 1.01, code};
    ASSERT_TRUE(relay.SchedulePrivateInstance(room));
    const std::string hash = StateSync::StateProcessorRegister::GetProcessorHash();
    EXPECT_EQ(server.Requests().back().path, "/serverApp/schedulePrivateInstance/2027/3/9/14/5/" + code + "/2/" +
                                                 EscapePathSegment(hash));
    EXPECT_EQ(server.Requests().back().method, "POST");
    EXPECT_TRUE(server.Requests().back().body.empty());
    room.duration = 1.0;
    // The first code is now booked and so on the service's list of codes in use; the new draw has
    // to avoid it.
    room.accessCode = relay.GetAccessCode();
    ASSERT_NE(room.accessCode, code);
    ASSERT_TRUE(relay.SchedulePrivateInstance(room));
    // Piece 8 of the stored path is the duration, and an exact 1.0 is not rounded up to 2.
    EXPECT_EQ(service.Booking(room.accessCode).at(8), "1");

    const std::vector<PrivateRoomInfo> mine = relay.GetPrivateRooms();
    ASSERT_EQ(mine.size(), 2u);
    // The codes are random and the list is sorted by them, so the loop checks only values both
    // bookings share.
    for (const PrivateRoomInfo& listed : mine) {
        EXPECT_EQ(listed.year, 2027);
        EXPECT_EQ(listed.minute, 5);
        EXPECT_EQ(listed.duration, 0.0);
    }
    const ServerInfo found = ServerSecretaryRelay::FindPrivateRoom(code);
    EXPECT_EQ(found.name, "Booked");
    EXPECT_EQ(found.address, 0x7F000001u);
    EXPECT_EQ(found.procHash, hash);
    // The answer holds no access code, and the relay does not copy in the one that was searched
    // for.
    EXPECT_TRUE(found.accessCode.empty());

    EXPECT_TRUE(ServerSecretaryRelay::DeleteScheduledRoom(code));
    EXPECT_EQ(server.Requests().back().path, "/serverApp/cancelScheduledRoom/" + code);
    EXPECT_FALSE(ServerSecretaryRelay::DeleteScheduledRoom(code)) << "a second cancel is refused by the service";
    const ServerInfo gone = ServerSecretaryRelay::FindPrivateRoom(code);
    EXPECT_EQ(gone.name, "DNE");
    EXPECT_EQ(gone.address, 0u);
    // Only the first booking was cancelled; the second one must survive both cancel calls.
    EXPECT_EQ(relay.GetPrivateRooms().size(), 1u);
}

TEST_F(RelayTest, CodesFromALinkAddNoPathSegmentOrQuery) {
    // The 404 makes the lookups fail; what matters here are the targets they asked for.
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse::Json(404, "{}"); });
    Use(server);
    EXPECT_EQ(ServerSecretaryRelay::FindPrivateRoom("ab/../c?x=1").name, "DNE");
    EXPECT_FALSE(ServerSecretaryRelay::DeleteScheduledRoom("../getAccessCodes"));
    EXPECT_FALSE(ServerSecretaryRelay::checkValidRoomHash("h/1?q#f"));
    const std::vector<FakeRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Slash, dots, question mark and equals sign all arrive escaped, so the code stays one segment
    // under findPrivateInstance. A bare "?" would have moved the rest into the query, which the
    // loop below checks is empty.
    EXPECT_EQ(requests[0].target, "/serverApp/findPrivateInstance/ab%2F%2E%2E%2Fc%3Fx%3D1");
    EXPECT_EQ(requests[1].target, "/serverApp/cancelScheduledRoom/%2E%2E%2FgetAccessCodes");
    EXPECT_EQ(requests[2].target, "/serverApp/checkValidRoomHash/h%2F1%3Fq%23f");
    for (const FakeRequest& request : requests) EXPECT_TRUE(request.query.empty()) << request.target;
}

TEST_F(RelayTest, FailedAnswersGiveEmptyListsFalseOrDNE) {
    FakeResponse plainText;
    plainText.headers = {{"Content-Type", "text/plain"}};
    plainText.body = R"([{"instance_id":"Lab"}])";
    FakeResponse close = FakeResponse::Acting(FakeResponse::Behaviour::Close);
    struct Case {
        const char* what;
        FakeResponse answer;
        bool listsEmpty;  // the JSON is usable only with status 200 and a JSON type
    };
    // The status 500 case carries a body that would be usable with status 200, so it shows that
    // the status alone is enough to refuse it.
    const Case cases[] = {
        {"status 500", FakeResponse::Json(500, R"([{"instance_id":"Lab","accessCode":"x"}])"), true},
        {"no JSON type", plainText, true},
        {"closed without answer", close, true},
        {"truncated JSON", FakeResponse::Json(200, R"([{"instance_id":"Lab")"), true},
        {"status 200", FakeResponse::Json(200, R"([{"instance_id":"Lab","accessCode":"x"}])"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler refers to c, which outlives the server: the server is destroyed at the end
        // of each pass.
        FakeHttpServer server([&c](const FakeRequest&) { return c.answer; });
        Use(server);
        ServerSecretaryRelay relay;
        // Starting from a filled text shows that a successful call clears it, since the check
        // below then expects it to be empty.
        std::string failure = "unset";
        EXPECT_EQ(ServerSecretaryRelay::GetServerInfos(&failure).empty(), c.listsEmpty);
        EXPECT_EQ(failure.empty(), !c.listsEmpty) << failure;
        failure = "unset";
        EXPECT_EQ(relay.GetPrivateRooms(&failure).empty(), c.listsEmpty);
        EXPECT_EQ(failure.empty(), !c.listsEmpty) << failure;
        // Cancelling and booking depend on the status and a completed answer, not on the body.
        // Truncated JSON with status 200 therefore fails the lists but still counts as success for
        // these two calls.
        const bool ok = c.answer.status == 200 && c.answer.behaviour == FakeResponse::Behaviour::Normal;
        // A list is no server object: never a found room.
        EXPECT_EQ(ServerSecretaryRelay::FindPrivateRoom("abc123", &failure).name, "DNE");
        EXPECT_FALSE(failure.empty());
        EXPECT_EQ(ServerSecretaryRelay::DeleteScheduledRoom("abc123"), ok);
        EXPECT_EQ(relay.SchedulePrivateInstance(PrivateRoomInfo{2027, 1, 1, 0, 0, 1.0, "abc123"}), ok);
    }
    // Status 200 with the wrong shape is no answer either, and says so: an object where a
    // list belongs, a list of other values, a room without JSON or without an address.
    struct Shape {
        const char* what;
        FakeResponse answer;
    };
    // The object is refused as a list because it is no array, and as a found room because it has
    // no address.
    const Shape shapes[] = {
        {"an object", FakeResponse::Json(200, R"({"instance_id":"x"})")},
        {"a list of numbers", FakeResponse::Json(200, "[1, 2]")},
        {"plain text", plainText},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        FakeHttpServer server([&shape](const FakeRequest&) { return shape.answer; });
        Use(server);
        std::string failure;
        EXPECT_TRUE(ServerSecretaryRelay::GetServerInfos(&failure).empty());
        EXPECT_FALSE(failure.empty());
        // Cleared between calls, so each check sees a text written by the call just made and not
        // one left from the call before.
        failure.clear();
        EXPECT_TRUE(ServerSecretaryRelay().GetPrivateRooms(&failure).empty());
        EXPECT_FALSE(failure.empty());
        failure.clear();
        const ServerInfo found = ServerSecretaryRelay::FindPrivateRoom("abc123", &failure);
        EXPECT_EQ(found.name, "DNE");
        EXPECT_EQ(found.address, 0u);
        EXPECT_FALSE(failure.empty());
    }
    // An empty list is an answer.
    FakeHttpServer empty([](const FakeRequest&) { return FakeResponse::Json(200, "[]"); });
    Use(empty);
    std::string failure = "unset";
    EXPECT_TRUE(ServerSecretaryRelay::GetServerInfos(&failure).empty());
    // A failed call returns an empty list as well, so the empty failure text is what tells "no
    // rooms" from "no answer".
    EXPECT_EQ(failure, "");
}

// The body is compared exactly: case counts and a trailing newline is not trimmed. The status must
// be 200 as well, so "True" with a 500 is refused. The text/html type is accepted here, whereas
// the list calls insist on JSON.
TEST_F(RelayTest, OnlyTheBodyTrueIsAValidRoomHash) {
    struct Case {
        int status;
        const char* body;
        bool valid;
    };
    const Case cases[] = {
        {200, "True", true}, {200, "true", false}, {200, "True\n", false}, {200, "", false},
        {200, "False", false}, {500, "True", false}, {404, "True", false},
    };
    for (const Case& c : cases) {
        FakeHttpServer server([&c](const FakeRequest&) {
            FakeResponse response;
            response.status = c.status;
            response.body = c.body;
            response.headers = {{"Content-Type", "text/html"}};
            return response;
        });
        Use(server);
        EXPECT_EQ(ServerSecretaryRelay::checkValidRoomHash("h1"), c.valid) << c.status << " [" << c.body << "]";
        // A new server per case makes this count exact: one check sends one request and does not
        // retry.
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].method, "GET");
        EXPECT_EQ(server.Requests()[0].path, "/serverApp/checkValidRoomHash/h1");
    }
}

TEST_F(RelayTest, AServiceThatNeverAnswersEndsAsAFailureWithoutBlockingTheLookup) {
    FakeHttpServer server(FakeHttpServer::SilentHandler());
    Use(server);
    // The lookup for the frame thread returns at once and completes as "not found".
    auto start = std::chrono::steady_clock::now();
    auto pending = ServerSecretaryRelay::StartFindPrivateRoom("abc123");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    // The server stays silent, so only the stall limit can end the lookup, and that is far longer
    // than the time spent so far.
    EXPECT_FALSE(pending->done);
    // The result may be read only after done is true, since another thread completes the lookup;
    // hence ASSERT, which stops the test if the wait runs out.
    ASSERT_TRUE(QvTest::WaitFor([&] { return pending->done.load(); }, 20s));
    EXPECT_EQ(pending->result.name, "DNE");
    // The blocking form ends within the request service's stall limit (3 s in the tests).
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(ServerSecretaryRelay::FindPrivateRoom("abc123").name, "DNE");
    EXPECT_TRUE(ServerSecretaryRelay::GetServerInfos().empty());
    // Two blocking calls, each ended by the stall limit of about 3 s, take around 6 s together, so
    // 20 s leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST_F(RelayTest, AHostedRoomPostsItsStatusThroughTheRelay) {
    FakeHttpServer service([](const FakeRequest&) { return FakeResponse::Json(200, "{}"); });
    Use(service);
    // Declared after the service, so it is destroyed first and the service is still there while
    // the room shuts down.
    MultiplayerServer server;
    server.PrepareWithoutNetwork();
    server.SetStatusPoster(&ServerSecretaryRelay::PostServerStatus);
    server.SetUpdateSecretary(true);
    // 500 steps of 0.02 add up to 10. Since 0.02 has no exact binary form the sum can land just
    // beside 10, and the extra step after the loop carries it past.
    for (int tick = 0; tick < 500; ++tick) server.Loop(0.02);
    server.Loop(0.02);
    // The post travels apart from the Loop calls, so the test waits for it to arrive before taking
    // the first request.
    ASSERT_TRUE(service.WaitForRequests(1, 10s));
    const FakeRequest post = service.Requests()[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/serverApp/acceptServerStatus/");
    // Nobody has joined the room, so the expected user count is 0.
    EXPECT_EQ(post.body, RoomService::StatusBody(0, StateSync::StateProcessorRegister::GetProcessorHash()));
    EXPECT_EQ(ParseText(post.body)["User count"].asInt(), 0);
}

TEST(RoomServiceToken, DeletingTheTokenRemovesOnlyTheFile) {
    ServerSecretaryRelay::DeleteTokenPath();  // nothing there: nothing happens
    const auto path = KZ::FileSystem::GetAbsolutePath("token.json", KZ::Location::ProgramData);
    // The directory may not exist yet on a fresh machine, and the file could not be created
    // without it.
    std::filesystem::create_directories(path.parent_path());
    { KZ::FileSystem::OpenFile("token.json", KZ::IFile::FILE_WRITE, KZ::Location::ProgramData); }
    ASSERT_TRUE(KZ::FileSystem::IsFile("token.json", KZ::Location::ProgramData));
    ServerSecretaryRelay::DeleteTokenPath();
    EXPECT_FALSE(KZ::FileSystem::IsFile("token.json", KZ::Location::ProgramData));
    // Now a directory bears the token's name. DeleteTokenPath must leave it and its content alone,
    // which the check on "inner" proves.
    std::filesystem::create_directories(path / "inner");
    ServerSecretaryRelay::DeleteTokenPath();
    EXPECT_TRUE(std::filesystem::is_directory(path / "inner"));
    // Removes the directory again, so that a later run can create a file under the same name.
    std::filesystem::remove_all(path);
}

}  // namespace
