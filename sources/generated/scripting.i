// The host's view of the engine's Python side: the script runner and the package-version
// query are empty (they answer ""), the expected package version is none (0.0), and
// InitSkimage adds the program's "python" folder to the interpreter's search path.
%{
#include "bindings/hostfunctions.h"
#include "pythonbridge/pythonbridge.h"
%}

%rename(RunPythonScript) Pyqvistor::RunPythonScript;
%rename(GetExpectedQvistorPythonPackageVersion) QvBindings::ExpectedPythonPackageVersion;

namespace Pyqvistor {
std::string RunPythonScript(const std::string& script, const std::vector< std::string >& arguments);
}
namespace QvBindings {
double ExpectedPythonPackageVersion();
}
void InitSkimage();
std::string GetPackageVersionString(std::string package);
