#pragma once
// Component classes by the names the tool list uses. Filled once by whoever composes the
// session (Core, or a test) before the tool list is read; nothing registers itself while the
// library loads. Names compare exactly, case included. Frame thread only.
#include <functional>
#include <map>
#include <string>

#include "toolchain/toolchain.h"

class ComponentRegistry {
public:
    using Creator = std::function<ToolComponent*(Toolchain&)>;

    // `args` follow the Toolchain into every new component's constructor (a tool's services).
    template <class T, class... Args>
    void Register(const std::string& name, Args... args) {
        Add(name, [args...](Toolchain& tool) -> ToolComponent* { return tool.AddComponent<T>(args...); });
    }
    // For classes that need more than construction (a tool's services; a menu handler that
    // installs itself).
    void RegisterCreator(const std::string& name, Creator creator) { Add(name, std::move(creator)); }
    // The framework's own components and the least class of every tool the list names.
    void RegisterAll();
    // The new component, stored in the tool under its type id; null (the tool unchanged) for
    // a name that is not registered.
    ToolComponent* Create(Toolchain& toolchain, const std::string& className) const;
    bool Has(const std::string& className) const { return m_creators.count(className) != 0; }
    size_t Size() const { return m_creators.size(); }

private:
    void Add(const std::string& name, Creator creator);

    std::map<std::string, Creator> m_creators;
};
