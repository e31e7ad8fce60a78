/*
 * Sends one request to a running engine: options are read first, then the id, then the fields that
 * make up the payload. Without --address the default address is chosen only after the arguments
 * have passed. Bad arguments return before any connection is tried.
 */
#include "apps/qvistor/ipcclient.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "ipc/ipcaddress.h"
#include "ipc/nngdialer.h"

namespace QvApp {

namespace {

constexpr const char* k_ipcUsage =
    "usage: qvistor ipc [--address ADDRESS] [--timeout SECONDS] [--no-nul] ID [FIELD...]\n";

bool ParseInt(const char* text, long long low, long long high, long long& value) {
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    // The whole text must be used up, so "12x" and an empty text fail, as does a number outside
    // low to high.
    return result.ec == std::errc() && result.ptr == end && value >= low && value <= high;
}

}  // namespace

int SendIpcRequest(int argc, char** argv) {
    std::optional<std::string> address;
    long long timeout = NNGDialer::k_defaultAnswerTimeoutSeconds;
    bool terminate = true;
    int i = 1;
    // Options end at the first argument without "--", so -5 can be an id, and a field after the id
    // may itself start with "--".
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (option == "--timeout" && i + 1 < argc && ParseInt(argv[i + 1], 1, 86400, timeout)) {
            ++i;
        } else if (option == "--no-nul") {
            terminate = false;
        } else {
            // An option without its value, or a timeout outside 1 to 86400, ends here as well.
            fputs(k_ipcUsage, stderr);
            return 2;
        }
    }
    long long id = 0;
    if (i >= argc || !ParseInt(argv[i], INT32_MIN, INT32_MAX, id)) {
        fputs(k_ipcUsage, stderr);
        return 2;
    }
    // The fields joined by tabs, then the NUL the engine drops; no fields, no payload.
    std::string payload;
    // Fields "a" and "b" become a, tab, b and, unless --no-nul was given, a closing NUL: four
    // bytes.
    for (int f = i + 1; f < argc; ++f) {
        if (f > i + 1) payload.push_back('\t');
        payload.append(argv[f]);
    }
    if (argc > i + 1 && terminate) payload.push_back('\0');
    if (!address) {
        const Ipc::AddressChoice choice = Ipc::ChooseDefaultAddress();
        // No private folder for the channel: no engine of this user can be there.
        if (choice.address.empty() && !choice.problem.empty())
            return CommandFailed(KZ::Status::IOError(choice.problem));
        // A problem that still left an address is only noted, and the request goes on.
        if (!choice.problem.empty()) CommandNote("%s", choice.problem.c_str());
        address = choice.address;
    }
    // Also reached when --address was given an empty text.
    if (address->empty()) {
        return CommandFailed("no IPC address is set (QVISTOR_IPC_ADDRESS is empty); give --address", 2);
    }
    NNGDialer dialer(*address);
    dialer.SetAnswerTimeout(int(timeout));
    if (!dialer.Connect()) {
        return CommandFailed(Refusal("no engine answers at %s", address->c_str()));
    }
    return dialer.SendMessage(int32_t(id), payload) == 0 ? 0 : 1;
}

}  // namespace QvApp
