// Import and export of the open project's shader settings. The file holds the settings as
// one line of compact JSON and a line feed, stored as a serialised string (a signed 32-bit
// little-endian byte count, then the bytes).
#include <json/reader.h>
#include <json/writer.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "volume/renderschemes/renderschemes.h"
#include "ipc/ipccommands.h"
#include "ipc/ipcrequest.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzresult.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The open volume project's render schemes, or the text to answer.
KZ::Result<RenderSchemes*> OpenRenderSchemes(const Ipc::Services& services, const char* action) {
    BaseProject* project = services.project ? services.project() : nullptr;
    if (!project)
        return KZ::Status::InvalidArgument(std::string("Cannot ") + action +
                                           " shader settings because no project is open.");
    VoxelProject* voxels = BaseProject::ToVoxelProject(project);
    RenderSchemes* schemes = voxels ? voxels->GetRenderSchemes() : nullptr;
    if (!schemes)
        return KZ::Status::InvalidArgument(std::string("Cannot ") + action +
                                           " shader settings because the open project has no volume.");
    return schemes;
}

// Reads and parses a settings file; a failure is the text to answer.
KZ::Result<Json::Value> ReadSettingsFile(const std::string& path) {
    // Only a regular file: a pipe or a device would never end.
    std::error_code error;
    const std::string unopened = "Could not open shader settings JSON file at " + Quoted(path) + ".";
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return KZ::Status::NotFound(unopened);
    const KZ::FileHandle file = KZ::OpenDiskFile(path, KZ::IFile::FILE_READ);
    if (!file.Valid()) return KZ::Status::IOError(unopened);
    if (file.GetSize() > Ipc::k_maxShaderSettingsBytes)
        return KZ::Status::InvalidArgument("The file at " + Quoted(path) +
                                           " is too large to be shader settings; nothing was applied.");
    std::string text;
    if (!file.ReadString(text))
        return KZ::Status::Corrupt("The file at " + Quoted(path) +
                                   " is not a shader settings file (a byte count and that many bytes of JSON); "
                                   "nothing was applied.");
    KZ::JsonParseOptions options;
    options.allowComments = true;
    std::string errors;
    Json::Value document;
    if (!KZ::ParseJsonText(text, document, &errors, options) || !document.isObject()) {
        if (errors.empty()) errors = "the document is not a JSON object";
        while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
        // One line of answer: the reader's lines joined.
        for (size_t at = errors.find('\n'); at != std::string::npos; at = errors.find('\n', at))
            errors.replace(at, 1, "; ");
        return KZ::Status::Corrupt("The shader settings in " + Quoted(path) + " are not valid JSON (" + errors +
                                   "); nothing was applied.");
    }
    return document;
}

// Writes the settings beside the target and renames them into place: a failed write never
// leaves a half file under the real name. A failure is the text to answer.
KZ::Status WriteSettingsFile(const std::string& path, const std::string& line) {
    namespace fs = std::filesystem;
    const std::string failed = "Could not open file " + Quoted(path) + " for writing.";
    std::error_code error;
    if (path.empty() || fs::is_directory(path, error)) return KZ::Status::InvalidArgument(failed);
    const fs::path target(path);
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()));
    bool written = false;
    {
        const KZ::FileHandle file = KZ::OpenDiskFile(temporary, KZ::IFile::FILE_WRITE);
        if (!file.Valid()) return KZ::Status::IOError(failed);
        written = file.WriteInt(int32_t(line.size())) && file.Write(line.data(), line.size());
        file.Flush();
        written = written && !file.HasFailed();
    }
    if (!written || (fs::rename(temporary, target, error), error)) {
        fs::remove(temporary, error);
        return KZ::Status::IOError("The shader settings could not be written to " + Quoted(path) + ".");
    }
    return KZ::Status::Ok();
}

}  // namespace

void ImportShaderSettingsCommand::Run(const uint8_t* payload, size_t size) {
    const std::string path = Ipc::PayloadText(payload, size);
    // The file is read here, off the frame thread; only applying it happens there.
    auto document = std::make_shared<const KZ::Result<Json::Value>>(ReadSettingsFile(path));
    SetDeadline(Clock::now() + GetServices().frameThreadWait,
                "The engine did not take up the shader settings within " +
                    Ipc::SecondsText(GetServices().frameThreadWait) + "; nothing was applied.");
    auto self = shared_from_this();
    AwaitFrame();
    GetServices().postToFrameThread([self, path, document] {
        if (!self->Claim()) return;
        // No open volume is the first thing said, before anything about the file.
        KZ::Result<RenderSchemes*> schemes = OpenRenderSchemes(self->GetServices(), "import");
        if (!schemes)
            self->Finish(KZ::UserMessage(schemes.GetStatus()));
        else if (!document->IsOk())
            self->Finish(KZ::UserMessage(document->GetStatus()));
        else if (!(*schemes)->Deserialize(document->Value()))
            self->Finish("The shader settings in " + Quoted(path) + " were refused; nothing was applied.");
        else
            self->Finish("Loaded shader settings from " + Quoted(path) + ".");
    });
}

void ExportShaderSettingsCommand::Run(const uint8_t* payload, size_t size) {
    const std::string path = Ipc::PayloadText(payload, size);
    SetDeadline(Clock::now() + GetServices().frameThreadWait,
                "The engine did not hand over its shader settings within " +
                    Ipc::SecondsText(GetServices().frameThreadWait) + "; nothing was written.");
    auto self = shared_from_this();
    AwaitFrame();
    GetServices().postToFrameThread([self, path] {
        if (!self->Claim()) return;
        const KZ::Result<RenderSchemes*> schemes = OpenRenderSchemes(self->GetServices(), "export");
        if (!schemes) {
            self->Finish(KZ::UserMessage(schemes.GetStatus()));
            return;
        }
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        const std::string line = Json::writeString(builder, (*schemes)->Serialize()) + "\n";
        // The file is written off the frame thread.
        self->GetServices().runTask([self, path, line] {
            const KZ::Status written = WriteSettingsFile(path, line);
            self->Finish(written.IsOk() ? "Exported shader settings to " + Quoted(path) + "."
                                        : KZ::UserMessage(written));
        });
    });
}
