#pragma once
#include <string>

#include "kzframework/kzstatus.h"

class ExecutionDriver;

namespace QvApp {

// `qvistor serve-room [NAME] [--port P] [--tcp-port P] [--access-code CODE] [--publish]
// [--room-service URL]`: argv[0] is "serve-room". Hosts a room until SIGINT or SIGTERM, printing
// joins and losses; with --publish the room service hears its status every 10 s.
int ServeRoom(int argc, char** argv);

// Joins the room at "HOST[:PORT]" with the engine's client: asks that server alone who it is,
// connects with `accessCode` and runs frames until the first world state arrived (at most
// 10 seconds). A failure says why: the server does not answer, wants another access code or
// sends no state.
KZ::Status JoinRoom(ExecutionDriver& driver, const std::string& hostPort, const std::string& accessCode);

// Takes the lead of the joined room, as the multiplayer tool's "set teacher" does: the other
// users see this user's menus from then on. Runs frames until the room's state names this user
// (at most 10 seconds); a failure says that it does not.
KZ::Status PresentInRoom(ExecutionDriver& driver);

}  // namespace QvApp
