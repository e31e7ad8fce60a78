/*
 * Represents success as a null pointer and failure as an owned heap record, so the accessors test
 * the pointer first and fall back to the ok answer. Copies clone the record.
 */
#include "kzframework/kzstatus.h"

namespace KZ {

// An Ok code drops its message, which keeps null the only form of success.
Status::Status(Code code, std::string message)
    : m_failure(code == Code::Ok ? nullptr : new Failure{code, std::move(message)}) {}

Status::Status(const Status& other) : m_failure(other.m_failure ? new Failure(*other.m_failure) : nullptr) {}

Status& Status::operator=(const Status& other) {
    // The clone is built before reset frees the old record, so a throwing allocation leaves this
    // status unchanged.
    if (this != &other) m_failure.reset(other.m_failure ? new Failure(*other.m_failure) : nullptr);
    return *this;
}

Status::Code Status::GetCode() const noexcept { return m_failure ? m_failure->code : Code::Ok; }

const std::string& Status::GetMessage() const noexcept {
    // Static, so the reference returned for an ok status stays valid.
    static const std::string k_none;
    return m_failure ? m_failure->message : k_none;
}

std::string Status::ToString() const {
    if (!m_failure) return "OK";
    return std::string(CodeName(m_failure->code)) + ": " + m_failure->message;
}

void Status::Update(const Status& other) {
    if (IsOk() && !other.IsOk()) *this = other;
}

const char* CodeName(Status::Code code) noexcept {
    switch (code) {
        case Status::Code::Ok: return "OK";
        case Status::Code::NotFound: return "Not found";
        case Status::Code::Corrupt: return "Corruption";
        case Status::Code::NotSupported: return "Not supported";
        case Status::Code::InvalidArgument: return "Invalid argument";
        case Status::Code::IOError: return "IO error";
    }
    return "Unknown";
}

}  // namespace KZ
