/*
 * Forwards the host's log, message and configuration calls to the engine's global functions and to
 * ConfigManager. Texts pass through HostText and then go in as the argument of a fixed "%s"
 * format, so a percent sign in them cannot make the engine read arguments that were not passed.
 * Configuration calls that take a name test it with HasName first and return a neutral value when
 * it is null. The graphics queries ask CheckFrameThread first and answer false, without reaching
 * the engine's query, when it refuses.
 */
#include "bindings/hostfunctions.h"

#include "bindings/bindingsruntime.h"
#include "bindings/framethreadcheck.h"
#include "bindings/hosttext.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzglutils.h"

namespace QvBindings {

namespace {
// A variable's name is the host's pointer: null is refused rather than read.
bool HasName(const char* name) {
    // Setting the pending exception does not unwind the C++ stack: control comes back here, so a
    // caller must test the result and leave by itself before it uses the name.
    if (name) return true;
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "null string", 0);
    return false;
}
}  // namespace

void Print(int type, const char* text) { ::Print(type, "%s", HostText(text).c_str()); }

void PrintFunc(const char* text) { ::PrintFunc("%s", HostText(text).c_str()); }

void PrintFuncWithArguments(const char* text, const void* arguments) {
    if (!arguments) {
        SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "Attempt to dereference null va_list", 0);
        return;
    }
    // The unqualified name finds the QvBindings function above, which converts the text;
    // ::PrintFunc would take the same text as its format.
    PrintFunc(text);
}

double ExpectedPythonPackageVersion() { return 0.0; }

int Ask(const std::vector<std::string>& options, const char* text) {
    return ::Ask(options, "%s", HostText(text).c_str());
}

int AssertMessage(const char* file, int line, const char* condition, const char* message) {
    // File and condition bypass HostText, so a "%%" in them is handed on as two characters; a null
    // one becomes an empty text.
    return ::AssertMessage(file ? file : "", line, condition ? condition : "", "%s", HostText(message).c_str());
}

void ErrorMessage(const char* text) { ::ErrorMessage("%s", HostText(text).c_str()); }

void NotificationMessage(const char* text) { ::NotificationMessage("%s", HostText(text).c_str()); }

int ConfigGetInt(const char* name) { return HasName(name) ? ConfigManager::GetIntVariable(name) : 0; }
float ConfigGetFloat(const char* name) { return HasName(name) ? ConfigManager::GetFloatVariable(name) : 0.0f; }
std::string ConfigGetString(const char* name) { return HasName(name) ? ConfigManager::GetStringVariable(name) : ""; }

void ConfigSetInt(const char* name, int value) {
    if (!HasName(name)) return;
    ConfigManager::SetIntVariable(name, value);
    ConfigManager::SaveConfig();
}
void ConfigSetFloat(const char* name, float value) {
    if (!HasName(name)) return;
    ConfigManager::SetFloatVariable(name, value);
    ConfigManager::SaveConfig();
}
void ConfigSetString(const char* name, const std::string& value) {
    if (!HasName(name)) return;
    ConfigManager::SetStringVariable(name, value);
    ConfigManager::SaveConfig();
}
void ConfigLoad() { ConfigManager::LoadConfig(); }
void ConfigReset() { ConfigManager::ResetConfig(); }
void ConfigSave() { ConfigManager::SaveConfig(); }
void ConfigResetVariable(const char* name) {
    if (HasName(name)) ConfigManager::ResetVariable(name);
}

bool HasGeometryShaders() { return CheckFrameThread("CSharp_HasGeometryShaders") && ::HasGeometryShaders(); }
bool HasShader4() { return CheckFrameThread("CSharp_HasShader4") && ::HasShader4(); }
bool HasSPIRV() { return CheckFrameThread("CSharp_HasSPIRV") && ::HasSPIRV(); }

}  // namespace QvBindings
