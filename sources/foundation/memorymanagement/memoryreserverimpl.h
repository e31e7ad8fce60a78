#pragma once
// The budgets behind MemoryReserver and MemoryReservation. Used only by their sources
// and tests.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class IMemoryReserverImpl {
public:
    virtual ~IMemoryReserverImpl() = default;
    virtual void Reset(std::function<void()> request, std::function<void()> purge) = 0;
    // Counts the bytes as in use once they fit. Returns the budget's epoch the bytes were
    // granted in, or nothing when the request can never be granted.
    virtual std::optional<uint64_t> Reserve(uint64_t size) = 0;
    virtual void SetLimit(uint64_t limit) = 0;
    // Gives back bytes granted in `epoch`; bytes of an epoch ended by Reset are ignored.
    virtual void Release(uint64_t size, uint64_t epoch) = 0;
    virtual uint64_t GetLimit() const = 0;
    virtual uint64_t GetUsed() const = 0;
};

class MemoryReserverImpl final : public IMemoryReserverImpl {
public:
    // Waiting for room polls: purge, check, sleep this long.
    static constexpr std::chrono::milliseconds k_waitInterval{10};

    void Reset(std::function<void()> request, std::function<void()> purge) override;
    std::optional<uint64_t> Reserve(uint64_t size) override;
    void SetLimit(uint64_t limit) override;
    void Release(uint64_t size, uint64_t epoch) override;
    uint64_t GetLimit() const override;
    uint64_t GetUsed() const override;

private:
    struct Callbacks {
        std::function<void()> request;
        std::function<void()> purge;
    };
    std::shared_ptr<const Callbacks> GetCallbacks() const;
    // With the counter mutex held: grants the bytes when they fit.
    bool TryGrantLocked(uint64_t size);

    mutable std::mutex m_counterMutex;
    uint64_t m_limit = 0;
    uint64_t m_used = 0;
    uint64_t m_epoch = 0;
    // Replaced whole by Reset, so callers may run them without the lock.
    std::shared_ptr<const Callbacks> m_callbacks = std::make_shared<Callbacks>();
};

struct MemoryReservationImpl;

// The budget of a child reservation: released bytes return to the parent record.
class ParentReservationReserver final : public IMemoryReserverImpl {
public:
    explicit ParentReservationReserver(std::shared_ptr<MemoryReservationImpl> parent);

    void Reset(std::function<void()>, std::function<void()>) override {}
    std::optional<uint64_t> Reserve(uint64_t) override { return 0; }
    void SetLimit(uint64_t) override {}
    void Release(uint64_t size, uint64_t epoch) override;
    uint64_t GetLimit() const override { return 0; }
    uint64_t GetUsed() const override { return 0; }

private:
    std::shared_ptr<MemoryReservationImpl> m_parent;
};

struct MemoryReservationImpl {
    MemoryReservationImpl(uint64_t size, std::shared_ptr<IMemoryReserverImpl> reserver, uint64_t epoch);
    ~MemoryReservationImpl();
    MemoryReservationImpl(const MemoryReservationImpl&) = delete;
    MemoryReservationImpl& operator=(const MemoryReservationImpl&) = delete;

    // Atomic so that a child released on one thread and a split on another stay exact.
    std::atomic<uint64_t> m_reservationSize;
    std::shared_ptr<IMemoryReserverImpl> m_reserver;
    uint64_t m_epoch;
};
