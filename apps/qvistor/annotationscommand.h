#pragma once

namespace QvApp {

// `qvistor annotations PROJECT import|export KIND FILE [--origin O] [--units U]`; argv[0] is
// the command. Exit 0 done, 1 refused or failed (nothing changed), 2 bad arguments.
int Annotations(int argc, char** argv);

}  // namespace QvApp
