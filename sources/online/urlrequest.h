#pragma once
// One HTTP request (address, method, data, headers, the caller's callbacks) and what came
// back for it. Both are shared between the caller, the queue of CurlInstance and the
// worker that runs the transfer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "kzframework/kzfilesystem/kzfilehandle.h"

struct curl_slist;

enum RequestStatus : int32_t { Failed = 0, Pending = 1, Running = 2, Succeeded = 3 };

class URLResponse;

class URLRequest {
public:
    enum Method : int32_t { None = 0, GET = 1, POST = 2, DELETE = 3 };

    using ResponseCallback = std::function<void(std::shared_ptr<URLResponse>)>;
    using ProgressCallback = std::function<void(int)>;
    using SizeCallback = std::function<void(double)>;

    static std::shared_ptr<URLRequest> Create();
    URLRequest();
    ~URLRequest();
    URLRequest(const URLRequest&) = delete;
    URLRequest& operator=(const URLRequest&) = delete;

    // Every setter below is refused (logged, nothing changes) while the request runs.
    void SetMethod(int method);
    // Also arms the request again: the status becomes Pending.
    void SetURL(const std::string& url);
    void SetData(const std::string& data);
    // Appends "name=value" (after "&" when data exists), unencoded: encode with URLEncode.
    void AddParameter(const std::string& name, const std::string& value);
    void ClearData();
    void AddHeader(const std::string& name, const std::string& value);
    void ClearHeaders();

    // Not locked: set them before the request is queued.
    void SetResponseCallback(ResponseCallback callback) { m_responseCallback = std::move(callback); }
    void SetProgressCallback(ProgressCallback callback) { m_progressCallback = std::move(callback); }
    // When set, the transfer stops as soon as the size of the body is announced.
    void SetSizeCallback(SizeCallback callback) { m_sizeCallback = std::move(callback); }
    // A limit of this request's own on the body below the service's limit (0: none).
    void SetMaxBodyBytes(uint64_t bytes) { m_maxBodyBytes = bytes; }
    uint64_t GetMaxBodyBytes() const { return m_maxBodyBytes; }
    const ResponseCallback& GetResponseCallback() const { return m_responseCallback; }
    const ProgressCallback& GetProgressCallback() const { return m_progressCallback; }
    const SizeCallback& GetSizeCallback() const { return m_sizeCallback; }

    // Puts URL, method, data and headers on a libcurl easy handle; false (logged) unless
    // the request is Pending.
    bool Apply(void* curlHandle);

    RequestStatus GetStatus() const { return m_status.load(); }
    void SetStatus(RequestStatus status) { m_status.store(status); }
    std::string GetURL() const;
    std::string GetData() const;
    int GetMethod() const;

private:
    bool RefuseWhileRunning(const char* what) const;

    std::string m_url;
    std::string m_data;
    int32_t m_method = None;
    std::atomic<RequestStatus> m_status{Pending};
    curl_slist* m_headers = nullptr;
    mutable std::mutex m_mutex;
    ResponseCallback m_responseCallback;
    ProgressCallback m_progressCallback;
    SizeCallback m_sizeCallback;
    uint64_t m_maxBodyBytes = 0;
};

// Orders header names without regard to case: HTTP names are case-insensitive, and
// HTTP/2 servers send them in lower case.
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class URLResponse {
public:
    URLResponse();

    bool HasFailed() const { return m_status.load() == Failed; }
    bool HasSucceeded() const { return m_status.load() == Succeeded; }
    RequestStatus GetStatus() const { return m_status.load(); }
    void SetStatus(RequestStatus status) { m_status.store(status); }
    int GetHTTPCode() const { return m_httpCode; }
    void SetHTTPCode(int code) { m_httpCode = code; }

    // The value of the header of this name (any case), or null.
    const char* GetHeader(const char* name) const;
    // Inserts or replaces.
    void AddHeader(const char* name, const char* value);
    const std::map<std::string, std::string, HeaderNameLess>& GetHeaders() const { return m_headers; }

    void GetData(const uint8_t*& data, size_t& size) const;
    void GetBodyString(std::string& text) const;
    // The body parsed as JSON when the content type is JSON; null otherwise, and null when
    // the body is not one complete JSON document.
    Json::Value GetJSON() const;

    // The worker appends the received bytes here.
    const KZ::FileHandle& GetBody() const { return m_body; }

private:
    KZ::FileHandle m_body;
    int32_t m_httpCode = 0;
    std::map<std::string, std::string, HeaderNameLess> m_headers;
    std::atomic<RequestStatus> m_status{Pending};
};

using URLRequestPtr = std::shared_ptr<URLRequest>;
using URLResponsePtr = std::shared_ptr<URLResponse>;

// Percent-encoding of one address component: letters, digits and "$-_.+!*'()," stay.
std::string URLEncode(const std::string& text);

// Each element followed by "/": {"http://h/v1", "collection", "c"} gives "http://h/v1/collection/c/".
std::string JoinPath(const std::vector<std::string>& elements);

// A configured base address without the "/" it may end in, so that paths join cleanly.
std::string WithoutTrailingSlash(std::string address);

// The address as it may be logged: user name, password and query are left out.
std::string RedactURL(const std::string& url);

// A header line as it may be logged: the values of credential and cookie headers are hidden.
std::string RedactHeaderLine(const std::string& line);

// Splits a received header line at its first colon; false for a line without one (a
// status line). Control characters and blanks around the name and value are dropped.
bool ParseHeaderLine(const std::string& line, std::string& name, std::string& value);

// Parses a whole JSON document; null (and false) when it is not one, too deeply nested, or
// followed by anything but blanks.
bool ParseJSON(const char* begin, const char* end, Json::Value& out, std::string* errors = nullptr);
