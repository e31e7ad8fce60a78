#pragma once
// A value or the failure that kept it from being made: what an operation that produces
// something returns at a boundary (open a file, read a volume, create a project). A failure
// carries one KZ::Status, whose message names the file or argument and the reason.
#include <optional>
#include <string>
#include <utility>

#include "kzframework/kzassert.h"
#include "kzframework/kzstatus.h"

namespace KZ {

template <typename T>
class [[nodiscard]] Result {
public:
    // A value; implicit so that `return value;` reads as success.
    Result(T value) : m_value(std::move(value)) {}
    // A failure; an ok status here is a programming error, reported and kept as a failure so
    // that no caller mistakes an empty result for a value.
    Result(Status failure) : m_status(std::move(failure)) {
        if (m_status.IsOk()) {
            QVASSERT(false, "a Result made from an ok status holds no value");
            m_status = Status::InvalidArgument("no value was produced");
        }
    }

    bool IsOk() const noexcept { return m_value.has_value(); }
    explicit operator bool() const noexcept { return IsOk(); }
    // Ok when a value is held.
    const Status& GetStatus() const noexcept { return m_status; }

    // The value; only after IsOk().
    T& Value() & { return *m_value; }
    const T& Value() const& { return *m_value; }
    T&& Value() && { return std::move(*m_value); }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }

    // The value, or `fallback` on a failure.
    T ValueOr(T fallback) const& { return m_value ? *m_value : std::move(fallback); }

private:
    std::optional<T> m_value;
    Status m_status;
};

// A failure's message as the user reads it, built in one place: the message itself, which
// names the file or argument and the reason, or the code's name when none was given.
inline std::string UserMessage(const Status& status) {
    if (status.IsOk()) return {};
    if (!status.GetMessage().empty()) return status.GetMessage();
    return CodeName(status.GetCode());
}

}  // namespace KZ
