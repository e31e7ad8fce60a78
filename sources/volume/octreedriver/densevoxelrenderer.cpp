#include "volume/octreedriver/densevoxelrenderer.h"

#include <epoxy/gl.h>

#include <string>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/screengrid.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kzglcontext.h"
#include "rendering/kztexture/kztexturemanager.h"

namespace {

// The compute programs of the analysis and mask passes, in slot order.
const char* const k_computeNames[DenseVoxelRenderer::k_computeProgramCount] = {
    "Carve", "Mask", "Count", "Histogram", "Colocal", "IntenVsDis", "Dilate", "MeshMask"};

}  // namespace

std::string DenseVoxelRenderer::ExpandComputeIncludes(const std::string& text, std::string* missing) {
    // One level: a line '#include "name"' becomes the text of shaders/name, followed by a
    // "#line" directive so that what follows keeps its line numbers in compiler messages.
    std::string out;
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        ++lineNumber;
        start = end + 1;
        const std::string directive = "#include \"";
        if (line.compare(0, directive.size(), directive) != 0) {
            out += line;
            if (end < text.size()) out += '\n';
            continue;
        }
        const size_t close = line.find('"', directive.size());
        const std::string name = line.substr(directive.size(), close == std::string::npos ? std::string::npos
                                                                                          : close - directive.size());
        KZ::FileHandle file = close == std::string::npos || name.empty() || name.find('/') != std::string::npos
                                  ? KZ::FileHandle()
                                  : KZ::FileSystem::OpenFile("shaders/" + name, KZ::IFile::FILE_READ,
                                                             KZ::Location::Resources);
        if (!file.Valid()) {
            if (missing) *missing = name;
            return std::string();
        }
        std::string included = file.ReadAll();
        if (!included.empty() && included.back() != '\n') included += '\n';
        out += included + "#line " + std::to_string(lineNumber + 1) + "\n";
    }
    return out;
}

std::unique_ptr<KZ::Shader> DenseVoxelRenderer::LoadComputeProgram(const char* name) {
    // A missing program file is expected until the passes that use it exist: say so once and
    // leave the slot empty rather than build a program that can never link.
    const std::string path = std::string("shaders/") + name + ".cs";
    KZ::FileHandle file = KZ::FileSystem::OpenFile(path, KZ::IFile::FILE_READ, KZ::Location::Resources);
    if (!file.Valid()) {
        Print(LogInfo, "Compute program '%s' not built: '%s' is not among the resources", name, path.c_str());
        return nullptr;
    }
    std::string missing;
    const std::string text = ExpandComputeIncludes(file.ReadAll(), &missing);
    if (text.empty()) {
        Print(LogError, "Compute program '%s' not built: '%s' includes '%s', which is not among the resources", name,
              path.c_str(), missing.c_str());
        return nullptr;
    }
    auto shader = std::make_unique<KZ::Shader>();
    shader->LoadComputeSource("", name, text);
    return shader;
}

namespace {

void SetNearestFilters(VoxelTexture& texture) {
    texture.Bind(6);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    texture.Unbind();
}

// A zero-filled 16-bit raster of the given size; a size the GPU can not hold as one 3D
// texture (or an empty one) gives the 4 x 4 x 4 stand-in, so the texture stays usable.
Raster MakeMaskRaster(const glm::ivec3& size) {
    const glm::ivec3 fallback(4);
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) return Raster::ConstructEmpty(Raster::R16, fallback);
    GLint limit = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    if (limit > 0 && (size.x > limit || size.y > limit || size.z > limit)) {
        QVWARN("Mask volume (%d, %d, %d) exceeds the 3D texture limit %d; mask left empty", size.x, size.y, size.z,
               limit);
        return Raster::ConstructEmpty(Raster::R16, fallback);
    }
    Raster raster = Raster::ConstructEmpty(Raster::R16, size);
    return raster.Valid() ? raster : Raster::ConstructEmpty(Raster::R16, fallback);
}

}  // namespace

DenseVoxelRenderer::DenseVoxelRenderer() : m_cutPlanes(k_cutPlaneCount, glm::vec4(0.0f)) {
    m_cutPlanes[0] = glm::vec4(0.0f, 0.0f, -1.0f, 1000000.0f);
    m_countBuffer = KZ::CreateGLBuffer();
}

// The buffers go with their handles.
DenseVoxelRenderer::~DenseVoxelRenderer() {
    for (auto& program : m_computePrograms) program.reset();
    m_maskOctreeProgram.reset();
    if (!KZ::HasCurrentGLContext()) return;  // the GL objects died with the context
    if (m_depthQuery != 0) glDeleteQueries(1, &m_depthQuery);
    // The program made current last may be one just deleted: a new program given the same
    // name would otherwise be taken for current and never be made so.
    glUseProgram(0);
    KZ::Shader::s_currentProgram = -1;
}

