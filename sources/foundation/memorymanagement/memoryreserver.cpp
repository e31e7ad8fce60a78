#include "foundation/memorymanagement/memoryreserver.h"

#include <cinttypes>
#include <thread>

#include "foundation/memorymanagement/memoryreserverimpl.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzdiagnostics.h"

namespace {

// Takes up to `size` bytes out of a record without ever wrapping below zero; returns what
// was taken.
uint64_t TakeFrom(std::atomic<uint64_t>& held, uint64_t size) {
    uint64_t current = held.load();
    uint64_t taken = 0;
    do {
        taken = size < current ? size : current;
    } while (!held.compare_exchange_weak(current, current - taken));
    return taken;
}

}  // namespace

// ---- MemoryReserverImpl ----------------------------------------------------------------

void MemoryReserverImpl::Reset(std::function<void()> request, std::function<void()> purge) {
    auto callbacks = std::make_shared<Callbacks>();
    callbacks->request = std::move(request);
    callbacks->purge = std::move(purge);
    std::lock_guard<std::mutex> lock(m_counterMutex);
    m_used = 0;
    // Records granted before now still hold bytes; a new epoch keeps them from being
    // subtracted from what is granted after.
    ++m_epoch;
    m_callbacks = std::move(callbacks);
    KZ::Diagnostics::SetReservedBytes(0);
}

std::shared_ptr<const MemoryReserverImpl::Callbacks> MemoryReserverImpl::GetCallbacks() const {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    return m_callbacks;
}

bool MemoryReserverImpl::TryGrantLocked(uint64_t size) {
    if (size >= m_limit || m_used >= m_limit - size) return false;  // in use + size < limit
    m_used += size;
    KZ::Diagnostics::SetReservedBytes(m_used);
    return true;
}

std::optional<uint64_t> MemoryReserverImpl::Reserve(uint64_t size) {
    // Callbacks run without the counter mutex: they set the limit or release reservations.
    const auto callbacks = GetCallbacks();
    if (callbacks->request) callbacks->request();

    bool purged = false;
    for (;;) {
        uint64_t additionalSpace = size;
        uint64_t cacheSize = 0;
        {
            std::lock_guard<std::mutex> lock(m_counterMutex);
            if (TryGrantLocked(size)) return m_epoch;
            cacheSize = m_limit;
        }
        if (!(additionalSpace < cacheSize)) {
            // No purge can make room for it: waiting would never end.
            QVASSERT(additionalSpace < cacheSize, "Critical error. Trying to allocate more memory than allowed");
            Print(LogError, "Memory reservation of %" PRIu64 " bytes refused: the limit is %" PRIu64 " bytes",
                  additionalSpace, cacheSize);
            return std::nullopt;
        }
        if (purged) std::this_thread::sleep_for(k_waitInterval);
        if (callbacks->purge) callbacks->purge();
        purged = true;
    }
}

void MemoryReserverImpl::SetLimit(uint64_t limit) {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    m_limit = limit;
}

void MemoryReserverImpl::Release(uint64_t size, uint64_t epoch) {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    if (epoch != m_epoch) return;  // granted before a Reset, which already forgot it
    if (size > m_used) {
        Print(LogWarning, "Memory budget released %" PRIu64 " bytes with only %" PRIu64 " in use", size, m_used);
        size = m_used;
    }
    m_used -= size;
    KZ::Diagnostics::SetReservedBytes(m_used);
}

uint64_t MemoryReserverImpl::GetLimit() const {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    return m_limit;
}

uint64_t MemoryReserverImpl::GetUsed() const {
    std::lock_guard<std::mutex> lock(m_counterMutex);
    return m_used;
}

// ---- ParentReservationReserver ---------------------------------------------------------

ParentReservationReserver::ParentReservationReserver(std::shared_ptr<MemoryReservationImpl> parent)
    : m_parent(std::move(parent)) {}

void ParentReservationReserver::Release(uint64_t size, uint64_t) { m_parent->m_reservationSize += size; }

// ---- MemoryReservationImpl -------------------------------------------------------------

