/*
 * Keeps a tree of nodes whose world matrices are computed on demand and cached until marked dirty.
 * A node deletes its children, so each child must come from new and sit under one parent at a
 * time. Root, instancing and visibility settings are pushed down by recursion, while world
 * matrices are pulled up through the parents when asked for.
 */
#include "rendering/kzscene/kzscenenode.h"

#include <algorithm>

namespace KZ {

SceneNode::SceneNode(std::string name, SceneNode* root)
    : m_name(std::move(name)), m_localMatrix(1, glm::mat4(1.0f)), m_root(root), m_worldMatrix(1, glm::mat4(1.0f)) {}

SceneNode::SceneNode(std::string name, bool instancing)
    : m_name(std::move(name)),
      m_localMatrix(1, glm::mat4(1.0f)),
      m_root(this),
      m_worldMatrix(1, glm::mat4(1.0f)),
      m_instancing(instancing ? 1 : 0) {}

SceneNode::~SceneNode() { Clear(); }

void SceneNode::AddChild(SceneNode* child) {
    if (!child || child == this)
        return;
    // Leaves the old parent first, so that two nodes never both delete the child. Adding a child
    // again to its own parent moves it to the end of the list.
    if (child->m_parent) {
        auto& siblings = child->m_parent->m_children;
        const auto it = std::find(siblings.begin(), siblings.end(), child);
        if (it != siblings.end())
            siblings.erase(it);
    }
    m_children.push_back(child);
    child->m_parent = this;
    child->SetRoot(m_root);
}

SceneNode* SceneNode::GetChild(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_children.size())
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

SceneNode* SceneNode::FindChild(const std::string& name) {
    if (m_name == name)
        return this;
    for (SceneNode* child : m_children)
        if (SceneNode* found = child->FindChild(name))
            return found;
    return nullptr;
}

const glm::mat4& SceneNode::GetWorldMatrix() {
    if (!m_dirty)
        return m_worldMatrix.front();
    // A root answers with its local matrix and stays dirty, so a change there shows at once; its
    // descendants keep their cached product until MarkDirty reaches them. After Clear the local
    // list is empty, and m_worldMatrix still holds one matrix to return.
    if (m_root == this || !m_parent)
        return m_localMatrix.empty() ? m_worldMatrix.front() : m_localMatrix.front();
    const glm::mat4 local = m_localMatrix.empty() ? glm::mat4(1.0f) : m_localMatrix.front();
    m_worldMatrix.front() = m_parent->GetWorldMatrix() * local;
    m_dirty = 0;
    return m_worldMatrix.front();
}

void SceneNode::MarkDirty() {
    m_dirty = 1;
    for (SceneNode* child : m_children)
        child->MarkDirty();
}

void SceneNode::SetRoot(SceneNode* root) {
    m_root = root;
    for (SceneNode* child : m_children)
        child->SetRoot(root);
}

void SceneNode::SetInstancing(bool flag) {
    m_instancing = flag ? 1 : 0;
    // Turning instancing on covers the whole subtree; turning it off changes this node alone.
    if (flag)
        for (SceneNode* child : m_children)
            child->SetInstancing(true);
}

void SceneNode::UploadMeshes(bool recursive) {
    for (RenderProxy& proxy : m_renderProxies)
        proxy.UploadMesh(m_instancing != 0);
    if (recursive)
        for (SceneNode* child : m_children)
            child->UploadMeshes(true);
}

void SceneNode::UpdateProxyVisibility(bool all) {
    for (RenderProxy& proxy : m_renderProxies)
        proxy.SetVisible(m_visible != 0);
    if (all)
        for (SceneNode* child : m_children)
            child->UpdateProxyVisibility(true);
}

void SceneNode::Clear() {
    for (SceneNode* child : m_children) {
        child->m_parent = nullptr;
        delete child;
    }
    m_children.clear();
    m_renderProxies.clear();
    m_localMatrix.clear();
    m_name.clear();
}

}  // namespace KZ
