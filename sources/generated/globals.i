// The global log and dump functions and the audio scrambling key.
%{
#include "kzframework/kzassert.h"
#include "bindings/audiokeyexport.h"
%}

typedef void (*LoggingFuncType)(const char*, va_list);
typedef void (*DumpLogFuncType)();
extern LoggingFuncType LoggingFunc;
extern DumpLogFuncType DumpLog;

%rename(s_audioEncryptionKey_get) QvBindings::GetAudioEncryptionKey;
%rename(s_audioEncryptionKey_set) QvBindings::SetAudioEncryptionKey;
namespace QvBindings {
std::string GetAudioEncryptionKey();
void SetAudioEncryptionKey(const std::string& key);
}
