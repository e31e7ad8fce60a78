#include "platform/lazylibrary.h"

#include <dlfcn.h>

#include "platform/knownfolders.h"

namespace Platform {

bool LazyLibrary::Load() {
    std::call_once(m_once, [this] {
        // Local: the library's names join no global scope, so nothing loaded later binds to
        // them by accident. Lazy: functions the engine never calls are never resolved.
        void* handle = dlopen(m_name.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle) {
            m_handle = handle;
        } else {
            const char* error = dlerror();
            m_error = error ? error : "the dynamic loader gives no reason";
        }
    });
    return m_handle != nullptr;
}

void* LazyLibrary::Symbol(const char* name, std::string* why) {
    if (!Load()) {
        if (why) *why = m_name + " cannot be opened: " + m_error;
        return nullptr;
    }
    dlerror();
    void* address = dlsym(m_handle.load(), name);
    if (!address && why) {
        const char* error = dlerror();
        *why = m_name + " has no " + name + (error ? std::string(": ") + error : std::string());
    }
    return address;
}

void* LazyLibrary::Variable(const char* name, std::string* why) {
    if (!Load()) return Symbol(name, why);
    // The global scope holds the program's copy when there is one, and never this library's
    // own (it was opened local), unless the program linked it anyway: both are then right.
    if (void* copy = dlsym(RTLD_DEFAULT, name)) return copy;
    return Symbol(name, why);
}

void* ModuleEntry::Address(std::string* why) {
    std::call_once(m_once, [this] {
        m_library = std::make_unique<LazyLibrary>((GetModuleFolder() / m_fileName).string());
        m_address = m_library->Symbol(m_symbol, &m_why);
        m_loaded = m_library->IsLoaded();
    });
    if (!m_address && why) *why = m_why;
    return m_address;
}

bool ProvideGlobally(const char* library, const char* probe, std::string* why) {
    if (dlsym(RTLD_DEFAULT, probe)) return true;
    if (dlopen(library, RTLD_NOW | RTLD_GLOBAL)) return true;
    if (why) {
        const char* error = dlerror();
        *why = std::string(library) + " cannot be opened: " + (error ? error : "the dynamic loader gives no reason");
    }
    return false;
}

}  // namespace Platform
