#pragma once

namespace QvApp {

// `qvistor labels PROJECT [add|remove TEXT]`: the label texts of the project's current
// experiment, which the label tool places; argv[0] is the command. Exit 0 done, 1 refused or
// failed (nothing changed), 2 bad arguments.
int LabelsCommand(int argc, char** argv);

}  // namespace QvApp
