#pragma once

namespace QvApp {

// `qvistor molecule fetch ID`, `qvistor molecule load FILE` and `qvistor molecule add PROJECT
// NAME`: argv[0] is "molecule".
int MoleculeCommand(int argc, char** argv);

}  // namespace QvApp
