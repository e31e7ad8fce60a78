#pragma once
// Texts a host gives to the log and message exports. The engine's functions take formats,
// but a host's text has no arguments to go with it: only "%%" acts (as one percent sign),
// and every other "%" sequence ("%s", "%n", a lone "%") is shown as written.
#include <string>

std::string HostText(const char* text);
