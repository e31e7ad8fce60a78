/*
 * Holds what a request asks for and what its answer brought, and gives the text helpers for
 * addresses, headers and JSON. A request is built with the setters, and Apply puts its settings on
 * a libcurl handle if its status is Pending. While it is Running the setters refuse changes, since
 * libcurl then reads the data and the header list through pointers; SetURL brings a finished
 * request back to Pending. URLRequest's setters, getters and Apply work under its m_mutex, while
 * URLResponse takes no lock here.
 */
#include "online/urlrequest.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include <curl/curl.h>

#include "kzframework/kzassert.h"
#include "kzframework/jsontext.h"

std::shared_ptr<URLRequest> URLRequest::Create() { return std::make_shared<URLRequest>(); }

URLRequest::URLRequest() = default;

URLRequest::~URLRequest() {
    if (m_headers) curl_slist_free_all(m_headers);
}

// Call it with m_mutex held; it reads m_url directly because GetURL would lock the same mutex
// again.
bool URLRequest::RefuseWhileRunning(const char* what) const {
    if (m_status.load() != Running) return false;
    // The address is shown without its query or credentials.
    QVWARN("Cannot modify %s of a running request [%s]", what, RedactURL(m_url).c_str());
    return true;
}

void URLRequest::SetMethod(int method) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (RefuseWhileRunning("method")) return;
    m_method = method;
}

void URLRequest::SetURL(const std::string& url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_status.load() == Running) {
        QVWARN("Cannot modify url of a running request");
        return;
    }
    m_status.store(Pending);
    m_url = url;
}

void URLRequest::SetData(const std::string& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (RefuseWhileRunning("data")) return;
    m_data = data;
}

// Builds "a=1&b=2" from two calls. Nothing is escaped here, so names and values with reserved
// characters must go through URLEncode first.
void URLRequest::AddParameter(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (RefuseWhileRunning("data")) return;
    if (!m_data.empty()) m_data += "&";
    m_data += name + "=" + value;
}

void URLRequest::ClearData() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (RefuseWhileRunning("data")) return;
    m_data.clear();
}

void URLRequest::AddHeader(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (RefuseWhileRunning("headers")) return;
    const std::string line = name + ": " + value;
    // libcurl copies the line. On failure it returns null and leaves the old list intact, so
    // m_headers must not be overwritten then.
    curl_slist* list = curl_slist_append(m_headers, line.c_str());
    if (list) m_headers = list;
}

void URLRequest::ClearHeaders() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (RefuseWhileRunning("headers")) return;
    if (m_headers) curl_slist_free_all(m_headers);
    // Otherwise the destructor would free the list a second time.
    m_headers = nullptr;
}

std::string URLRequest::GetURL() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_url;
}

std::string URLRequest::GetData() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

int URLRequest::GetMethod() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_method;
}

// Accepts a Pending request, so one that has ended needs SetURL before it can be sent again.
bool URLRequest::Apply(void* curlHandle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_status.load() != Pending) {
        QVWARN("Request is not initialized properly");
        return false;
    }
    CURL* handle = static_cast<CURL*>(curlHandle);
    // For GET the data becomes the query: /items with a=1 gives /items?a=1. libcurl copies the
    // address, so a local string will do.
    const std::string url = (m_method == GET && !m_data.empty()) ? m_url + "?" + m_data : m_url;
    if (curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) != CURLE_OK) return false;
    // The handle is reused: undo what the previous request may have set.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
    // The handle would otherwise keep a pointer to the previous request's header list, which is
    // freed with that request.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    switch (m_method) {
        case GET: curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L); break;
        case POST:
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            // The size is given because libcurl would otherwise measure the data up to its first
            // zero byte.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_data.size()));
            // Not copied: the request outlives its transfer.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, m_data.c_str());
            break;
        case DELETE:
            // Leaves an earlier POST mode first; CURLOPT_CUSTOMREQUEST then changes just the
            // method word.
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
        default: break;
    }
    if (m_headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, m_headers);
    return true;
}

// Treats "content-type" and "Content-Type" as equal, since header names ignore case.
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

URLResponse::URLResponse() : m_body(std::make_shared<KZ::MemoryFileAppenable>(), std::filesystem::path()) {}

// The pointer belongs to m_headers and is valid until that header is set again or the response
// goes away.
const char* URLResponse::GetHeader(const char* name) const {
    if (!name) return nullptr;
    auto it = m_headers.find(name);
    return it == m_headers.end() ? nullptr : it->second.c_str();
}

void URLResponse::AddHeader(const char* name, const char* value) {
    if (!name || !value) return;
    m_headers[name] = value;
}

