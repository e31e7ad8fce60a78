#pragma once
// The process-wide cache of built programs, one per combination of stage files and defines.
#include <map>
#include <memory>
#include <string>

namespace KZ {

class Shader;

class ShaderManager {
public:
    static ShaderManager& GetInstance();
    ~ShaderManager();
    ShaderManager(const ShaderManager&) = delete;
    ShaderManager& operator=(const ShaderManager&) = delete;

    // Joined in front of every file name ("shaders/"); empty until the application sets it.
    void SetShaderFolder(const std::string& folder) { m_folder = folder; }
    const std::string& GetShaderFolder() const { return m_folder; }

    // Non-owning pointers, valid for the rest of the process. Note the order: fragment
    // file first; an empty geometry name means no geometry stage.
    Shader* GetShader(const std::string& fragmentFile, const std::string& vertexFile,
                      const std::string& geometryFile = std::string());
    Shader* GetComputeShader(const std::string& computeFile);
    Shader* GetShaderWithDefines(const std::string& defines, const std::string& fragmentFile,
                                 const std::string& vertexFile, const std::string& geometryFile = std::string());
    Shader* GetComputeShaderWithDefines(const std::string& defines, const std::string& computeFile);

    static std::string MakeKey(const std::string& defines, const std::string& fragmentFile,
                               const std::string& vertexFile, const std::string& geometryFile);
    static std::string MakeComputeKey(const std::string& defines, const std::string& computeFile);

    // Drops every entry and deletes its program. Pointers handed out before die.
    void Clear();

private:
    ShaderManager() = default;

    struct Entry;
    Shader* Request(const std::string& key, const std::string& defines, const std::string files[3], bool compute);

    std::string m_folder;
    std::map<std::string, std::unique_ptr<Entry>> m_cache;
};

}  // namespace KZ
