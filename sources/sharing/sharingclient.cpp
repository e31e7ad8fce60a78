/*
 * Carries out the sharing operations by building a request, waiting for it through the curl
 * instance and turning the outcome into a return value and m_lastError. Each operation clears that
 * text first, so it describes the latest one. Creating an entry takes two requests, a size probe
 * and then the post. Publishing, unpublishing and deleting share SendWithToken, which checks the
 * address before it reads the token. Progress and probed size live in shared atomics because
 * callbacks may outlast the wait.
 */
#include "sharing/sharingclient.h"

#include <cstdio>

#include <json/value.h>
#include <json/writer.h>

#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "online/curlinstance.h"
#include "online/urlrequest.h"
#include "sharing/sharingrecords.h"

namespace {

// The size probe stops when the size is announced; a server that announces none may send
// this much before the probe gives up.
constexpr uint64_t k_probeBodyLimit = 64 * 1024;
// Thumbnails are small pictures.
constexpr uint64_t k_maxThumbnailBytes = uint64_t(32) << 20;

// Cuts the URL down in a fixed order: the path goes first, so that an '@' or ':' inside it is not
// mistaken for user information or a port. The authority "user@localhost:8080" gives "localhost";
// a URL without "://" gives an empty host.
std::string HostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::string authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    // A bracketed IPv6 host contains colons itself, so it is cut after the bracket and not at the
    // first colon. Without a closing bracket npos + 1 wraps to 0 and the host comes out empty,
    // which MaySendToken refuses.
    if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

}  // namespace

SharingClient::SharingClient(const Layout& layout) : m_layout(layout) {}

void SharingClient::SetTimeouts(std::chrono::milliseconds reply, std::chrono::milliseconds download) {
    m_replyTimeout = reply;
    m_downloadTimeout = download;
}

std::string SharingClient::BaseAddress() const {
    std::string base = KZ::Keys::Get(m_layout.address);
    // The layout paths have no leading slash, so the base must end in one. An empty base stays
    // empty.
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

// The scheme is compared case-sensitively and at the start of the text; whatever matches neither
// prefix is refused.
bool SharingClient::MaySendToken(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return true;
    if (url.rfind("http://", 0) != 0) return false;
    const std::string host = HostOf(url);
    if (host == "localhost" || host == "[::1]") return true;
    // 127.a.b.c in dotted decimal, nothing else: "127.0.0.1.example" is a name.
    int parts = 0;
    size_t begin = 0;
    // Equality lets a trailing dot produce an empty last part, so "127.0.0." is refused there.
    // "127.1" passes the part checks but fails the final count of four.
    while (begin <= host.size()) {
        size_t end = host.find('.', begin);
        if (end == std::string::npos) end = host.size();
        const std::string part = host.substr(begin, end - begin);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        if (parts == 0 && part != "127") return false;
        ++parts;
        begin = end + 1;
    }
    return parts == 4;
}

std::string SharingClient::EntryBody(const std::string& hyperlink, const std::string& title, const std::string& author,
                                     const std::string& description, const std::string& contact,
                                     const std::string& thumbnailUrl, double sizeBytes) {
    Json::Value entry(Json::objectValue);
    entry["hyperlink"] = hyperlink;
    entry["title"] = title;
    entry["author"] = author;
    entry["description"] = description;
    entry["contact"] = contact;
    entry["thumbnailUrl"] = thumbnailUrl;
    char size[64];
    // The size travels as text in millions of bytes: 2500000 bytes become "2.500000".
    std::snprintf(size, sizeof size, "%f", sizeBytes * 1e-6);
    entry["dataSize"] = size;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, entry) + "\n";
}

bool SharingClient::CreateEntry(const std::string& hyperlink, const std::string& title, const std::string& author,
                                const std::string& description, const std::string& contact,
                                const std::string& thumbnailUrl) {
    m_lastError.clear();
    // The probe: the size is kept in shared state, since the callback may come after a
    // timed-out wait has returned.
    auto size = std::make_shared<std::atomic<double>>(0.0);
    URLRequestPtr probe = URLRequest::Create();
    probe->SetMethod(URLRequest::GET);
    probe->SetURL(hyperlink);
    probe->SetMaxBodyBytes(k_probeBodyLimit);
    probe->SetSizeCallback([size](double total) { size->store(total); });
    // The response is ignored because the probe ends itself once the size is known; the stored
    // size alone decides.
    CurlInstance::GetInstance().AddRequestAndWait(probe, m_replyTimeout);
    const double bytes = size->load();
    // Written as a negation so that NaN fails as well as the initial 0 and negative sizes.
    if (!(bytes > 0)) {
        NotificationMessage("No data was found at the link provided. Please contact %s for support.",
                            k_supportAddress);
        m_lastError = "no data was found at the link";
        return false;
    }
    URLRequestPtr post = URLRequest::Create();
    post->SetMethod(URLRequest::POST);
    post->SetURL(BaseAddress() + m_layout.entryPath);
    post->SetData(EntryBody(hyperlink, title, author, description, contact, thumbnailUrl, bytes));
    const URLResponsePtr response = CurlInstance::GetInstance().AddRequestAndWait(post, m_replyTimeout);
    if (!response->HasSucceeded()) {
        m_lastError = "the service did not accept the entry (status " + std::to_string(response->GetHTTPCode()) + ")";
        return false;
    }
    NotificationMessage("%s", m_layout.submittedMessage);
    return true;
}

