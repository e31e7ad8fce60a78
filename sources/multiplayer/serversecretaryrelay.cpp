/*
 * Builds a URL below the configured service address for each kind of request, sends it through the
 * process-wide CurlInstance and judges the answer. Blocking calls go through Exchange, and their
 * response then passes either UsableJson, for lists and room objects, or the plain status test in
 * Answered. StartFindPrivateRoom and PostServerStatus queue their request instead and return. The
 * service address is the state shared between threads here, so it is read and replaced under one
 * mutex; the instance itself holds just its random source.
 */
#include "multiplayer/serversecretaryrelay.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzkeys.h"
#include "multiplayer/roomserviceanswers.h"
#include "multiplayer/urltext.h"
#include "online/curlinstance.h"
#include "statesync/istateprocessor.h"

namespace {

// The request service ends transfers that stall or cannot connect well before this; it only
// stops a call whose answer trickles in for ever.
constexpr std::chrono::seconds k_answerLimit{60};
// Draws of a new code before giving up: with 36^6 codes even a crowded list clashes rarely.
constexpr int k_codeDraws = 16;

// Held only while the address is copied or replaced, not during a transfer, so a slow request does
// not block other callers.
std::mutex s_addressMutex;

// Read from the settings on first use (the settings' own tables may not exist yet while the
// library's statics are made); guarded by s_addressMutex.
std::string& RoomServiceAddress() {
    // The trailing slash is dropped because JoinUrlPath puts its own "/" between pieces; keeping
    // it would give "//serverApp".
    static std::string s_roomServiceAddress = WithoutTrailingSlash(KZ::Keys::Get(KZ::Keys::Id::RoomServiceAddress));
    return s_roomServiceAddress;
}

// Returns a copy made under the lock, so the caller can build its URL after the lock is released
// while another thread replaces the address.
std::string Base() {
    std::lock_guard<std::mutex> lock(s_addressMutex);
    return RoomServiceAddress();
}

// The pieces are joined as they stand, giving address/serverApp/piece/piece. Free text such as
// access codes and hashes must be passed through EscapePathSegment by the caller, or a "/" in it
// would shift the later path positions.
template <typename... Pieces>
std::string ServiceURL(Pieces&&... pieces) {
    return JoinUrlPath(Base(), "serverApp", std::forward<Pieces>(pieces)...);
}

URLRequestPtr MakeRequest(int method, const std::string& url) {
    URLRequestPtr request = URLRequest::Create();
    request->SetMethod(method);
    request->SetURL(url);
    return request;
}

// Sends the request and waits for its end; null when no request service runs, since a
// request queued there would never be served.
URLResponsePtr Exchange(const URLRequestPtr& request) {
    CurlInstance& service = CurlInstance::GetInstance();
    if (!service.IsStarted()) {
        Print(LogError, "The room service can not be asked: no request service runs");
        return nullptr;
    }
    return service.AddRequestAndWait(request, k_answerLimit);
}

// The address keeps its default of 0, so callers can test either the name or the address.
ServerInfo RoomNotFound() {
    ServerInfo info;
    info.name = "DNE";
    return info;
}

// The null test comes first because Exchange returns null when no request service runs.
bool Answered(const URLResponsePtr& response) { return response && response->GetHTTPCode() == 200; }

// The reason is logged whether or not the caller asked for it. Logging has to come before the
// move, which leaves `text` without its content.
void Fail(std::string* failure, std::string text) {
    Print(LogWarning, "The room service's answer is not used: %s", text.c_str());
    if (failure) *failure = std::move(text);
}

// The answer's JSON when it can be used: status 200 and one complete JSON document of a
// JSON type, an array of objects or an object as `kind` says.
bool UsableJson(const URLResponsePtr& response, Json::ValueType kind, Json::Value& value, std::string* failure) {
    // Cleared at the start so that a string reused from an earlier failed call does not still hold
    // the old reason after a success.
    if (failure) failure->clear();
    // Status 0 counts as no answer, the same as a null response, so that the reason does not speak
    // of a status the service never sent.
    if (!response || response->GetHTTPCode() == 0) {
        Fail(failure, "no answer from the room service");
        return false;
    }
    if (response->GetHTTPCode() != 200) {
        Fail(failure, "the room service answered with status " + std::to_string(response->GetHTTPCode()));
        return false;
    }
    // `value` is overwritten before its type is checked, so it may hold an unsuitable document
    // when the result is false.
    value = response->GetJSON();
    if (value.type() != kind) {
        Fail(failure, value.isNull() ? "the room service's answer is not JSON"
                                     : kind == Json::arrayValue ? "the room service's answer is not a list"
                                                                : "the room service's answer is not an object");
        return false;
    }
    // One entry of the wrong type rejects the whole list; skipping it would pass off a shortened
    // list as complete. An empty array has nothing to reject and is a usable answer.
    if (kind == Json::arrayValue)
        for (const Json::Value& element : value)
            if (!element.isObject()) {
                Fail(failure, "an entry of the room service's list is not an object");
                return false;
            }
    return true;
}

// A found room must say where it is: a room at 0.0.0.0 cannot be joined.
ServerInfo FoundRoom(const URLResponsePtr& response, std::string* failure) {
    Json::Value answer;
    if (!UsableJson(response, Json::objectValue, answer, failure)) return RoomNotFound();
    ServerInfo room = RoomService::ServerFromJson(answer);
    // ServerFromJson gives 0 for a missing address, and text without digits reads as 0 too. Either
    // way the partly filled room is replaced by the "DNE" one, so no caller sees a name without an
    // address.
    if (room.address == 0) {
        Fail(failure, "the room service's answer names no server address");
        return RoomNotFound();
    }
    return room;
}

// getrandom may deliver fewer bytes than asked for, or be interrupted by a signal, so the loop
// continues from `filled` until the buffer is full. On any other error the buffer may be partly
// written and must not be used.
bool SystemRandom(uint8_t* bytes, size_t count) {
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += size_t(got);
    }
    return true;
}

}  // namespace

