#pragma once

namespace QvApp {

// `qvistor library list|rename|delete ...`: the volume library in the program-data folder.
int LibraryCommand(int argc, char** argv);
// `qvistor narrations list|import|export|rename|move|remove ...`: the narration library.
int NarrationsCommand(int argc, char** argv);

}  // namespace QvApp
