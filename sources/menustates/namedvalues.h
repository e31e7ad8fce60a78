#pragma once
// Small fixed tables for the names menus and tools receive as data beside an action (a
// slider's argument, a render option, a brush) and what each stands for: one row per name,
// looked up in one place instead of a chain of literal comparisons. The names are string
// literals; the tables are constexpr arrays, so they hold no state.
#include <cstddef>
#include <optional>
#include <string_view>

template <class Value>
struct NamedValue {
    std::string_view name;
    Value value;
};

// The value of `name` in the table; nothing for a name the table lacks.
template <class Value, size_t Count>
constexpr std::optional<Value> FindNamed(const NamedValue<Value> (&table)[Count], std::string_view name) {
    for (const NamedValue<Value>& row : table)
        if (row.name == name) return row.value;
    return std::nullopt;
}

// Whether `name` is one of a named set.
template <size_t Count>
constexpr bool IsNamed(const std::string_view (&names)[Count], std::string_view name) {
    for (std::string_view known : names)
        if (known == name) return true;
    return false;
}
