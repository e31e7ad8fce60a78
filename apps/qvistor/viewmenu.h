#pragma once
#include <string>

class ExecutionDriver;

namespace QvApp {

// Opens the application's project list ("list") or help menu ("help") as the host would,
// and prints the menu then on top: "Menu: <id> open|closed, <n> state(s)".
void OpenMenuForView(ExecutionDriver& driver, const std::string& menu);

}  // namespace QvApp
