#pragma once
#include <string>

class ExecutionDriver;

namespace QvApp {

// `qvistor cards PROJECT_NAME`: the project's cards, one line each: name, frame, whether
// it holds a pose and an attached project, picture size in bytes, title. With --export the
// card is written as a card file.
int CardsCommand(int argc, char** argv);
// Once the open project has streamed: a card of the view with the window's picture is saved
// and "Saved card PROJECT::NAME" printed. False, said on stderr, when it was not stored.
bool SaveCardWhenStreamed(ExecutionDriver& driver);
// Restores "PROJECT_NAME::CARD" from the card database or a ".qvc" card file and runs frames
// until its projects are open. False, said on stderr, when there is no such card or its
// project did not open.
bool RestoreCardForView(ExecutionDriver& driver, const std::string& card);

}  // namespace QvApp
