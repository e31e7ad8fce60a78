#pragma once
// Whether a file starts (at its current position) with the multiplayer protocol id.
#include "kzframework/kzfilesystem/kzfilehandle.h"

// Reads 4 bytes; a short read or another id gives false.
bool QvistorPrefix(KZ::FileHandle& file);
