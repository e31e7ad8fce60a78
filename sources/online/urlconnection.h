#pragma once
// One reusable libcurl easy handle and the transfer running on it; used by one worker of
// CurlInstance.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/bodydecoder.h"
#include "online/curlinstance.h"

class URLConnection {
public:
    // What the libcurl callbacks of one transfer share (their user pointer).
    struct TransferState {
        std::vector<std::string> headerLines;
        uint64_t headerBytes = 0;
        std::atomic<uint8_t> cancel{0};
        std::atomic<int64_t> lastActivity{0};
        int64_t stallLimit = 600000;
        KZ::FileHandle body;
        uint64_t bytesReceived = 0;
        uint64_t maxBodyBytes = 0;
        bool bodyTooLarge = false;
        // Chosen at the first body bytes from the last "Content-Encoding" received.
        std::unique_ptr<BodyDecoder> decoder;
        std::string decodeError;
        int32_t percent = 0;
        URLRequestPtr request;
    };

    explicit URLConnection(const CurlInstance::Settings& settings);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Prepares the transfer; false (request and response Failed) when it cannot run.
    bool Run(URLRequestPtr request, URLResponsePtr response);
    // Performs the prepared transfer and fills the response.
    void Finish();
    // Stops a running transfer; false when none runs.
    bool Cancel();
    bool IsRunning(const URLRequestPtr& request);

private:
    void MakeIdle();

    int32_t m_state = 0;
    URLRequestPtr m_currentRequest;
    URLResponsePtr m_currentResponse;
    std::mutex m_mutex;
    void* m_handle = nullptr;
    CurlInstance::Settings m_settings;
    std::unique_ptr<TransferState> m_transfer;
};