// The result tells whether an answer came, not whether the entry exists. A 404, for example,
// returns true with m_lastError set, and the caller must still look at httpCode.
bool SharingClient::FetchEntry(int id, int& httpCode, std::string& body) {
    m_lastError.clear();
    URLRequestPtr request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(BaseAddress() + m_layout.entryPath + std::to_string(id));
    const URLResponsePtr response = CurlInstance::GetInstance().AddRequestAndWait(request, m_replyTimeout);
    httpCode = response->GetHTTPCode();
    response->GetBodyString(body);
    if (httpCode == 0) {
        m_lastError = "no answer from the sharing service";
        return false;
    }
    if (httpCode != 200) m_lastError = "the sharing service answered with status " + std::to_string(httpCode);
    return true;
}

std::string SharingClient::GetThumbnail(const std::string& url) {
    m_lastError.clear();
    URLRequestPtr request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(SharingReplies::EscapeSpaces(url));
    request->SetMaxBodyBytes(k_maxThumbnailBytes);
    const URLResponsePtr response = CurlInstance::GetInstance().AddRequestAndWait(request, m_replyTimeout);
    if (!response->HasSucceeded()) {
        m_lastError = "the thumbnail could not be fetched";
        return {};
    }
    const uint8_t* data = nullptr;
    size_t length = 0;
    response->GetData(data, length);
    // The 32 MiB body limit set above keeps the length well within an unsigned int.
    return Base64Encode(data, static_cast<unsigned int>(length));
}

bool SharingClient::Download(const std::string& url, const std::filesystem::path& destination) {
    m_lastError.clear();
    m_downloadPercentage->store(0);
    URLRequestPtr request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(SharingReplies::EscapeSpaces(url));
    // Copied to a local so that the callback can capture the shared counter itself and not this.
    std::shared_ptr<std::atomic<int32_t>> percentage = m_downloadPercentage;
    request->SetProgressCallback([percentage](int percent) {
        // Keeps the published value within 0 to 100: -1 is stored as 0 and 120 as 100.
        percentage->store(percent < 0 ? 0 : (percent > 100 ? 100 : percent));
    });
    const URLResponsePtr response = CurlInstance::GetInstance().AddRequestAndWait(request, m_downloadTimeout);
    bool stored = false;
    // Only 200 carries the file: 204 and 304 carry nothing, and a redirect that could not be
    // followed (no Location) ends on its own status.
    if (!response->HasSucceeded() || response->GetHTTPCode() != 200) {
        // A status of 0 means no HTTP answer was received, so the message names no status.
        m_lastError = response->GetHTTPCode() ? "the server answered with status " + std::to_string(response->GetHTTPCode()) + ", not the file"
                                              : std::string("the file was not received");
    } else {
        const uint8_t* data = nullptr;
        size_t length = 0;
        response->GetData(data, length);
        stored = KZ::FileSystem::WriteFileReplacing(destination, data, length);
        if (!stored) m_lastError = "the file could not be stored in " + destination.string();
    }
    // Back to 0 after success and failure alike, so the percentage cannot tell how a download
    // ended; the return value does.
    m_downloadPercentage->store(0);
    return stored;
}

bool SharingClient::SendWithToken(int method, const std::string& url) {
    m_lastError.clear();
    // Checked before the request is created, so a refused address leads to no traffic. The log
    // line passes the URL through RedactURL.
    if (!MaySendToken(url)) {
        m_lastError = "the access token is sent only over https or to this machine";
        Print(LogError, "Refused: %s (%s)", m_lastError.c_str(), RedactURL(url).c_str());
        return false;
    }
    URLRequestPtr request = URLRequest::Create();
    request->SetMethod(method);
    request->SetURL(url);
    // The token is looked up for each request and not kept in the client.
    request->AddHeader("Authorization", "Bearer " + KZ::Keys::Get(m_layout.token));
    const URLResponsePtr response = CurlInstance::GetInstance().AddRequestAndWait(request, m_replyTimeout);
    if (!response->HasSucceeded()) {
        m_lastError = response->GetHTTPCode() ? "the sharing service answered with status " +
                                                    std::to_string(response->GetHTTPCode())
                                              : std::string("no answer from the sharing service");
        return false;
    }
    return true;
}

bool SharingClient::SetPublished(int id, bool published) {
    // The publish paths carry no trailing slash, unlike entryPath, so it is added here: for id 7
    // the presentation layout gives "publishPresentation/7", while DeleteEntry gives
    // "presentation/7".
    return SendWithToken(URLRequest::POST, BaseAddress() + (published ? m_layout.publishPath : m_layout.unpublishPath) +
                                               "/" + std::to_string(id));
}

bool SharingClient::DeleteEntry(int id) {
    return SendWithToken(URLRequest::DELETE, BaseAddress() + m_layout.entryPath + std::to_string(id));
}
