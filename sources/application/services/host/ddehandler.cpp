/*
 * Records launch requests as they arrive and acts on them later in the frame. ProcessMessages
 * pumps the link, which delivers to DdeCallback; execute data goes on to AcceptExecuteText, which
 * fills one of two waiting slots. The two Check methods empty the slots: one hands a link to the
 * host's callback, the other starts a room lookup and passes its answer to Join in a later call.
 * Slots and link handles are shared by all handlers of the process, while a lookup belongs to one
 * handler.
 */
#include "application/services/host/ddehandler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "kzframework/kzassert.h"
#include "platform/csharpcallback.h"
#include "platform/dialogs.h"

namespace Dde = Platform::Dde;

namespace {

constexpr unsigned k_iconWarning = 0x30;
constexpr unsigned k_iconError = 0x10;

uint32_t s_ddeInstance = 0;
// Applications of this process that started the link and have not freed it yet.
int s_users = 0;
Dde::HSZ s_serviceHandle = 0;
Dde::HSZ s_topicHandle = 0;
std::string s_pendingAccessCode;
bool s_accessCodePending = false;
std::string s_pendingVaultraLink;
bool s_vaultraLinkPending = false;

// A notice for the user: written to the log and shown through the dialog handler, whose
// default answers at once, so the frame never waits on it.
void Notice(Platform::DialogKind kind, const std::string& text, const std::string& caption, unsigned icon) {
    Print(kind == Platform::DialogKind::Error ? LogError : LogWarning, "%s: %s", caption.c_str(), text.c_str());
    Platform::MessageBox(kind, text, caption, icon, {});
}

// Carries the name the room service gives for an unknown code, so Join needs a single test for
// both cases.
ServerInfo NoRoom() {
    ServerInfo server;
    server.name = "DNE";
    return server;
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty part. The
// number of parts is always the number of colons plus one, which AcceptExecuteText relies on.
std::vector<std::string> SplitAtColons(const std::string& text) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(':', begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

}  // namespace

DDEHandler::DDEHandler(Services services) : m_services(std::move(services)) {}

bool DDEHandler::Init() {
    using namespace Platform;
    // A second application of this process shares the running link.
    if (s_users > 0) {
        // Each Init that joins the running link needs its own Free, or the link stays open.
        ++s_users;
        return true;
    }
    bool ok = true;
    if (Dde::DdeInitialize(&s_ddeInstance, &DDEHandler::DdeCallback, Dde::APPCLASS_STANDARD, 0) !=
        Dde::DMLERR_NO_ERROR) {
        Notice(DialogKind::Notification, "DDE Failed to establish connection", "DdeInitialize failed", k_iconWarning);
        ok = false;
    }
    s_serviceHandle = Dde::DdeCreateStringHandle(s_ddeInstance, k_serviceName, Dde::CP_WINANSI);
    s_topicHandle = Dde::DdeCreateStringHandle(s_ddeInstance, k_topicName, Dde::CP_WINANSI);
    if (!s_serviceHandle || !s_topicHandle) {
        Notice(DialogKind::Notification, "DDE Failed to initalize string handle values for Qvistor",
               "DdeCreateStringHandle failed", k_iconWarning);
        ok = false;
    }
    if (!Dde::DdeNameService(s_ddeInstance, s_serviceHandle, 0, Dde::DNS_REGISTER)) {
        Notice(DialogKind::Notification, "DDE Failed to initalize name service for Qvistor", "DdeNameService failed",
               k_iconWarning);
        // Which name and who holds it: the notice alone does not say why links stay away. An
        // error, as a taken IPC address is: the user sees it beside the program's own errors.
        if (const std::string why = Dde::DdeNameServiceProblem(s_ddeInstance); !why.empty())
            Print(LogError, "This engine takes no launch links: %s.", why.c_str());
        ok = false;
    }
    // Counted after a failed step too, so that the Free paired with this Init still releases what
    // was set up.
    s_users = 1;
    return ok;
}

void DDEHandler::Free() {
    // With two users the first Free only lowers the count to 1 and the second closes the link. A
    // Free without an Init does nothing.
    if (s_users == 0 || --s_users > 0) return;
    Dde::DdeUninitialize(s_ddeInstance);
    s_ddeInstance = 0;
    s_serviceHandle = s_topicHandle = 0;
}

void DDEHandler::ProcessMessages() { Dde::DdePump(s_ddeInstance); }

Dde::HDDEDATA DDEHandler::DdeCallback(unsigned type, unsigned, Dde::HCONV, Dde::HSZ topic, Dde::HSZ service,
                                      Dde::HDDEDATA data, uintptr_t, uintptr_t) {
    if (type == Dde::XTYP_CONNECT) {
        Print(LogInfo, "connecting to DDE");
        // A nonzero answer accepts the conversation, and only this pair of topic and service gets
        // one.
        return topic == s_topicHandle && service == s_serviceHandle ? 1 : 0;
    }
    if (type == Dde::XTYP_EXECUTE && topic == s_topicHandle) {
        char bytes[Dde::k_maxExecuteBytes];
        const uint32_t size = Dde::DdeGetData(data, bytes, sizeof(bytes), 0);
        AcceptExecuteText(bytes, size);
        // Acknowledged whatever the text holds: the sender is not told when AcceptExecuteText
        // drops it.
        return Dde::DDE_FACK;
    }
    return 0;
}

void DDEHandler::AcceptExecuteText(const char* bytes, size_t size) {
    // The text ends at its first NUL within what was read, or with the data read (255
    // bytes at most): nothing past the data is ever looked at.
    size = std::min(size, Dde::k_maxExecuteBytes);
    const void* nul = std::memchr(bytes, '\0', size);
    const std::string text(bytes, nul ? static_cast<const char*>(nul) - bytes : size);
    const std::vector<std::string> parts = SplitAtColons(text);
    // Exactly two colons make an access code: "a:b:1234" leaves "1234" waiting. Three or more with
    // "vaultra" as the third part make a link, as in "a:b:vaultra:x", which is kept whole. Other
    // texts are dropped. A newer code replaces a waiting one, but a waiting link keeps newer links
    // out.
    if (parts.size() == 3) {
        s_pendingAccessCode = parts[2];
        s_accessCodePending = true;
    } else if (parts.size() >= 4 && parts[2] == "vaultra" && !s_vaultraLinkPending) {
        s_pendingVaultraLink = text;
        s_vaultraLinkPending = true;
    }
}

bool DDEHandler::IsAccessCodePending() { return s_accessCodePending; }
std::string DDEHandler::GetPendingAccessCode() { return s_pendingAccessCode; }
bool DDEHandler::IsVaultraLinkPending() { return s_vaultraLinkPending; }
std::string DDEHandler::GetPendingVaultraLink() { return s_pendingVaultraLink; }

void DDEHandler::ClearPending() {
    s_pendingAccessCode.clear();
    s_accessCodePending = false;
    s_pendingVaultraLink.clear();
    s_vaultraLinkPending = false;
}

void DDEHandler::CheckForVaultraLaunch() {
    // While the check is disabled a link stays in its slot, until the check is enabled or
    // ClearPending runs.
    if (!m_vaultraCheckEnabled || !s_vaultraLinkPending || s_pendingVaultraLink.size() < 2) return;
    s_vaultraLinkPending = false;
    // Without a callback the link is dropped all the same.
    if (m_vaultraLinkCallback) m_vaultraLinkCallback->PerformVoidCallbackStringArg(s_pendingVaultraLink);
    s_pendingVaultraLink.clear();
}

void DDEHandler::CheckForPrivateServerLaunch() {
    // The room service is asked off the frame thread; its answer is acted on in the frame in
    // which it is there.
    if (m_lookup) {
        // One lookup at a time: a code that arrives meanwhile waits in its slot. The result is
        // read only once done is set.
        if (!m_lookup->done.load()) return;
        // Copied before the reset, which may free the object that holds it.
        const ServerInfo server = m_lookup->result;
        m_lookup.reset();
        Join(m_lookupCode, server);
        m_lookupCode.clear();
    }
    // Also reached right after a Join, so a code that waited for the last lookup starts its own in
    // the same call.
    if (!s_accessCodePending || s_pendingAccessCode.empty()) return;
    m_lookupCode = s_pendingAccessCode;
    s_pendingAccessCode.clear();
    s_accessCodePending = false;
    if (m_services.findPrivateRoom) m_lookup = m_services.findPrivateRoom(m_lookupCode);
    // No lookup could be started. This counts as an unknown code, so the user still gets a notice.
    if (!m_lookup) {
        Join(m_lookupCode, NoRoom());
        m_lookupCode.clear();
    }
}

// Both refusals come before anything in the session is touched: an unknown code or an incompatible
// room leaves narration, recording and a current connection as they are.
void DDEHandler::Join(const std::string& code, const ServerInfo& server) {
    using Platform::DialogKind;
    if (server.name == "DNE") {
        Notice(DialogKind::Error, "Could not find a server with access code: " + code, "Invalid Access Code",
               k_iconError);
        return;
    }
    // Without a processorHash function the hash is empty and matches only a server whose own hash
    // is empty.
    const std::string hash = m_services.processorHash ? m_services.processorHash() : std::string();
    if (server.procHash != hash) {
        Notice(DialogKind::Error, "This version of Qvistor is not compatible with the selected server.",
               "Incompatible Server Version", k_iconError);
        return;
    }
    const auto call = [](const std::function<void()>& f) {
        if (f) f();
    };
    const int narration = m_services.narrationState ? m_services.narrationState() : 0;
    if (narration == 2) call(m_services.stopNarrationPlaying);
    else if (narration == 1) call(m_services.stopNarrationRecording);
    if (m_services.audioRecording && m_services.audioRecording()) call(m_services.stopAudioRecording);
    const int state = m_services.clientState ? m_services.clientState() : -1;
    if (state != 0 && state != 2) return;
    // A connected client is disconnected and torn down first, then takes the same Init and Connect
    // as an offline one.
    if (state == 2) {
        call(m_services.clientDisconnect);
        call(m_services.clientDeinit);
    }
    call(m_services.clientInit);
    Print(LogInfo, "Joining the private room \"%s\"", server.name.c_str());
    if (m_services.clientConnect) m_services.clientConnect(server, "");
}
