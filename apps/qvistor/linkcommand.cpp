/*
 * Holds both ends of a launch link. LinkCommand sends a text over DDE to the engine's service and
 * waits for the result, while ReceiveLaunchLinks registers a printer in the running view that
 * writes each link it is handed to standard output.
 */
#include "apps/qvistor/linkcommand.h"

#include <cstdio>
#include <string>

#include "apps/qvistor/commandfailure.h"
#include "application/core/core.h"
#include "application/services/host/ddehandler.h"
#include "platform/csharpcallback.h"
#include "platform/ddelink.h"

namespace QvApp {

namespace {

class LinkPrinter : public CSharpCallback {
public:
    void PerformVoidCallbackStringArg(std::string link) override {
        printf("Data-sharing link: %s\n", link.c_str());
        // Output to a pipe is buffered in blocks; without the flush a reader could wait long for
        // the line.
        fflush(stdout);
    }
};

}  // namespace

void ReceiveLaunchLinks(Core& core) {
    // Static because the handler is given its address and may call it after this function has
    // returned.
    static LinkPrinter s_printer;
    if (DDEHandler* dde = core.GetDDEHandler()) {
        dde->SetVaultraLinkCallback(&s_printer);
        dde->SetVaultraCheckEnabled(true);
    }
}

// Exit 0 when the engine took the request, 1 when none runs or it refused, 2 for bad use.
int LinkCommand(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: qvistor link TEXT [--topic TOPIC]\n");
        return 2;
    }
    std::string topic = DDEHandler::k_topicName;
    if (argc == 4) {
        if (std::string(argv[2]) != "--topic") {
            fprintf(stderr, "usage: qvistor link TEXT [--topic TOPIC]\n");
            return 2;
        }
        topic = argv[3];
    }
    std::string why;
    const auto result = Platform::Dde::SendExecute(DDEHandler::k_serviceName, topic, argv[1], &why);
    // Anything but an acknowledgement is a failure, explained by the text in why.
    if (result != Platform::Dde::SendResult::Acknowledged) {
        return CommandFailed(why);
    }
    printf("The engine took the request.\n");
    return 0;
}

}  // namespace QvApp
