#include "rendering/kzshader/kzshadermanager.h"

#include <filesystem>
#include <functional>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzshader/kzshader.h"

namespace KZ {

// A program that did not build keeps the fingerprint of the files it was built from; a
// later request whose files read differently (fixed, or now present) builds it again into
// the same object, so pointers handed out before stay valid.
struct ShaderManager::Entry {
    Shader shader;
    bool broken = false;
    std::string fingerprint;
};

namespace {

// The bytes of each stage file as the manager would open them: presence, size and hash.
std::string Fingerprint(const FileHandle handles[3]) {
    std::string fingerprint;
    for (int i = 0; i < 3; ++i) {
        const FileHandle& file = handles[i];
        if (!file.Valid()) {
            fingerprint += "-;";
            continue;
        }
        std::string text(static_cast<size_t>(file.GetSize()), '\0');
        file.Seek(0);
        const bool read = file.Read(text.data(), text.size());
        file.Seek(0);
        fingerprint += (read ? std::to_string(text.size()) : std::string("?")) + ":" +
                       std::to_string(std::hash<std::string>{}(text)) + ";";
    }
    return fingerprint;
}

}  // namespace

ShaderManager& ShaderManager::GetInstance() {
    static ShaderManager s_instance;
    return s_instance;
}

ShaderManager::~ShaderManager() = default;

std::string ShaderManager::MakeKey(const std::string& defines, const std::string& fragmentFile,
                                   const std::string& vertexFile, const std::string& geometryFile) {
    return "FS:" + fragmentFile + ";VS:" + vertexFile + ";GS:" + geometryFile + ";D:" + defines;
}

std::string ShaderManager::MakeComputeKey(const std::string& defines, const std::string& computeFile) {
    return "CS:" + computeFile + ";D:" + defines;
}

Shader* ShaderManager::GetShader(const std::string& fragmentFile, const std::string& vertexFile,
                                 const std::string& geometryFile) {
    return GetShaderWithDefines(std::string(), fragmentFile, vertexFile, geometryFile);
}

Shader* ShaderManager::GetComputeShader(const std::string& computeFile) {
    return GetComputeShaderWithDefines(std::string(), computeFile);
}

Shader* ShaderManager::GetShaderWithDefines(const std::string& defines, const std::string& fragmentFile,
                                            const std::string& vertexFile, const std::string& geometryFile) {
    const std::string files[3] = {vertexFile, fragmentFile, geometryFile};
    return Request(MakeKey(defines, fragmentFile, vertexFile, geometryFile), defines, files, false);
}

Shader* ShaderManager::GetComputeShaderWithDefines(const std::string& defines, const std::string& computeFile) {
    const std::string files[3] = {computeFile, std::string(), std::string()};
    return Request(MakeComputeKey(defines, computeFile), defines, files, true);
}

Shader* ShaderManager::Request(const std::string& key, const std::string& defines, const std::string files[3],
                               bool compute) {
    auto found = m_cache.find(key);
    if (found != m_cache.end() && !found->second->broken) return &found->second->shader;

    FileHandle handles[3];
    for (int i = 0; i < 3; ++i) {
        if (files[i].empty()) continue;
        const std::filesystem::path path = std::filesystem::path(m_folder) / files[i];
        handles[i] = FileSystem::OpenFile(path, IFile::FILE_READ, Location::Resources);
        // An absent file keeps its path, so the refusal can name it.
        if (!handles[i].Valid()) handles[i] = FileHandle(IFilePtr(), path);
    }
    std::string fingerprint = Fingerprint(handles);

    Entry* entry = nullptr;
    if (found != m_cache.end()) {
        entry = found->second.get();
        if (entry->fingerprint == fingerprint) return &entry->shader;  // still the same broken files
        Print(LogInfo, "Shader '%s': stage files changed, building again", key.c_str());
        entry->shader.Reset();
    } else {
        entry = m_cache.emplace(key, std::make_unique<Entry>()).first->second.get();
    }

    int result = -1;
    if (!compute && !files[2].empty() && !handles[2].Valid()) {
        // A named geometry stage that is missing would silently give another program.
        Print(LogError, "Shader '%s': geometry stage file '%s' can not be opened", key.c_str(),
              handles[2].GetPath().string().c_str());
    } else {
        result = compute ? entry->shader.LoadCompute(defines.c_str(), key.c_str(), handles[0])
                               : entry->shader.Load(defines.c_str(), key.c_str(), handles[0], handles[1], handles[2]);
    }
    entry->broken = result != 0 || !entry->shader.IsLinked();
    entry->fingerprint = std::move(fingerprint);
    return &entry->shader;
}

void ShaderManager::Clear() { m_cache.clear(); }

}  // namespace KZ
