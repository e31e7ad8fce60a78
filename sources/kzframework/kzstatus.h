#pragma once
// The outcome of an operation on files, readers, stores and projects: ok, or a code and the
// one message that says what failed and where. An ok status holds nothing and copies as a
// pointer does; only a failure allocates its message.
#include <memory>
#include <string>

namespace KZ {

class [[nodiscard]] Status {
public:
    enum class Code { Ok, NotFound, Corrupt, NotSupported, InvalidArgument, IOError };

    Status() noexcept = default;
    Status(const Status& other);
    Status& operator=(const Status& other);
    Status(Status&& other) noexcept = default;
    Status& operator=(Status&& other) noexcept = default;
    ~Status() = default;

    static Status Ok() noexcept { return Status(); }
    static Status NotFound(std::string message) { return Status(Code::NotFound, std::move(message)); }
    static Status Corrupt(std::string message) { return Status(Code::Corrupt, std::move(message)); }
    static Status NotSupported(std::string message) { return Status(Code::NotSupported, std::move(message)); }
    static Status InvalidArgument(std::string message) { return Status(Code::InvalidArgument, std::move(message)); }
    static Status IOError(std::string message) { return Status(Code::IOError, std::move(message)); }

    bool IsOk() const noexcept { return m_failure == nullptr; }
    Code GetCode() const noexcept;
    // Empty for an ok status.
    const std::string& GetMessage() const noexcept;
    // "OK", or the code's name and the message.
    std::string ToString() const;
    // Keeps the first failure: an ok status takes `other`, a failure stays as it is.
    void Update(const Status& other);

private:
    struct Failure {
        Code code;
        std::string message;
    };
    Status(Code code, std::string message);

    std::unique_ptr<const Failure> m_failure;
};

const char* CodeName(Status::Code code) noexcept;

}  // namespace KZ
