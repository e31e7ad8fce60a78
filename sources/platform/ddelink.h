#pragma once
// Our stand-in for the Windows DDE management library, as far as a launch-link server needs
// it: an instance with one callback, string handles, a registered service name and execute
// transactions on a topic. A registered service listens on a local socket of this user (an
// abstract name, so nothing is left on disk); `DdePump` delivers what arrived to the callback
// on the calling thread, without ever waiting, as the window-message loop would.
//
// Only peers that run as the same user are served, and a client speaks only to a listener of
// its own user: abstract names have no permissions, so anyone may bind this user's name
// first. An execute's data is read up to `k_maxExecuteBytes`; the rest of a longer message is
// dropped by the socket.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform::Dde {

using HSZ = uintptr_t;
using HCONV = uintptr_t;
using HDDEDATA = uintptr_t;
using Callback = HDDEDATA (*)(unsigned type, unsigned format, HCONV conversation, HSZ topic, HSZ service,
                              HDDEDATA data, uintptr_t data1, uintptr_t data2);

// Transaction types and results, with the values the Windows library gives them.
constexpr unsigned XTYP_CONNECT = 0x1062;
constexpr unsigned XTYP_EXECUTE = 0x4050;
constexpr unsigned XTYP_DISCONNECT = 0x80C2;
constexpr HDDEDATA DDE_FACK = 0x8000;
constexpr unsigned DMLERR_NO_ERROR = 0;
constexpr unsigned DMLERR_DLL_USAGE = 0x4004;
constexpr unsigned APPCLASS_STANDARD = 0;
constexpr unsigned DNS_REGISTER = 1;
constexpr unsigned DNS_UNREGISTER = 2;
constexpr int CP_WINANSI = 1004;

constexpr size_t k_maxExecuteBytes = 255;

// One instance per process at a time: a second initialisation is refused.
unsigned DdeInitialize(uint32_t* instance, Callback callback, unsigned command, unsigned reserved);
bool DdeUninitialize(uint32_t instance);
// Equal texts (ignoring case) give equal handles; 0 for a null text or an unknown instance.
HSZ DdeCreateStringHandle(uint32_t instance, const char* text, int codePage);
// Starts (DNS_REGISTER) or stops (DNS_UNREGISTER) serving the service name.
bool DdeNameService(uint32_t instance, HSZ service, HSZ reserved, unsigned command);
// Why the instance's last registration failed, in words (who holds the name when it is
// taken); empty when it did not fail.
std::string DdeNameServiceProblem(uint32_t instance);
// Copies up to `max` bytes of a transaction's data from `offset`; answers the bytes copied,
// or the data's size when `destination` is null.
uint32_t DdeGetData(HDDEDATA data, void* destination, uint32_t max, uint32_t offset);
// Serves what arrived since the last call: connections, executes and their answers. Never
// blocks. Does nothing without a registered service.
void DdePump(uint32_t instance);

// The client side: connects to the running service's topic and sends one execute text.
// AnotherUser: the name is held by a listener of another user, which is told nothing.
enum class SendResult { Acknowledged, NotAcknowledged, NoServer, Refused, Failed, AnotherUser };
SendResult SendExecute(const std::string& service, const std::string& topic, const std::string& text,
                       std::string* why = nullptr);

// The socket name of a service for this user and home folder (QVISTOR_HOME), so that runs
// with separate homes never meet. Without the leading NUL of the abstract namespace.
std::string ServiceAddress(const std::string& service);

}  // namespace Platform::Dde
