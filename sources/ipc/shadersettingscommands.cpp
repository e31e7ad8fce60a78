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
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The open volume project's render schemes; null with the text to answer otherwise.
RenderSchemes* OpenRenderSchemes(const Ipc::Services& services, const char* action, std::string& why) {
    BaseProject* project = services.project ? services.project() : nullptr;
    if (!project) {
        why = std::string("Cannot ") + action + " shader settings because no project is open.";
        return nullptr;
    }
    VoxelProject* voxels = BaseProject::ToVoxelProject(project);
    RenderSchemes* schemes = voxels ? voxels->GetRenderSchemes() : nullptr;
    if (!schemes) why = std::string("Cannot ") + action + " shader settings because the open project has no volume.";
    return schemes;
}

// Reads and parses a settings file; false with the text to answer.
bool ReadSettingsFile(const std::string& path, Json::Value& document, std::string& why) {
    // Only a regular file: a pipe or a device would never end.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        why = "Could not open shader settings JSON file at " + Quoted(path) + ".";
        return false;
    }
    const KZ::FileHandle file = KZ::OpenDiskFile(path, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        why = "Could not open shader settings JSON file at " + Quoted(path) + ".";
        return false;
    }
    if (file.GetSize() > Ipc::k_maxShaderSettingsBytes) {
        why = "The file at " + Quoted(path) + " is too large to be shader settings; nothing was applied.";
        return false;
    }
    std::string text;
    if (!file.ReadString(text)) {
        why = "The file at " + Quoted(path) +
              " is not a shader settings file (a byte count and that many bytes of JSON); nothing was applied.";
        return false;
    }
    KZ::JsonParseOptions options;
    options.allowComments = true;
    std::string errors;
    if (!KZ::ParseJsonText(text, document, &errors, options) || !document.isObject()) {
        if (errors.empty()) errors = "the document is not a JSON object";
        while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
        // One line of answer: the reader's lines joined.
        for (size_t at = errors.find('\n'); at != std::string::npos; at = errors.find('\n', at))
            errors.replace(at, 1, "; ");
        why = "The shader settings in " + Quoted(path) + " are not valid JSON (" + errors + "); nothing was applied.";
        return false;
    }
    return true;
}

// Writes the settings beside the target and renames them into place: a failed write never
// leaves a half file under the real name.
bool WriteSettingsFile(const std::string& path, const std::string& line, std::string& why) {
    namespace fs = std::filesystem;
    const std::string failed = "Could not open file " + Quoted(path) + " for writing.";
    std::error_code error;
    if (path.empty() || fs::is_directory(path, error)) {
        why = failed;
        return false;
    }
    const fs::path target(path);
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()));
    bool written = false;
    {
        const KZ::FileHandle file = KZ::OpenDiskFile(temporary, KZ::IFile::FILE_WRITE);
        if (!file.Valid()) {
            why = failed;
            return false;
        }
        written = file.WriteInt(int32_t(line.size())) && file.Write(line.data(), line.size());
        file.Flush();
        written = written && !file.HasFailed();
    }
    if (!written || (fs::rename(temporary, target, error), error)) {
        fs::remove(temporary, error);
        why = "The shader settings could not be written to " + Quoted(path) + ".";
        return false;
    }
    return true;
}

}  // namespace

void ImportShaderSettingsCommand::Run(const uint8_t* payload, size_t size) {
    const std::string path = Ipc::PayloadText(payload, size);
    // The file is read here, off the frame thread; only applying it happens there.
    auto document = std::make_shared<Json::Value>();
    std::string fileError;
    const bool readable = ReadSettingsFile(path, *document, fileError);
    SetDeadline(Clock::now() + GetServices().frameThreadWait,
                "The engine did not take up the shader settings within " +
                    Ipc::SecondsText(GetServices().frameThreadWait) + "; nothing was applied.");
    auto self = shared_from_this();
    AwaitFrame();
    GetServices().postToFrameThread([self, path, document, readable, fileError] {
        if (!self->Claim()) return;
        std::string why;
        RenderSchemes* schemes = OpenRenderSchemes(self->GetServices(), "import", why);
        if (!schemes) {
            self->Finish(why);
        } else if (!readable) {
            self->Finish(fileError);
        } else if (!schemes->Deserialize(*document)) {
            self->Finish("The shader settings in " + Quoted(path) + " were refused; nothing was applied.");
        } else {
            self->Finish("Loaded shader settings from " + Quoted(path) + ".");
        }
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
        std::string why;
        const RenderSchemes* schemes = OpenRenderSchemes(self->GetServices(), "export", why);
        if (!schemes) {
            self->Finish(why);
            return;
        }
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        const std::string line = Json::writeString(builder, schemes->Serialize()) + "\n";
        // The file is written off the frame thread.
        self->GetServices().runTask([self, path, line] {
            std::string failure;
            if (!WriteSettingsFile(path, line, failure))
                self->Finish(failure);
            else
                self->Finish("Exported shader settings to " + Quoted(path) + ".");
        });
    });
}
