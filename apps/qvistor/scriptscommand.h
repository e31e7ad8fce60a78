#pragma once

namespace QvApp {

// `qvistor scripts python|teleprompter list|create|show|rename|remove ...`: the script
// libraries in the program-data folder.
int ScriptsCommand(int argc, char** argv);

}  // namespace QvApp
