#pragma once
// A node of a loaded model: a name, a local transform, a lazily cached world transform
// and the render proxies of the geometry placed at it. Children are owned by their parent.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "rendering/kzscene/kzrenderproxy.h"

namespace KZ {

class SceneNode {
public:
    // A child-to-be of the tree with that root.
    SceneNode(std::string name, SceneNode* root);
    // A root node: its root is itself.
    SceneNode(std::string name, bool instancing);
    ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    void AddChild(SceneNode* child);
    SceneNode* GetChild(int index) const;
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // Depth-first, pre-order, including this node.
    SceneNode* FindChild(const std::string& name);
    const glm::mat4& GetWorldMatrix();
    void MarkDirty();
    void SetRoot(SceneNode* root);
    void SetInstancing(bool flag);
    bool GetInstancing() const { return m_instancing != 0; }
    void UploadMeshes(bool recursive);
    // Passes the node's visible flag to its render proxies (and, with `all`, does the same
    // in every descendant).
    void UpdateProxyVisibility(bool all);
    // Deletes every descendant and empties the node.
    void Clear();

    SceneNode* GetRoot() const { return m_root; }
    SceneNode* GetParent() const { return m_parent; }
    bool IsDirty() const { return m_dirty != 0; }

    glm::vec3 m_boundsMin{1e12f};
    glm::vec3 m_boundsMax{-1e24f};
    std::string m_name;
    std::vector<glm::mat4> m_localMatrix;
    uint8_t m_visible = 1;
    std::vector<RenderProxy> m_renderProxies;

private:
    SceneNode* m_root;
    SceneNode* m_parent = nullptr;
    std::vector<SceneNode*> m_children;
    std::vector<glm::mat4> m_worldMatrix;
    uint8_t m_dirty = 1;
    uint8_t m_instancing = 0;
};

}  // namespace KZ
