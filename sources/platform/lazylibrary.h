#pragma once
// A shared library opened on its first use instead of at program start. Libraries that only a
// few features need, and that bring large trees of their own (libcurl and its TLS stack, HDF5),
// would otherwise be mapped, relocated and initialised by every process that loads the engine.
// The engine calls such a library through small forwarding functions of the library's own names;
// the engine's version script (sources/openedonuse.map) keeps them local, so that they never
// stand in for the library's symbols elsewhere in the process. Once opened, the library stays
// loaded until the process ends.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

// The body of a forwarding function: looks its counterpart up once, through the including
// file's `Entry<FunctionType>(name)`, and calls it; answers `failure` when it is missing.
#define QV_FORWARD(name, failure, ...)                          \
    static auto* const real = Entry<decltype(name)>(#name);     \
    return real ? real(__VA_ARGS__) : failure
// The same for a function that answers nothing: without its counterpart the call does nothing.
#define QV_FORWARD_VOID(name, ...)                              \
    static auto* const real = Entry<decltype(name)>(#name);     \
    if (real) real(__VA_ARGS__)

namespace Platform {

class LazyLibrary {
public:
    // `name`: what the dynamic loader is given: a soname it looks up (e.g. "libcurl.so.4") or
    // the path of a file.
    explicit LazyLibrary(std::string name) : m_name(std::move(name)) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the library the first time; false when it cannot be opened. Any thread.
    bool Load();
    // The address of `name` in the library (opening it first), or nullptr with the reason in
    // `why` when the library or the name is missing. Any thread.
    void* Symbol(const char* name, std::string* why = nullptr);
    // The address of the library's variable `name` as the library's own code uses it. A program
    // that links the library itself may hold its own copy of the variable (a copy relocation);
    // the library then reads and writes that copy, not its own. nullptr as Symbol.
    void* Variable(const char* name, std::string* why = nullptr);
    // True once a Load has succeeded.
    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& Name() const { return m_name; }

private:
    const std::string m_name;
    std::once_flag m_once;
    std::atomic<void*> m_handle{nullptr};
    std::string m_error;
};

// One entry point of a module of the engine's own: the shared library `fileName` in the engine's
// folder (GetModuleFolder()), opened on the first call. The entry is looked up once; every call
// answers the same (the reason for a missing one in `why`). Any thread.
class ModuleEntry {
public:
    // Names only: nothing is looked up or opened before the first call.
    ModuleEntry(const char* fileName, const char* symbol) : m_fileName(fileName), m_symbol(symbol) {}
    ModuleEntry(const ModuleEntry&) = delete;
    ModuleEntry& operator=(const ModuleEntry&) = delete;

    void* Address(std::string* why = nullptr);
    template <typename Function>
    Function As(std::string* why = nullptr) {
        return reinterpret_cast<Function>(Address(why));
    }
    // True once a call has opened the module.
    bool IsLoaded() const { return m_loaded; }

private:
    const char* const m_fileName;
    const char* const m_symbol;
    std::once_flag m_once;
    std::unique_ptr<LazyLibrary> m_library;
    std::atomic<bool> m_loaded{false};
    void* m_address = nullptr;
    std::string m_why;
};

// Opens `library` into the process's global scope, so that modules opened later (and the
// modules those load in turn) bind to its names, unless the process already defines `probe`:
// then those names are the process's own and a second copy would only shadow nothing. For a
// runtime that a lazily opened module embeds and that may already be the host of the process
// (an interpreter importing the engine). False with the reason when it cannot be opened.
bool ProvideGlobally(const char* library, const char* probe, std::string* why = nullptr);

}  // namespace Platform