MemoryReservationImpl::MemoryReservationImpl(uint64_t size, std::shared_ptr<IMemoryReserverImpl> reserver,
                                             uint64_t epoch)
    : m_reservationSize(size), m_reserver(std::move(reserver)), m_epoch(epoch) {}

MemoryReservationImpl::~MemoryReservationImpl() {
    const uint64_t size = m_reservationSize.exchange(0);
    if (size != 0 && m_reserver) m_reserver->Release(size, m_epoch);
    m_reserver.reset();  // may drop the last reference to a parent record, releasing it too
}

// ---- MemoryReservation -----------------------------------------------------------------

namespace {

// The record of every empty reservation: it holds 0 bytes and no budget, and stays so (what is
// carved out of it holds 0 too, so nothing is ever given back to it). Every raster starts with
// an empty reservation and rasters are made and moved on every block read: sharing one record
// spares an allocation each time. Never destroyed, so that reservations in static objects may
// outlive the others.
const std::shared_ptr<MemoryReservationImpl>& EmptyRecord() {
    static const auto* s_empty =
        new std::shared_ptr<MemoryReservationImpl>(std::make_shared<MemoryReservationImpl>(0, nullptr, 0));
    return *s_empty;
}

}  // namespace

MemoryReservation::MemoryReservation() : m_impl(EmptyRecord()) {}

MemoryReservation::MemoryReservation(std::shared_ptr<MemoryReservationImpl> impl) : m_impl(std::move(impl)) {}

uint64_t MemoryReservation::GetSize() const { return m_impl->m_reservationSize.load(); }

MemoryReservation MemoryReservation::MakeAReservation(uint64_t size) {
    QVASSERT(m_impl->m_reservationSize != 0, "Uninitialized MemoryReservation was used!");
    QVASSERT(size <= m_impl->m_reservationSize, "Initial reservation happened to be not enough.");
    // A child never holds more than its parent gave up, so the parent cannot over-release.
    const uint64_t taken = TakeFrom(m_impl->m_reservationSize, size);
    return MemoryReservation(
        std::make_shared<MemoryReservationImpl>(taken, std::make_shared<ParentReservationReserver>(m_impl), 0));
}

MemoryReservation MemoryReservation::SplitOff(uint64_t size) {
    QVASSERT(m_impl->m_reservationSize != 0 || size == 0, "Uninitialized MemoryReservation was used!");
    const uint64_t held = m_impl->m_reservationSize.load();
    if (size > held) {
        if (held != 0)
            QVWARN("SplitOff of %" PRIu64 " bytes from a reservation holding %" PRIu64 " bytes refused", size, held);
        return MemoryReservation();
    }
    const uint64_t taken = TakeFrom(m_impl->m_reservationSize, size);
    return MemoryReservation(std::make_shared<MemoryReservationImpl>(taken, m_impl->m_reserver, m_impl->m_epoch));
}

// ---- MemoryReserver --------------------------------------------------------------------

MemoryReserver::MemoryReserver(std::function<void()> request, std::function<void()> purge)
    : m_impl(std::make_shared<MemoryReserverImpl>()) {
    m_impl->Reset(std::move(request), std::move(purge));
}

MemoryReservation MemoryReserver::MakeReservation(uint64_t size) {
    if (size == 0) return MemoryReservation();
    const uint32_t thread = KZ::Diagnostics::CurrentThreadId();
    KZ::Diagnostics::SetThreadState(thread, KZ::Diagnostics::Throttled);
    const std::optional<uint64_t> epoch = m_impl->Reserve(size);
    KZ::Diagnostics::SetThreadState(thread, KZ::Diagnostics::Working);
    if (!epoch) return MemoryReservation();
    return MemoryReservation(std::make_shared<MemoryReservationImpl>(size, m_impl, *epoch));
}

void MemoryReserver::SetLimit(uint64_t limit) {
    m_impl->SetLimit(limit);
    KZ::Diagnostics::SetCacheLimitBytes(limit);
}

uint64_t MemoryReserver::GetLimit() const { return m_impl->GetLimit(); }

uint64_t MemoryReserver::GetUsed() const { return m_impl->GetUsed(); }

void MemoryReserver::Reset(std::function<void()> request, std::function<void()> purge) {
    m_impl->Reset(std::move(request), std::move(purge));
}