void URLResponse::GetData(const uint8_t*& data, size_t& size) const {
    data = static_cast<const uint8_t*>(m_body.GetPointerConst());
    size = static_cast<size_t>(m_body.GetSize());
    if (!data) size = 0;
}

void URLResponse::GetBodyString(std::string& text) const {
    const uint8_t* data = nullptr;
    size_t size = 0;
    GetData(data, size);
    text.assign(reinterpret_cast<const char*>(data), size);
}

namespace {

// Media types compare without regard to case; parameters such as "; charset=utf-8" follow.
bool IsJSONContentType(const char* value) {
    static const char* const k_types[] = {"application/json", "application/vnd.api+json"};
    for (const char* type : k_types) {
        const size_t length = std::strlen(type);
        if (strncasecmp(value, type, length) != 0) continue;
        // In range, since `length` matching characters came before it. The 16 of application/json
        // may be followed by ';' or the end, while application/jsonp has 'p' there and is refused.
        const char next = value[length];
        if (next == '\0' || next == ';' || next == ' ' || next == '\t') return true;
    }
    return false;
}

}  // namespace

// A missing or different Content-Type gives a null value without looking at the body.
Json::Value URLResponse::GetJSON() const {
    const char* type = GetHeader("Content-Type");
    if (!type || !IsJSONContentType(type)) return Json::Value();
    const uint8_t* data = nullptr;
    size_t size = 0;
    GetData(data, size);
    Json::Value value;
    const char* begin = reinterpret_cast<const char*>(data);
    ParseJSON(begin, begin + size, value);
    return value;
}

bool ParseJSON(const char* begin, const char* end, Json::Value& out, std::string* errors) {
    KZ::JsonParseOptions options;
    options.failIfExtra = true;
    return KZ::ParseJsonText(begin, end, out, errors, options);
}

// Works byte by byte: a space (0x20) becomes %20, and '&' and '=' are escaped too, so the result
// can be a name or value in AddParameter.
std::string URLEncode(const std::string& text) {
    static const char k_hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (unsigned char c : text) {
        // strchr also finds the closing zero of its list, so a zero byte is excluded first.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           (c != '\0' && std::strchr("$-_.+!*'(),", c) != nullptr);
        if (plain) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += k_hex[c >> 4];
            result += k_hex[c & 15];
        }
    }
    return result;
}

// The elements "a" and "b" give "a/b/", with a slash at the end; an empty list gives an empty
// string.
std::string JoinPath(const std::vector<std::string>& elements) {
    std::string result;
    for (const auto& element : elements) result += element + "/";
    return result;
}

std::string WithoutTrailingSlash(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// Cuts the query and fragment first, so that an '@' in them is not taken for the end of the
// credentials. For user:pw@host/x?k=1 it keeps user:pw@host/x, finds the path at 12 and the '@' at
// 7, and erases 8 characters to leave host/x.
std::string RedactURL(const std::string& url) {
    std::string result = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = result.find("://");
    const size_t hostBegin = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t hostEnd = result.find('/', hostBegin);
    const size_t at = result.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at != std::string::npos && at >= hostBegin) result.erase(hostBegin, at + 1 - hostBegin);
    return result;
}

// A line without a colon, such as a status line, comes back unchanged.
std::string RedactHeaderLine(const std::string& line) {
    static const char* const k_secret[] = {"authorization", "proxy-authorization", "cookie", "set-cookie",
                                           "www-authenticate", "proxy-authenticate", "x-api-key"};
    std::string name;
    std::string value;
    if (!ParseHeaderLine(line, name, value)) return line;
    for (const char* secret : k_secret)
        if (strcasecmp(name.c_str(), secret) == 0) return name + ": <hidden>";
    return line;
}

// Splits at the first colon, so "Host : a:80 " gives "Host" and "a:80". Without a colon it returns
// false and leaves `name` and `value` alone; either may come out empty when nothing remains after
// trimming.
bool ParseHeaderLine(const std::string& line, std::string& name, std::string& value) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    size_t nameEnd = colon;
    size_t nameBegin = 0;
    while (nameBegin < nameEnd && static_cast<unsigned char>(line[nameBegin]) < '!') ++nameBegin;
    while (nameEnd > nameBegin && static_cast<unsigned char>(line[nameEnd - 1]) < '!') --nameEnd;
    size_t valueBegin = colon + 1;
    while (valueBegin < line.size() && (line[valueBegin] == ':' || static_cast<unsigned char>(line[valueBegin]) < '!'))
        ++valueBegin;
    size_t valueEnd = line.size();
    while (valueEnd > valueBegin && static_cast<unsigned char>(line[valueEnd - 1]) < '!') --valueEnd;
    name = line.substr(nameBegin, nameEnd - nameBegin);
    value = line.substr(valueBegin, valueEnd - valueBegin);
    return true;
}
