/*
 * Turns the bytes of a received request into a running command, and packs a request for the
 * sending side. StartRequest is the way in for the engine: it checks the bytes, picks the command
 * by its id, or one that answers with the reason for a refusal, and runs it on the calling thread.
 * The rules of the format are settled in CheckRequest, so PayloadText and SplitFields can work on
 * the text without checking it again. Nothing is kept here between calls.
 */
#include "ipc/ipcrequest.h"

#include <cstring>

#include "ipc/ipccommand.h"
#include "ipc/ipccommands.h"

namespace Ipc {

namespace {

// The answer to a request that cannot be served: its reason, then the terminator.
class RefusedCommand : public IPCCommand {
public:
    RefusedCommand(std::shared_ptr<const Services> services, KZ::Status refusal)
        : IPCCommand(std::move(services)), m_refusal(std::move(refusal)) {}
    // Ignores the payload, so StartRequest can run a refusal like a real command, even with a null
    // payload.
    void Run(const uint8_t*, size_t) override { Finish(KZ::UserMessage(m_refusal)); }

private:
    const KZ::Status m_refusal;
};

// Relies on the text commands having neighbouring ids, 0 to 3. Id 4 falls outside, so its payload
// is accepted unchecked.
bool TakesText(int32_t id) { return id >= k_openProject && id <= k_exportShaderSettings; }

}  // namespace

// Rounds up, so that a short wait is not reported as none: 1500 ms gives 2499 / 1000 = "2
// seconds", and 1 ms gives "1 second".
std::string SecondsText(std::chrono::milliseconds wait) {
    const long long seconds = (wait.count() + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

KZ::Result<int32_t> CheckRequest(const uint8_t* data, size_t size) {
    if (size < 4)
        return KZ::Status::InvalidArgument("The request has " + std::to_string(size) +
                                           " byte(s); it must start with a 4-byte command id (0 to 4, little-endian).");
    // Shifts give the same id on a host of either byte order. The copy below keeps the bits, so FF
    // FF FF FF becomes -1 and is refused as unknown.
    const uint32_t bits =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    int32_t id = 0;
    std::memcpy(&id, &bits, sizeof(id));
    if (id < k_openProject || id > k_refreshProjectList)
        return KZ::Status::InvalidArgument(
            "Unknown command id " + std::to_string(id) +
            "; the commands are 0 (open), 1 (create), 2 (import shader settings), 3 (export shader settings) "
            "and 4 (refresh the project list).");
    if (!TakesText(id)) return id;
    const uint8_t* payload = data + 4;
    const size_t count = size - 4;
    const std::string command = std::to_string(id);
    // Must come before the checks below: with a count of 0, count - 1 would wrap around.
    if (count == 0)
        return KZ::Status::InvalidArgument("Command " + command +
                                           " needs a text payload ending in a NUL byte; none was sent.");
    if (payload[count - 1] != 0)
        return KZ::Status::InvalidArgument("The payload of command " + command +
                                           " must end in a NUL byte (the last byte is not part of the text); "
                                           "nothing was done.");
    // Leaves out the last byte. A payload of a single NUL searches 0 bytes and passes as an empty
    // text.
    if (std::memchr(payload, 0, count - 1) != nullptr)
        return KZ::Status::InvalidArgument("The payload of command " + command +
                                           " holds a NUL byte inside its text; nothing was done.");
    return id;
}

std::string PayloadText(const uint8_t* payload, size_t size) {
    if (!payload || size == 0) return {};
    // Drops the last byte without looking at it; CheckRequest has made sure it is the NUL.
    return std::string(reinterpret_cast<const char*>(payload), size - 1);
}

std::vector<std::string> SplitFields(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find(separator, begin);
        // At least one piece is added even for an empty text, so callers may read index 0
        // unchecked. "a\t" gives "a" and "".
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

// Adds no NUL of its own: id 2 with the two bytes 'a' and NUL becomes 02 00 00 00 61 00.
std::vector<uint8_t> EncodeRequest(int32_t id, const std::string& payload) {
    std::vector<uint8_t> bytes(4 + payload.size());
    const uint32_t bits = static_cast<uint32_t>(id);
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(bits >> (8 * i));
    std::memcpy(bytes.data() + 4, payload.data(), payload.size());
    return bytes;
}

std::shared_ptr<IPCCommand> CreateCommand(int32_t id, const std::shared_ptr<const Services>& services) {
    switch (id) {
        case k_openProject: return std::make_shared<OpenProjectCommand>(services);
        case k_createProject: return std::make_shared<CreateProjectCommand>(services);
        case k_importShaderSettings: return std::make_shared<ImportShaderSettingsCommand>(services);
        case k_exportShaderSettings: return std::make_shared<ExportShaderSettingsCommand>(services);
        case k_refreshProjectList: return std::make_shared<RefreshProjectListCommand>(services);
        default: return nullptr;
    }
}

std::shared_ptr<IPCCommand> StartRequest(const uint8_t* data, size_t size,
                                         const std::shared_ptr<const Services>& services) {
    const KZ::Result<int32_t> id = CheckRequest(data, size);
    std::shared_ptr<IPCCommand> command =
        id ? CreateCommand(*id, services) : std::make_shared<RefusedCommand>(services, id.GetStatus());
    // A refused request may be shorter than its id; a plain size - 4 would then wrap to a huge
    // count.
    const size_t count = size > 4 ? size - 4 : 0;
    // A command that throws ends with its reason rather than leaving the caller waiting.
    try {
        // The catch covers what Run throws on this thread, not work that Run has posted elsewhere.
        command->Run(count ? data + 4 : nullptr, count);
    } catch (const std::exception& e) {
        command->Finish(std::string("The request failed: ") + e.what());
    }
    return command;
}

}  // namespace Ipc
