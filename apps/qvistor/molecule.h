#pragma once

namespace QvApp {

// `qvistor molecule fetch ID` and `qvistor molecule load FILE`: argv[0] is "molecule".
int MoleculeCommand(int argc, char** argv);

}  // namespace QvApp
