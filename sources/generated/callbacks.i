// The notification object the host connects its own functions to.
%{
#include "platform/csharpcallback.h"
%}

// The host's text function receives the host string its string callback made of the text.
%typemap(directorin) std::string "$input = SWIG_csharp_string_callback($1.c_str());"

%feature("director") CSharpCallback;
class CSharpCallback {
public:
    virtual ~CSharpCallback();
    virtual void PerformVoidCallback();
    virtual void PerformVoidCallbackStringArg(std::string text);
    virtual void PerformVoidCallbackIntArg(int value);
    virtual void PerformVoidCallbackFloatArg(float value);
};
