// The C exports a C# host (module libQvistor) drives the engine through. SWIG generates the
// wrapper at build time from these files; the runtime it calls is sources/bindings/.
%module(directors="1") libQvistor

%include "runtime.i"
%include "globals.i"
%include "callbacks.i"
%include "values.i"
%include "objects.i"
%include "files.i"
%include "fileexports.i"
%include "rasterexports.i"
%include "projects.i"
%include "application.i"
%include "adapters.i"
%include "readerexports.i"
%include "containers.i"
%include "projectexports.i"
%include "conversionexports.i"
%include "functions.i"
%include "scripting.i"
%include "servers.i"
