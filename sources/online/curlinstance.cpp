/*
 * Runs queued web requests on a pool of worker threads and hands the answer to the request's
 * callback, if it has one. AddRequest puts an entry on m_queue, PopRequest gives it to a worker,
 * and WorkerLoop takes it through URLConnection's Run and Finish before the callback. m_queueMutex
 * guards the queue, and Start fills the connection and thread lists under it as well. Shutdown
 * works through m_stop, which is set under that mutex and followed by a wake-up of all waiting
 * workers. A use count shared by the pools decides when libcurl's global state is created and
 * destroyed.
 */
#include "online/curlinstance.h"

#include <curl/curl.h>

#include "kzframework/kzassert.h"
#include "online/urlconnection.h"

namespace {

// libcurl's global state is set up by the first user and torn down by the last.
std::mutex s_curlGuardMutex;
int s_curlUseCount = 0;
bool s_curlInitialised = false;

// A failed initialisation leaves the count at 0, so the next pool tries again. The lock is held
// throughout, so a second pool cannot go on before the first one's initialisation is done.
bool AcquireCurl() {
    std::lock_guard<std::mutex> lock(s_curlGuardMutex);
    if (s_curlUseCount == 0) {
        Print(LogInfo, "Initialize Curl");
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
            Print(LogError, "Curl initialization failed");
            PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
            curl_global_cleanup();
            s_curlInitialised = false;
            return false;
        }
        s_curlInitialised = true;
    }
    ++s_curlUseCount;
    return true;
}

// With two pools the count goes 2, 1, 0, and the cleanup runs at 0.
void ReleaseCurl() {
    std::lock_guard<std::mutex> lock(s_curlGuardMutex);
    if (!s_curlInitialised || s_curlUseCount == 0) return;
    if (--s_curlUseCount == 0) {
        Print(LogInfo, "Destroy Curl");
        curl_global_cleanup();
        s_curlInitialised = false;
    }
}

}  // namespace

CurlInstance& CurlInstance::GetInstance() {
    static CurlInstance s_instance;
    return s_instance;
}

// The result is kept so that the destructor gives back a use only if one was taken.
CurlInstance::CurlInstance() { m_guardAcquired = AcquireCurl(); }

CurlInstance::~CurlInstance() {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.clear();
        for (auto& connection : m_connections) connection->Cancel();
        // Set under the mutex: a worker that has tested the flag but not yet begun to wait would
        // otherwise miss the wake-up, and join would hang.
        m_stop.store(1);
    }
    m_queueCondition.notify_all();
    for (auto& worker : m_workers)
        if (worker.joinable()) worker.join();
    // The easy handles go before libcurl's global state does.
    m_connections.clear();
    if (m_guardAcquired) ReleaseCurl();
}

void CurlInstance::Start(int count, const Settings& settings) {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_workers.empty()) {
        QVWARN("The request service is already running");
        return;
    }
    m_stop.store(0);
    m_connectionCount = count;
    // Workers take m_queueMutex before they read m_connections, so none sees the list while it is
    // being filled.
    for (int i = 0; i < count; ++i) m_connections.push_back(std::make_shared<URLConnection>(settings));
    for (int i = 0; i < count; ++i) m_workers.emplace_back(&CurlInstance::WorkerLoop, this, size_t(i));
}

bool CurlInstance::IsStarted() const {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return !m_workers.empty();
}

URLResponsePtr CurlInstance::AddRequest(URLRequestPtr request) {
    auto response = std::make_shared<URLResponse>();
    if (!request) {
        response->SetStatus(Failed);
        return response;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back({std::move(request), response});
    }
    m_queueCondition.notify_one();
    return response;
}

URLResponsePtr CurlInstance::AddRequestAndWait(URLRequestPtr request, std::chrono::milliseconds timeout) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
    };
    // Shared with the callback, which may still run after this function has given up and returned.
    auto waiter = std::make_shared<Waiter>();
    auto own = request->GetResponseCallback();
    request->SetResponseCallback([waiter, own](URLResponsePtr response) {
        // The request's own callback runs before the mutex is taken, so the waiting thread wakes
        // after it has finished.
        if (own) own(response);
        std::lock_guard<std::mutex> lock(waiter->mutex);
        waiter->done = true;
        waiter->condition.notify_all();
    });
    URLResponsePtr response = AddRequest(request);
    std::unique_lock<std::mutex> lock(waiter->mutex);
    if (waiter->condition.wait_for(lock, timeout, [&] { return waiter->done; })) return response;
    // The callback needs this mutex to report, so it is released before the cancellation.
    lock.unlock();
    QVWARN("No answer from [%s] within %lld ms", RedactURL(request->GetURL()).c_str(),
           static_cast<long long>(timeout.count()));
    if (CancelRequest(request)) {
        // A running transfer stops at its next callback from libcurl, within about a second.
        lock.lock();
        waiter->condition.wait_for(lock, std::chrono::seconds(5), [&] { return waiter->done; });
    }
    request->SetStatus(Failed);
    response->SetStatus(Failed);
    return response;
}

bool CurlInstance::CancelRequest(const URLRequestPtr& request) {
    std::vector<std::shared_ptr<URLConnection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->request == request) {
                m_queue.erase(it);
                return true;
            }
        }
        // Copied so that the connections' own mutexes are taken without holding up the queue.
        connections = m_connections;
    }
    for (auto& connection : connections)
        if (connection->IsRunning(request)) return connection->Cancel();
    return false;
}

bool CurlInstance::PopRequest(Entry& entry) {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueCondition.wait(lock, [&] { return m_stop.load() != 0 || !m_queue.empty(); });
    // Stop wins over waiting entries: the worker leaves without taking another.
    if (m_stop.load() != 0) return false;
    entry = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void CurlInstance::WorkerLoop(size_t index) {
    std::shared_ptr<URLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        connection = m_connections[index];
    }
    while (m_stop.load() == 0) {
        Entry entry;
        if (!PopRequest(entry)) break;
        if (m_stop.load() != 0) break;
        if (connection->Run(entry.request, entry.response)) {
            // The destructor's Cancel does nothing to a connection that Run has not yet marked as
            // running, so the flag is looked at again here.
            if (m_stop.load() != 0) connection->Cancel();
            connection->Finish();
        }
        // Every dequeued request hears back, whether it ran, failed or was refused. A
        // callback must not let an exception leave the worker.
        if (const auto& callback = entry.request->GetResponseCallback()) {
            try {
                callback(entry.response);
            } catch (const std::exception& error) {
                QVWARN("A response callback failed: %s", error.what());
            } catch (...) {
                QVWARN("A response callback failed");
            }
        }
    }
}
