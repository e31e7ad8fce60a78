// The free functions and the configuration's static members: log and message boxes (host
// texts are shown as written, "%%" being one percent sign), small helpers and the OpenGL
// feature tests (frame thread only).
%{
#include <cstdarg>
#include "bindings/hostfunctions.h"
#include "kzframework/kzcommon.h"
#include "rendering/kzfbo/kzglutils.h"
#include "multiplayer/protocolprefix.h"
#include "application/frame/qvapplication.h"

namespace QvBindings {
// The captured run is not returned to the host: start and end arrive by value.
inline bool WildCmp(const char* text, const char* pattern) { return ::WildCmp(text, pattern); }
inline bool WildCmp(const char* text, const char* pattern, int index, const char* start, const char* end) {
    return ::WildCmp(text, pattern, index, start, end);
}
inline bool WildDigit(const char* text, const char* pattern) { return ::WildDigit(text, pattern); }
inline bool WildDigit(const char* text, const char* pattern, int index, const char* start, const char* end) {
    return ::WildDigit(text, pattern, index, start, end);
}
}
%}

%rename(Print) QvBindings::Print;
%rename(PrintFunc__SWIG_0) QvBindings::PrintFunc;
%rename(PrintFunc__SWIG_1) QvBindings::PrintFuncWithArguments;
%rename(Ask) QvBindings::Ask;
%rename(AssertMessage) QvBindings::AssertMessage;
%rename(ErrorMessage) QvBindings::ErrorMessage;
%rename(NotificationMessage) QvBindings::NotificationMessage;
%rename(ConfigManager_GetIntVariable) QvBindings::ConfigGetInt;
%rename(ConfigManager_GetFloatVariable) QvBindings::ConfigGetFloat;
%rename(ConfigManager_GetStringVariable) QvBindings::ConfigGetString;
%rename(ConfigManager_SetIntVariable) QvBindings::ConfigSetInt;
%rename(ConfigManager_SetFloatVariable) QvBindings::ConfigSetFloat;
%rename(ConfigManager_SetStringVariable) QvBindings::ConfigSetString;
%rename(ConfigManager_LoadConfig) QvBindings::ConfigLoad;
%rename(ConfigManager_ResetConfig) QvBindings::ConfigReset;
%rename(ConfigManager_SaveConfig) QvBindings::ConfigSave;
%rename(ConfigManager_ResetVariable) QvBindings::ConfigResetVariable;
%rename(HasGeometryShaders) QvBindings::HasGeometryShaders;
%rename(HasShader4) QvBindings::HasShader4;
%rename(HasSPIRV) QvBindings::HasSPIRV;
%rename(WildCmp) QvBindings::WildCmp;
%rename(WildDigit) QvBindings::WildDigit;

namespace QvBindings {
void Print(int type, const char* text);
void PrintFunc(const char* text);
// The host's argument list arrives as an opaque handle.
void PrintFuncWithArguments(const char* text, va_list* arguments);
int Ask(const std::vector< std::string >& options, const char* text);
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
bool HasGeometryShaders();
bool HasShader4();
bool HasSPIRV();
bool WildCmp(const char* text, const char* pattern);
bool WildCmp(const char* text, const char* pattern, int index, const char* start, const char* end);
bool WildDigit(const char* text, const char* pattern);
bool WildDigit(const char* text, const char* pattern, int index, const char* start, const char* end);
}

int CountSetBits(int value);
int ipow(int base, int exponent);
std::string argbInt2rgbaHexStr(const int& colour);
std::string GetCurrentTimestamp();
bool QvistorPrefix(KZ::FileHandle& file);
void SetConsoleColor(int attribute, int high);
