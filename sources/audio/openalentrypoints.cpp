// The OpenAL functions the audio scene and its devices call, forwarded to OpenAL opened when
// the first audio device is. OpenAL and the sound servers it reaches stay out of the start of
// every program that plays no voice (conversions, the command line). Without the library no
// device opens: the calls answer "no device", "no context" and zero.
#include <AL/al.h>
#include <AL/alc.h>

#include <cstdlib>
#include <string>

#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

// Built on the first call, not at program start, which keeps OpenAL out of programs that never get
// here.
Platform::LazyLibrary& OpenAL() {
    static Platform::LazyLibrary s_library(QV_OPENAL_SONAME);
    return s_library;
}

// Finds one function by name and gives null, with the reason logged, when it cannot be had. The
// static below exists once per function type, so its lambda may run several times in a program;
// repeating it changes nothing.
template <class Function>
Function* Entry(const char* name) {
    static const bool s_quiet = [] {
        // OpenAL's own complaints (a missing sound server, no card) stay off standard error:
        // the engine says what it could not open in its own words.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        // The value has no meaning; it only lets a static's initializer run the call above before
        // the first symbol lookup of this type, while OpenAL has yet to read the variable. The
        // final 0 of setenv keeps a level the user has already set.
        return true;
    }();
    (void)s_quiet;
    std::string why;
    void* address = OpenAL().Symbol(name, &why);
    if (!address) Print(LogError, "Voice audio is not available: %s", why.c_str());
    return reinterpret_cast<Function*>(address);
}

}  // namespace

extern "C" {

// ---- devices and contexts ------------------------------------------------------------------
ALCdevice* alcOpenDevice(const ALCchar* name) { QV_FORWARD(alcOpenDevice, nullptr, name); }
ALCboolean alcCloseDevice(ALCdevice* device) { QV_FORWARD(alcCloseDevice, ALC_FALSE, device); }
// The attributes are a list of pairs ended by 0, or null for the defaults.
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes) {
    QV_FORWARD(alcCreateContext, nullptr, device, attributes);
}
void alcDestroyContext(ALCcontext* context) { QV_FORWARD_VOID(alcDestroyContext, context); }
// A null context is valid here and leaves none current.
ALCboolean alcMakeContextCurrent(ALCcontext* context) { QV_FORWARD(alcMakeContextCurrent, ALC_FALSE, context); }
// The null answer is what AudioSource's constructor tests: it stops there and stays without a
// source, so its later calls do not reach OpenAL.
ALCcontext* alcGetCurrentContext(void) { QV_FORWARD(alcGetCurrentContext, nullptr); }
void alcProcessContext(ALCcontext* context) { QV_FORWARD_VOID(alcProcessContext, context); }
ALCdevice* alcGetContextsDevice(ALCcontext* context) { QV_FORWARD(alcGetContextsDevice, nullptr, context); }
// The text belongs to OpenAL and must not be freed. A device list comes as names that each end in
// a zero byte, with an empty name closing the list, so test for null before walking it.
const ALCchar* alcGetString(ALCdevice* device, ALCenum parameter) {
    QV_FORWARD(alcGetString, nullptr, device, parameter);
}
// The fallback is an error code and not ALC_NO_ERROR, so a caller checking for success sees a
// failure.
ALCenum alcGetError(ALCdevice* device) { QV_FORWARD(alcGetError, ALC_INVALID_DEVICE, device); }
// `size` counts integers, not bytes.
void alcGetIntegerv(ALCdevice* device, ALCenum parameter, ALCsizei size, ALCint* values) {
    QV_FORWARD_VOID(alcGetIntegerv, device, parameter, size, values);
}

