#pragma once
// The GPU resources GUI elements are drawn with: quad meshes, materials of a shader and
// textures. Switched off, the toolkit builds and lays out trees without an OpenGL context
// (headless layout checks, the layout fuzzer); proxies then carry no mesh or material.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

namespace KZ {

class Mesh;
class MaterialInstance;

namespace GUIGraphics {

void SetEnabled(bool enabled);
bool IsEnabled();
// A new quad mesh of its own (see VertexBuffer::InitQuad); none while switched off.
std::shared_ptr<Mesh> CreateQuad(const glm::vec2& offset, const glm::vec2& size, bool firstRowOnTop = false);
// A material of that name for the program of base + ".fs" and base + ".vs", and an instance of
// it; none while switched off or when the program cannot be made.
std::shared_ptr<MaterialInstance> CreateMaterialInstance(const std::string& shaderBase, const std::string& name);
void AddTexture(MaterialInstance& instance, const std::string& name);

}  // namespace GUIGraphics
}  // namespace KZ
