#pragma once
// The entry of the PocketSphinx module libqvistor-sphinx.so, which the engine opens on the
// first use of voice commands so that programs without them never map PocketSphinx.
#include "sphinxvoicecontroller/ivoicecontroller.h"

#define QV_SPHINX_ENTRY "QvCreateSphinxVoiceController"

extern "C" {

struct QvSphinxSettings {
    // Holds "en-us/en-us" (acoustic model), "en-us/cmudict-en-us.dict" and the grammar file;
    // ends with a slash.
    const char* languageFolder;
    // A 16 kHz mono 16-bit WAV file played in a loop in place of the microphone; empty or
    // null for the audio device.
    const char* wavFile;
    // Nonzero: the WAV file plays in real time, as a microphone would deliver it. Zero: every
    // read is served at once (measurements).
    int realTime;
    // Level 0 information, 1 warning, 2 a location line written as it is.
    void (*log)(int level, const char* text);
};

// A recogniser ready to listen, or null when it is not (after one warning saying why).
__attribute__((visibility("default"))) VoiceCmd::IVoiceController* QvCreateSphinxVoiceController(
    const QvSphinxSettings* settings);
}