ServerSecretaryRelay::ServerSecretaryRelay() : ServerSecretaryRelay(SystemRandom) {}

// An empty function is accepted here; GenerateAccessCode then reports it as a failed source.
ServerSecretaryRelay::ServerSecretaryRelay(RandomSource random) : m_random(std::move(random)) {}

// Affects URLs built from now on. Requests that already have their URL keep the old address.
void ServerSecretaryRelay::SetRoomServiceAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(s_addressMutex);
    RoomServiceAddress() = WithoutTrailingSlash(address);
}

std::string ServerSecretaryRelay::GetRoomServiceAddress() { return Base(); }

std::vector<ServerInfo> ServerSecretaryRelay::GetServerInfos(std::string* failure) {
    URLRequestPtr request = MakeRequest(URLRequest::POST, ServiceURL("prepareAndSendRooms"));
    request->SetData(RoomService::ProcessorHashBody(StateSync::StateProcessorRegister::GetProcessorHash()));
    Json::Value answer;
    if (!UsableJson(Exchange(request), Json::arrayValue, answer, failure)) return {};
    return RoomService::ServersFromJson(answer);
}

std::shared_ptr<const ServerSecretaryRelay::PendingRoom> ServerSecretaryRelay::StartFindPrivateRoom(
    const std::string& accessCode) {
    // The callback and the caller share ownership, so the record outlives a caller that drops its
    // pointer before the answer arrives.
    auto pending = std::make_shared<PendingRoom>();
    CurlInstance& service = CurlInstance::GetInstance();
    if (!service.IsStarted()) {
        Print(LogError, "The room service can not be asked: no request service runs");
        // The result is complete before the record is handed out, so the caller's first poll ends
        // the lookup and no special case for a stopped service is needed.
        pending->result = RoomNotFound();
        pending->done = true;
        return pending;
    }
    URLRequestPtr request =
        MakeRequest(URLRequest::POST, ServiceURL("findPrivateInstance", EscapePathSegment(accessCode)));
    // The worker fills the record and sets the flag last; the caller reads only after it.
    request->SetResponseCallback([pending](URLResponsePtr response) {
        // No failure text can be handed back from here; the reason for an unusable answer goes to
        // the log alone.
        pending->result = FoundRoom(response, nullptr);
        // The default sequentially consistent store publishes `result`: a thread that reads true
        // from `done` also sees the finished room. Writing `result` after this line would be a
        // data race.
        pending->done.store(true);
    });
    service.AddRequest(request);
    return pending;
}

