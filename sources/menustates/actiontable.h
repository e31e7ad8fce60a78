#pragma once
// A menu's or tool's actions as one table from action name to handler: a member of the handler
// class, or a plain function of the handler and the event where a member would only forward.
// A handler class builds its table once, as a function-local const static, and looks each event
// up there; the names it knows are what a layout is checked against when it loads
// (layoutactions.h). A table holds no state of its own beyond the names and handlers.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "kzframework/kzassert.h"

template <class Handler, class Event>
class ActionTable {
public:
    using Member = void (Handler::*)(const Event&);
    using Function = void (*)(Handler&, const Event&);

    struct Entry {
        Entry(std::string_view entryName, Member entryMember) : name(entryName), member(entryMember) {}
        Entry(std::string_view entryName, Function entryFunction) : name(entryName), function(entryFunction) {}
        std::string_view name;
        Member member = nullptr;
        Function function = nullptr;
    };

    // The names are string literals (they outlive the table). A name given twice is a
    // programming error, reported and fatal, as the second handler could never run.
    ActionTable(std::initializer_list<Entry> entries) : m_entries(entries) {
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        for (size_t i = 1; i < m_entries.size(); ++i)
            if (m_entries[i - 1].name == m_entries[i].name) {
                Print(LogError, "Action table: '%.*s' is named twice", int(m_entries[i].name.size()),
                      m_entries[i].name.data());
                std::abort();
            }
    }

    // Runs the handler the event's action names; false, running nothing, for a name the table
    // does not know.
    bool Dispatch(Handler& handler, const Event& event) const {
        const Entry* entry = Find(event.action);
        if (!entry) return false;
        if (entry->member)
            (handler.*(entry->member))(event);
        else
            entry->function(handler, event);
        return true;
    }

    bool Knows(std::string_view name) const { return Find(name) != nullptr; }

    // The known names in ascending order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        names.reserve(m_entries.size());
        for (const Entry& entry : m_entries) names.emplace_back(entry.name);
        return names;
    }

private:
    const Entry* Find(std::string_view name) const {
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                   [](const Entry& entry, std::string_view key) { return entry.name < key; });
        return it != m_entries.end() && it->name == name ? &*it : nullptr;
    }

    std::vector<Entry> m_entries;
};
