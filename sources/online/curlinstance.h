#pragma once
// The process-wide HTTP request service: a fixed pool of workers, each with one reusable
// libcurl handle, serving one first-in-first-out queue. Callbacks run on the workers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/urlrequest.h"

class URLConnection;

class CurlInstance {
public:
    struct Settings {
        // Seconds without a header line or body data before a transfer is aborted; 0 never.
        int32_t stallTimeout = 20;
        bool followRedirects = true;
        int32_t connectTimeout = 5;
        std::string userAgent = "Qvistor";
        // Offer every encoding libcurl decodes.
        bool acceptEncoding = true;
        // A body (after decoding) larger than this ends the transfer with an error.
        uint64_t maxBodyBytes = uint64_t(1) << 30;
        // libcurl's protocol trace on standard error, credentials hidden.
        bool verbose = false;
    };

    // The process's pool, created on first use and destroyed when the library unloads.
    static CurlInstance& GetInstance();

    // A pool of its own (tests); the engine uses GetInstance.
    CurlInstance();
    // Drops queued requests unrun, cancels running ones and joins the workers.
    ~CurlInstance();
    CurlInstance(const CurlInstance&) = delete;
    CurlInstance& operator=(const CurlInstance&) = delete;

    // Starts `count` workers. Requests queued earlier wait until then. Once per pool.
    void Start(int count, const Settings& settings);
    bool IsStarted() const;

    // Queues the request and returns its response (Pending).
    URLResponsePtr AddRequest(URLRequestPtr request);
    // Queues the request and blocks the calling thread until its callback ran (the
    // request's own callback first) or the timeout passed; then the request is cancelled
    // and the response is Failed. Never call it from a response callback.
    URLResponsePtr AddRequestAndWait(URLRequestPtr request, std::chrono::milliseconds timeout);
    // A queued request is removed (no callback, response stays Pending); a running one is
    // stopped (Failed, callback follows). False when it is neither.
    bool CancelRequest(const URLRequestPtr& request);

private:
    struct Entry {
        URLRequestPtr request;
        URLResponsePtr response;
    };

    void WorkerLoop(size_t index);
    bool PopRequest(Entry& entry);

    std::atomic<int32_t> m_stop{0};
    std::vector<std::thread> m_workers;
    std::vector<std::shared_ptr<URLConnection>> m_connections;
    std::list<Entry> m_queue;
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCondition;
    int32_t m_connectionCount = 0;
    bool m_guardAcquired = false;
};