// ---- capture -------------------------------------------------------------------------------
ALCdevice* alcCaptureOpenDevice(const ALCchar* name, ALCuint frequency, ALCenum format, ALCsizei size) {
    // `size` is the capture buffer's length in sample frames, not bytes.
    QV_FORWARD(alcCaptureOpenDevice, nullptr, name, frequency, format, size);
}
ALCboolean alcCaptureCloseDevice(ALCdevice* device) { QV_FORWARD(alcCaptureCloseDevice, ALC_FALSE, device); }
void alcCaptureStart(ALCdevice* device) { QV_FORWARD_VOID(alcCaptureStart, device); }
void alcCaptureStop(ALCdevice* device) { QV_FORWARD_VOID(alcCaptureStop, device); }
// Also counted in sample frames: 1,354 mono 16-bit samples need 2,708 bytes at `buffer`.
void alcCaptureSamples(ALCdevice* device, ALCvoid* buffer, ALCsizei samples) {
    QV_FORWARD_VOID(alcCaptureSamples, device, buffer, samples);
}

// ---- sources, buffers, listener ------------------------------------------------------------
ALenum alGetError(void) { QV_FORWARD(alGetError, AL_INVALID_OPERATION); }
// Gives no result to test, so AudioSource presets its name to 0 and treats a remaining 0 as
// failure.
void alGenSources(ALsizei n, ALuint* sources) { QV_FORWARD_VOID(alGenSources, n, sources); }
void alDeleteSources(ALsizei n, const ALuint* sources) { QV_FORWARD_VOID(alDeleteSources, n, sources); }
void alGenBuffers(ALsizei n, ALuint* buffers) { QV_FORWARD_VOID(alGenBuffers, n, buffers); }
void alDeleteBuffers(ALsizei n, const ALuint* buffers) { QV_FORWARD_VOID(alDeleteBuffers, n, buffers); }
// Here `size` is in bytes, unlike the capture calls above.
void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency) {
    QV_FORWARD_VOID(alBufferData, buffer, format, data, size, frequency);
}
void alSourcef(ALuint source, ALenum parameter, ALfloat value) { QV_FORWARD_VOID(alSourcef, source, parameter, value); }
void alSourcei(ALuint source, ALenum parameter, ALint value) { QV_FORWARD_VOID(alSourcei, source, parameter, value); }
void alSource3f(ALuint source, ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
    QV_FORWARD_VOID(alSource3f, source, parameter, x, y, z);
}
// Callers preset the value they pass, as GetGain does with 0, so that a call that writes nothing
// still leaves a defined result. The same holds for the other getters.
void alGetSourcef(ALuint source, ALenum parameter, ALfloat* value) {
    QV_FORWARD_VOID(alGetSourcef, source, parameter, value);
}
void alGetSource3f(ALuint source, ALenum parameter, ALfloat* x, ALfloat* y, ALfloat* z) {
    QV_FORWARD_VOID(alGetSource3f, source, parameter, x, y, z);
}
void alGetSourcei(ALuint source, ALenum parameter, ALint* value) {
    QV_FORWARD_VOID(alGetSourcei, source, parameter, value);
}
void alSourceQueueBuffers(ALuint source, ALsizei n, const ALuint* buffers) {
    QV_FORWARD_VOID(alSourceQueueBuffers, source, n, buffers);
}
// Writes n names, so the array needs room for them; asking for more than have been played is an
// error, and none is then taken off.
void alSourceUnqueueBuffers(ALuint source, ALsizei n, ALuint* buffers) {
    QV_FORWARD_VOID(alSourceUnqueueBuffers, source, n, buffers);
}
void alSourcePlay(ALuint source) { QV_FORWARD_VOID(alSourcePlay, source); }
// Stopping marks all queued buffers as played, which lets them be detached.
void alSourceStop(ALuint source) { QV_FORWARD_VOID(alSourceStop, source); }
void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
    QV_FORWARD_VOID(alListener3f, parameter, x, y, z);
}
// No length is passed: the parameter decides how many floats are read, six for AL_ORIENTATION and
// three for AL_POSITION.
void alListenerfv(ALenum parameter, const ALfloat* values) { QV_FORWARD_VOID(alListenerfv, parameter, values); }
// Writes as many floats as the setter reads, so an orientation needs room for six.
void alGetListenerfv(ALenum parameter, ALfloat* values) { QV_FORWARD_VOID(alGetListenerfv, parameter, values); }
void alGetListener3f(ALenum parameter, ALfloat* x, ALfloat* y, ALfloat* z) {
    QV_FORWARD_VOID(alGetListener3f, parameter, x, y, z);
}

}  // extern "C"
