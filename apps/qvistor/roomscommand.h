#pragma once

namespace QvApp {

// `qvistor rooms list | book YYYY-MM-DD HH:MM DURATION | mine | cancel CODE | find CODE
// [--room-service URL] [--timeout SECONDS]`: argv[0] is "rooms". The room web service's public
// rooms and this user's private rooms; `book` prints the new access code.
int RoomsCommand(int argc, char** argv);

}  // namespace QvApp
