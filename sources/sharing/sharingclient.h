#pragma once
// What the presentation and the project sharing clients share: one blocking request per
// operation through the process's request service, each wait bounded. Requests that change
// entries carry the service's bearer token, and only over https or to this machine; the
// token is never logged.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "kzframework/kzkeys.h"

class SharingClient {
public:
    struct Layout {
        const char* entryPath;         // "presentation/" or "project/"
        const char* publishPath;       // "publishPresentation" ...
        const char* unpublishPath;     // "unpublishPresentation" ...
        const char* submittedMessage;  // shown after a submission
        KZ::Keys::Id address;
        KZ::Keys::Id token;
    };

    static constexpr const char* k_supportAddress = "support@qvistor.invalid";

    // Submits a link to a shared file for review: its size is probed first (no body is
    // read past a small limit), a link without an announced size counts as no data.
    bool CreateEntry(const std::string& hyperlink, const std::string& title, const std::string& author,
                     const std::string& description, const std::string& contact, const std::string& thumbnailUrl);
    // The image at `url` as Base64 text; empty on failure.
    std::string GetThumbnail(const std::string& url);
    // Stores the file at `url` in `destination` (written beside it and renamed when whole);
    // true when it was received and stored.
    bool Download(const std::string& url, const std::filesystem::path& destination);
    int GetDownloadPercentage() const { return m_downloadPercentage->load(); }
    bool SetPublished(int id, bool published);
    bool DeleteEntry(int id);

    // The bound of every wait but a download's, and of a download.
    void SetTimeouts(std::chrono::milliseconds reply, std::chrono::milliseconds download);
    // Why the last operation failed; empty after a success.
    const std::string& GetLastError() const { return m_lastError; }

    // The body CreateEntry posts: compact JSON with the members in key order, a line feed.
    static std::string EntryBody(const std::string& hyperlink, const std::string& title, const std::string& author,
                                 const std::string& description, const std::string& contact,
                                 const std::string& thumbnailUrl, double sizeBytes);
    // Whether a bearer token may go to `url`: https, or http to a loopback host.
    static bool MaySendToken(const std::string& url);

protected:
    explicit SharingClient(const Layout& layout);
    ~SharingClient() = default;

    std::string BaseAddress() const;
    // GET of the entry; false (logged) when no answer came at all.
    bool FetchEntry(int id, int& httpCode, std::string& body);

private:
    bool SendWithToken(int method, const std::string& url);

    Layout m_layout;
    // Written by the request service's worker while a download runs; shared so that a late
    // callback never writes into a client that is gone.
    std::shared_ptr<std::atomic<int32_t>> m_downloadPercentage = std::make_shared<std::atomic<int32_t>>(0);
    std::chrono::milliseconds m_replyTimeout{30000};
    std::chrono::milliseconds m_downloadTimeout{3600000};
    std::string m_lastError;
};
