#pragma once

namespace QvApp {

// `qvistor ipc [--address A] [--timeout SECONDS] [--no-nul] ID [FIELD...]`: one request to a
// running engine over the local IPC channel; prints each answer text on a line. Exit 0 when
// the answer ended with its "\t", 1 when no engine answered (or stopped answering), 2 for
// bad arguments.
int SendIpcRequest(int argc, char** argv);

}  // namespace QvApp
