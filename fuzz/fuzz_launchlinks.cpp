// Launch requests as another program could send them, and the room service's answer to the
// code they carry: the input up to its first 0x01 byte is the execute data (read as the link
// server reads it, 255 bytes at most), the rest the body of the room lookup's answer. The
// next frames look the code up, join or give their notices, and hand links to the host.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "application/services/host/ddehandler.h"
#include "fuzzsupport.h"
#include "kzframework/jsontext.h"
#include "multiplayer/roomserviceanswers.h"
#include "platform/csharpcallback.h"

namespace {

class Host : public CSharpCallback {
public:
    void PerformVoidCallbackStringArg(std::string link) override { received += link.size(); }
    size_t received = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 1, size));
    const size_t textSize = split ? size_t(split - data) : size;
    const std::string answer = split ? std::string(reinterpret_cast<const char*>(split + 1), size - textSize - 1) : "";
    // Exactly the bytes there are, so that a read past them is caught.
    const std::string text(reinterpret_cast<const char*>(data), textSize);
    DDEHandler::ClearPending();
    DDEHandler::AcceptExecuteText(text.data(), std::min<size_t>(text.size(), Platform::Dde::k_maxExecuteBytes));

    DDEHandler::Services services;
    services.findPrivateRoom = [&answer](const std::string&) {
        auto pending = std::make_shared<ServerSecretaryRelay::PendingRoom>();
        Json::Value value;
        // As the request service reads every answer (nesting limited, nothing after it).
        KZ::JsonParseOptions options;
        options.failIfExtra = true;
        if (KZ::ParseJsonText(answer, value, nullptr, options))
            pending->result = RoomService::ServerFromJson(value);
        else
            pending->result.name = "DNE";
        pending->done = true;
        return pending;
    };
    services.processorHash = [] { return std::string("ours"); };
    int state = 0;
    services.clientState = [&state] { return state; };
    services.clientConnect = [&state](const ServerInfo&, const std::string&) { state = 2; };
    DDEHandler handler(services);
    Host host;
    handler.SetVaultraLinkCallback(&host);
    handler.SetVaultraCheckEnabled(true);
    for (int frame = 0; frame < 3; ++frame) {
        handler.CheckForPrivateServerLaunch();
        handler.CheckForVaultraLaunch();
    }
    return 0;
}
