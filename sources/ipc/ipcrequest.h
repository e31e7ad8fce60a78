#pragma once
// The wire format of the local IPC channel. A request is a signed 32-bit little-endian
// command id followed by its payload: a text and one terminating NUL. The answer is a series
// of texts, each sent with its NUL, ended by the text "\t".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ipc/ipcservices.h"
#include "kzframework/kzresult.h"

class IPCCommand;

namespace Ipc {

enum CommandId : int32_t {
    k_openProject = 0,
    k_createProject = 1,
    k_importShaderSettings = 2,
    k_exportShaderSettings = 3,
    k_refreshProjectList = 4,
};

constexpr const char* k_terminator = "\t";
// The last text of an answer that the engine ended because it is shutting down: the request
// was not completed, and a client reports a failure although the terminator follows.
constexpr const char* k_shuttingDownText = "The engine is shutting down; the request may not have been completed.";

// Checks a received request: its command id, or the text to answer when it cannot be served
// (shorter than the id, an unknown id, or a text payload that is missing, does not end in
// its NUL or holds a NUL before it).
KZ::Result<int32_t> CheckRequest(const uint8_t* data, size_t size);
// The payload text: the payload less its last byte.
std::string PayloadText(const uint8_t* payload, size_t size);
// Splits at every `separator`, keeping empty pieces.
std::vector<std::string> SplitFields(const std::string& text, char separator);
// A request as sent: the id's four bytes, then the payload as it is.
std::vector<uint8_t> EncodeRequest(int32_t id, const std::string& payload);

// The command of an id; empty for an id that names none.
std::shared_ptr<IPCCommand> CreateCommand(int32_t id, const std::shared_ptr<const Services>& services);
// Checks a request and starts its command on this thread: the command that answers it (one
// that only answers the refusal for a request that cannot be served).
std::shared_ptr<IPCCommand> StartRequest(const uint8_t* data, size_t size,
                                         const std::shared_ptr<const Services>& services);

}  // namespace Ipc
