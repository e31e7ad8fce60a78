#pragma once
// Each menu's services, keyed by their type: the session hands them (again whenever an object
// it made them over goes) and a menu reads them when it uses them, so a menu open across a
// hand sees the new ones. A menu whose services were never handed reads an empty set. A type
// that declares `S MirrorOf(const S&)` next to it says what a mirrored menu may keep of them;
// the others are not mirrored. Frame thread only.
#include <any>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

class MenuServiceTable {
public:
    // Replaces the services of type S in place, so a reference read from Of stays one.
    template <class S>
    void Hand(S services) {
        Entry& entry = m_entries[std::type_index(typeid(S))];
        if (S* held = std::any_cast<S>(&entry.value)) {
            *held = std::move(services);
        } else {
            entry.value = std::move(services);
            if constexpr (requires(const S& s) { MirrorOf(s); }) {
                entry.mirror = [](const std::any& value, MenuServiceTable& into) {
                    into.Hand(MirrorOf(*std::any_cast<S>(&value)));
                };
            }
        }
        const auto then = m_whenHanded.find(std::type_index(typeid(S)));
        if (then != m_whenHanded.end() && then->second) then->second();
    }

    // The services of type S; an empty set when none were handed.
    template <class S>
    const S& Of() const {
        static const S k_none{};
        const auto found = m_entries.find(std::type_index(typeid(S)));
        return found == m_entries.end() ? k_none : *std::any_cast<S>(&found->second.value);
    }

    template <class S>
    bool Has() const {
        return m_entries.count(std::type_index(typeid(S))) != 0;
    }

    // Runs after each hand of services of type S (the owner builds what lives on them).
    template <class S>
    void WhenHanded(std::function<void()> then) {
        m_whenHanded[std::type_index(typeid(S))] = std::move(then);
    }

    // Hands `mirror` what a mirrored menu may keep of each entry that has a mirror rule.
    void MirrorInto(MenuServiceTable& mirror) const {
        for (const auto& [type, entry] : m_entries)
            if (entry.mirror) entry.mirror(entry.value, mirror);
    }

private:
    struct Entry {
        std::any value;
        void (*mirror)(const std::any& value, MenuServiceTable& into) = nullptr;
    };
    std::unordered_map<std::type_index, Entry> m_entries;
    std::unordered_map<std::type_index, std::function<void()>> m_whenHanded;
};
