#pragma once
// The name a new narration (or a video) gets from a script or project name: one plain file
// name. Each run of separators, control characters and ".." becomes one "_", so the file
// stays in its folder;
// a name that is still not plain (empty, a reserved name, too long) gives `fallback`.
#include <string>

std::string PlainRecordingName(const std::string& name, const std::string& fallback);
