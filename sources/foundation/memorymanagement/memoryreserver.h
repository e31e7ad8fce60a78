#pragma once
// A byte budget shared by several threads, and the reservations taken from it.
#include <cstdint>
#include <functional>
#include <memory>

class IMemoryReserverImpl;
struct MemoryReservationImpl;

// Bytes drawn from a MemoryReserver (or carved out of another reservation). Copies share
// one record; the bytes go back when the last copy dies.
class MemoryReservation {
public:
    MemoryReservation();
    // Copies share the record; there is no move, so a reservation is never left hollow.
    MemoryReservation(const MemoryReservation&) = default;
    MemoryReservation& operator=(const MemoryReservation&) = default;

    // A child of `size` bytes carved out of this one; its bytes come back to this
    // reservation, not to the budget.
    MemoryReservation MakeAReservation(uint64_t size);
    // A sibling of `size` bytes carved out of this one; its bytes go back to the same budget.
    // Asking for more than this one holds is refused with an empty reservation.
    MemoryReservation SplitOff(uint64_t size);

    // Bytes this record still holds. A refused request gives an empty reservation (0).
    uint64_t GetSize() const;
    bool IsEmpty() const { return GetSize() == 0; }

private:
    friend class MemoryReserver;
    explicit MemoryReservation(std::shared_ptr<MemoryReservationImpl> impl);

    std::shared_ptr<MemoryReservationImpl> m_impl;
};

// A handle on one budget; copies refer to the same budget.
class MemoryReserver {
public:
    // `request` runs at the start of every reservation (it may change the limit); `purge`
    // runs while a request does not fit and should release reservations of this budget.
    MemoryReserver(std::function<void()> request, std::function<void()> purge);

    // Blocks until the bytes fit under the limit. A request that can never fit (not below
    // the limit) is reported and refused: the result is empty and nothing is counted.
    MemoryReservation MakeReservation(uint64_t size);

    void SetLimit(uint64_t limit);
    uint64_t GetLimit() const;
    uint64_t GetUsed() const;
    // Forgets every granted byte and installs new callbacks. Reservations still alive
    // release nothing afterwards.
    void Reset(std::function<void()> request, std::function<void()> purge);

private:
    std::shared_ptr<IMemoryReserverImpl> m_impl;
};
