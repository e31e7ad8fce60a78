#pragma once
// The free functions and static members the host calls, in the form the exports take them:
// texts pass through HostText (no host text is ever used as a format), the configuration
// setters save at once, and the OpenGL feature tests run only on the frame thread.
#include <string>
#include <vector>

namespace KZ {
class FileHandle;
}

namespace QvBindings {

void Print(int type, const char* text);
void PrintFunc(const char* text);
// The form with an argument list: the host's text is taken as already formatted (only "%%"
// acts) and the list is never read; a null list is refused ("Attempt to dereference null
// va_list") and nothing is logged.
void PrintFuncWithArguments(const char* text, const void* arguments);
int Ask(const std::vector<std::string>& options, const char* text);
int AssertMessage(const char* file, int line, const char* condition, const char* message);
void ErrorMessage(const char* text);
void NotificationMessage(const char* text);

int ConfigGetInt(const char* name);
float ConfigGetFloat(const char* name);
std::string ConfigGetString(const char* name);
void ConfigSetInt(const char* name, int value);
void ConfigSetFloat(const char* name, float value);
void ConfigSetString(const char* name, const std::string& value);
void ConfigLoad();
void ConfigReset();
void ConfigSave();
void ConfigResetVariable(const char* name);

// The version of the Python package this engine expects: none (0.0).
double ExpectedPythonPackageVersion();

bool HasGeometryShaders();
bool HasShader4();
bool HasSPIRV();

}  // namespace QvBindings
