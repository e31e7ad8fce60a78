#pragma once
// The five commands of the local IPC channel. Each reports to its caller only through the
// texts it queues, and touches the session (projects, library, render schemes, cards) only
// on the frame thread; those commands tell their caller when they wait for a frame still
// being drawn. Refreshing the project list needs no frame and is answered at once.
#include <string>

#include "ipc/ipccommand.h"

// 0: opens a library project by name (field 0), with a second one attached (field 1).
class OpenProjectCommand : public IPCCommand {
public:
    using IPCCommand::IPCCommand;
    void Run(const uint8_t* payload, size_t size) override;
};

// 1: creates a project from a TIFF series (reference file, directory, name, bits, voxel
// size) and adds it to the volume library.
class CreateProjectCommand : public IPCCommand {
public:
    using IPCCommand::IPCCommand;
    void Run(const uint8_t* payload, size_t size) override;
};

// 2: loads the open project's shader settings from a file (the whole text is its path).
class ImportShaderSettingsCommand : public IPCCommand {
public:
    using IPCCommand::IPCCommand;
    void Run(const uint8_t* payload, size_t size) override;
};

// 3: writes the open project's shader settings to a file (the whole text is its path).
class ExportShaderSettingsCommand : public IPCCommand {
public:
    using IPCCommand::IPCCommand;
    void Run(const uint8_t* payload, size_t size) override;
};

// 4: refreshes the host's project list, on the listener thread; the payload is ignored.
class RefreshProjectListCommand : public IPCCommand {
public:
    using IPCCommand::IPCCommand;
    void Run(const uint8_t* payload, size_t size) override;
};

namespace Ipc {
// Shader settings files larger than this are refused unread.
constexpr uint64_t k_maxShaderSettingsBytes = 16u << 20;
// "N seconds" for the texts that say how long was waited.
std::string SecondsText(std::chrono::milliseconds wait);
}  // namespace Ipc