ServerInfo ServerSecretaryRelay::FindPrivateRoom(const std::string& accessCode, std::string* failure) {
    URLRequestPtr request =
        MakeRequest(URLRequest::POST, ServiceURL("findPrivateInstance", EscapePathSegment(accessCode)));
    return FoundRoom(Exchange(request), failure);
}

std::vector<PrivateRoomInfo> ServerSecretaryRelay::GetPrivateRooms(std::string* failure) const {
    Json::Value answer;
    const URLResponsePtr response = Exchange(MakeRequest(URLRequest::POST, ServiceURL("getScheduledRoomsForKey")));
    if (!UsableJson(response, Json::arrayValue, answer, failure)) return {};
    return RoomService::RoomsFromJson(answer);
}

// The booking travels wholly in the path, so the order of the pieces is its meaning. Numbers are
// not padded: minute 5 is sent as "5", not "05". Success is judged by status 200 alone; the body
// is not read.
bool ServerSecretaryRelay::SchedulePrivateInstance(const PrivateRoomInfo& room) const {
    const std::string url =
        ServiceURL("schedulePrivateInstance", std::to_string(room.year), std::to_string(room.month),
                   std::to_string(room.day), std::to_string(room.hour), std::to_string(room.minute),
                   EscapePathSegment(room.accessCode), RoomService::DurationText(room.duration),
                   EscapePathSegment(StateSync::StateProcessorRegister::GetProcessorHash()));
    return Answered(Exchange(MakeRequest(URLRequest::POST, url)));
}

bool ServerSecretaryRelay::DeleteScheduledRoom(const std::string& accessCode) {
    const std::string url = ServiceURL("cancelScheduledRoom", EscapePathSegment(accessCode));
    return Answered(Exchange(MakeRequest(URLRequest::POST, url)));
}

// Hands CodeFromBytes one byte at a time from a 32-byte block. `used` starts at the block's size,
// so the first byte asked for triggers a fill, and so does the 33rd if many bytes were skipped.
// The test of `m_random` comes before the call because calling an empty std::function throws.
std::string ServerSecretaryRelay::GenerateAccessCode() const {
    uint8_t bytes[32];
    size_t used = sizeof(bytes);
    return RoomService::CodeFromBytes([&]() -> int {
        if (used == sizeof(bytes)) {
            if (!m_random || !m_random(bytes, sizeof(bytes))) return -1;
            used = 0;
        }
        return bytes[used++];
    });
}

std::string ServerSecretaryRelay::GetAccessCode() const {
    const URLResponsePtr response = Exchange(MakeRequest(URLRequest::GET, ServiceURL("getAccessCodes")));
    // Without a status 200 the list stays empty, so the first code drawn is returned unchecked
    // against the service.
    const std::vector<std::string> inUse =
        Answered(response) ? RoomService::CodesFromJson(response->GetJSON()) : std::vector<std::string>();
    for (int draw = 0; draw < k_codeDraws; ++draw) {
        std::string code = GenerateAccessCode();
        // An empty code means the random source failed, so the remaining draws are not tried.
        if (code.empty()) {
            Print(LogError, "No access code: the random source failed");
            return {};
        }
        if (std::find(inUse.begin(), inUse.end(), code) == inUse.end()) return code;
    }
    Print(LogError, "No access code: %d draws in a row were all in use", k_codeDraws);
    return {};
}

bool ServerSecretaryRelay::checkValidRoomHash(const std::string& hash) {
    const URLResponsePtr response =
        Exchange(MakeRequest(URLRequest::GET, ServiceURL("checkValidRoomHash", EscapePathSegment(hash))));
    if (!Answered(response)) return false;
    std::string body;
    response->GetBodyString(body);
    // The comparison is exact: "true" or "True" followed by a line break counts as invalid.
    return body == "True";
}

void ServerSecretaryRelay::DeleteTokenPath() {
    // Only the file: a folder of that name is not the relay's to remove.
    if (KZ::FileSystem::IsFile("token.json", KZ::Location::ProgramData))
        KZ::FileSystem::Delete("token.json", KZ::Location::ProgramData);
}

void ServerSecretaryRelay::PostServerStatus(const std::string& body) {
    // JoinUrlPath puts slashes only between pieces, so the final one is added by hand.
    URLRequestPtr request = MakeRequest(URLRequest::POST, ServiceURL("acceptServerStatus") + "/");
    request->SetData(body);
    CurlInstance::GetInstance().AddRequest(request);
}