void DenseVoxelRenderer::Init(int16_t gridColumns, int16_t gridRows) {
    KZ::ShaderManager& shaders = KZ::ShaderManager::GetInstance();
    m_blitShader = shaders.GetShader("DVR/voxelBlit.fs", "DVR/voxelBlit.vs");
    for (int i = 0; i < k_computeProgramCount; ++i) {
        if (m_computePrograms[i]) m_computePrograms[i]->Reset();
        m_computePrograms[i] = LoadComputeProgram(k_computeNames[i]);
    }
    if (m_maskOctreeProgram) m_maskOctreeProgram->Reset();
    m_maskOctreeProgram = LoadComputeProgram("MaskOctree");

    const Raster empty = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4));
    m_maskTexture.Create();
    m_maskTexture.Upload(empty);
    m_overlapTexture.Create();
    m_overlapTexture.Upload(empty);

    m_volumeBlendMode = 0;
    m_compositeBlendMode = 4;
    int columns = gridColumns;
    int rows = gridRows;
    const bool columnsFit = ScreenGrid::ClampSide(columns);
    const bool rowsFit = ScreenGrid::ClampSide(rows);
    if (!columnsFit || !rowsFit)
        QVWARN("Screen grid of %d x %d vertices adjusted to %d x %d", gridColumns, gridRows, columns, rows);
    m_gridColumns = static_cast<int16_t>(columns);
    m_gridRows = static_cast<int16_t>(rows);
    m_distanceFade = ConfigManager::GetBoolVariable("distanceFade");
    m_noiseTexture = KZ::TextureManager::GetInstance().GetTexture("noise.pvr", false);

    m_targetSize = glm::ivec2(k_targetSide);
    m_renderTarget = std::make_unique<KZ::RenderTarget>();
    m_renderTarget->Init(m_targetSize.x, m_targetSize.y, false, true, true, false);

    m_foveated = true;
    m_distortion = ScreenGrid::SanitiseCoefficient(ConfigManager::GetFloatVariable("voxelDistortionCoeff"));
    const std::vector<uint16_t> indices = ScreenGrid::BuildIndices(m_gridColumns, m_gridRows);
    if (!m_gridVertexBuffer) {
        m_gridVertexBuffer = KZ::CreateGLBuffer();
        m_gridIndexBuffer = KZ::CreateGLBuffer();
        m_coverVertexBuffer = KZ::CreateGLBuffer();
        m_hullVertexBuffer = KZ::CreateGLBuffer();
    }
    UploadGrid(m_gridVertexBuffer.Get(), m_distortion);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_gridIndexBuffer.Get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_gridIndexCount = static_cast<int32_t>(indices.size());
    const ScreenGrid::Vertex cover[3] = {{-1.0f, -1.0f, -1.0f, -1.0f}, {3.0f, -1.0f, 3.0f, -1.0f}, {-1.0f, 3.0f, -1.0f, 3.0f}};
    glBindBuffer(GL_ARRAY_BUFFER, m_coverVertexBuffer.Get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(cover)), cover, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Red: the distance the ray cast stops at; green: the scene's window depth it came from,
    // which a still frame compares without working the distance out again.
    m_depthTarget = std::make_unique<KZ::FloatFBO>(2);
    m_depthTarget->Init(m_targetSize.x, m_targetSize.y);
    m_depthShader = shaders.GetShader("DVR/depthBlit.fs", "DVR/depthBlit.vs");
    m_depthShaderMS = shaders.GetShader("DVR/depthBlitMS.fs", "DVR/depthBlit.vs");
}

void DenseVoxelRenderer::UploadGrid(uint32_t buffer, float k) {
    if (buffer == 0) return;
    const std::vector<ScreenGrid::Vertex> vertices = ScreenGrid::BuildVertices(m_gridColumns, m_gridRows, k);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ScreenGrid::Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void DenseVoxelRenderer::SetFoveated(bool on) {
    m_foveated = on;
    if (on) {
        m_distortion = ScreenGrid::SanitiseCoefficient(ConfigManager::GetFloatVariable("voxelDistortionCoeff"));
        UploadGrid(m_gridVertexBuffer.Get(), m_distortion);
    } else {
        m_distortion = 1.0f;
    }
}

void DenseVoxelRenderer::SetVolumeSize(const glm::ivec3& size) {
    // Negative sizes mean nothing; the upper bound keeps the rounding inside int.
    const glm::ivec3 clamped = glm::clamp(size, glm::ivec3(0), glm::ivec3(0x7FFFFFF0));
    m_volumeSize = (clamped + 3) & glm::ivec3(~3);
}

void DenseVoxelRenderer::ResetMaskTexture(bool keepRaster) {
    if (!keepRaster || !m_maskRaster) m_maskRaster = std::make_shared<Raster>(MakeMaskRaster(m_volumeSize));
    m_maskTexture.Upload(*m_maskRaster);
    SetNearestFilters(m_maskTexture);
}

void DenseVoxelRenderer::ResetOverlapTexture(bool volumeSized) {
    m_overlapTexture.Upload(MakeMaskRaster(volumeSized ? m_volumeSize : glm::ivec3(4)));
    SetNearestFilters(m_overlapTexture);
}

void DenseVoxelRenderer::SetMaskID(uint16_t id) {
    // A bit-mode id outside 1 to 16 has no bit: it gets 0 (reported) rather than wrapping
    // round onto another mask's bit.
    m_maskValue = MaskValueOf(id);
}

void DenseVoxelRenderer::SetCutPlane(int index, const glm::vec4& plane) {
    if (index < 0 || index >= k_cutPlaneCount) return;
    m_cutPlanes[static_cast<size_t>(index)] = plane;
    if (index + 1 > m_cutPlaneCount) {
        m_cutPlaneCount = index + 1;
    } else if (plane == glm::vec4(0.0f)) {
        m_cutPlaneCount = m_cutPlaneCount > 0 ? m_cutPlaneCount - 1 : 0;
    }
}
