/*
 * Carries one HTTP transfer at a time over a reused libcurl handle. Run sets the handle up and
 * marks the connection as running, and Finish, called next on the same thread, performs the
 * transfer and settles the status of request and response. Meanwhile libcurl calls the header,
 * write and progress functions, which share a TransferState and can stop the transfer by their
 * return value. Cancel may come from another thread and raises a flag there that these functions
 * read. m_mutex guards the state and the current request, but is not held while the transfer runs.
 */
#include "online/urlconnection.h"

#include <cmath>
#include <cstdio>

#include <strings.h>

#include <curl/curl.h>

#include "kzframework/kzassert.h"
#include "taskmanager/kztime.h"

namespace {

// A server may send many header lines; beyond this the transfer is given up.
constexpr uint64_t k_maxHeaderBytes = uint64_t(1) << 20;

using TransferState = URLConnection::TransferState;

// Decodes a piece of the body into the response. libcurl passes a `size` of 1, so `count` is the
// number of raw bytes taken, and returning 0 for a piece that has bytes makes libcurl abort with a
// write error. The header lines are complete by then, so the decoder can be chosen from them.
size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    if (!state) return 0;
    state->lastActivity.store(KZ::GetTimeMilliseconds());
    if (state->cancel.load() || !state->body.Valid()) return 0;
    if (!state->decoder) {
        std::string encoding;
        std::string name, value;
        for (const auto& line : state->headerLines)
            if (ParseHeaderLine(line, name, value) && strcasecmp(name.c_str(), "Content-Encoding") == 0) encoding = value;
        state->decoder = BodyDecoder::Create(encoding, state->decodeError);
        if (!state->decoder) return 0;
    }
    const auto sink = [state](const void* bytes, size_t length) {
        // Counts decoded bytes, so a small compressed body that grows past the limit is caught.
        // With a limit of 100 and 90 stored, a piece of 20 gives 110 and is refused whole; a limit
        // of 0 turns the check off.
        if (state->maxBodyBytes && state->bytesReceived + length > state->maxBodyBytes) {
            state->bodyTooLarge = true;
            return false;
        }
        if (!state->body.Write(bytes, length)) return false;
        state->bytesReceived += length;
        return true;
    };
    if (!state->decoder->Feed(data, size * count, sink, state->decodeError)) return 0;
    return count;
}

// libcurl hands over one complete header line per call, and a result other than its length ends
// the transfer. Characters below '!' (blanks, CR, LF) are trimmed from both ends, so the line that
// closes a block is stored empty, and ParseHeaderLine later passes over it for want of a colon.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    if (!state) return 0;
    state->lastActivity.store(KZ::GetTimeMilliseconds());
    const size_t length = size * count;
    if (length == 0 || state->cancel.load()) return 0;
    // Counted over the whole transfer: a new header block clears the lines but not this sum, so a
    // chain of redirects shares one allowance.
    state->headerBytes += length;
    if (state->headerBytes > k_maxHeaderBytes) return 0;
    size_t begin = 0;
    size_t end = length;
    while (begin < end && static_cast<unsigned char>(data[begin]) < '!') ++begin;
    while (end > begin && static_cast<unsigned char>(data[end - 1]) < '!') --end;
    std::string line(data + begin, end - begin);
    // A new status line (after a redirect or an interim answer) starts a new header block.
    if (line.compare(0, 4, "HTTP") == 0) state->headerLines.clear();
    state->headerLines.push_back(std::move(line));
    return length;
}

// A result of -1 aborts the transfer. libcurl also calls this about once a second when nothing
// arrives, which lets a cancellation or a stall take effect on a silent connection.
int ProgressCallback(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t) {
    auto* state = static_cast<TransferState*>(user);
    if (!state) return 0;
    if (state->cancel.load()) return -1;
    state->percent =
        downloadTotal == 0 ? 0 : static_cast<int32_t>(std::lround(double(downloadNow) * 100.0 / double(downloadTotal)));
    if (state->request) {
        if (const auto& progress = state->request->GetProgressCallback()) progress(state->percent);
        if (downloadTotal != 0) {
            // Such a request only asks how large the resource is.
            if (const auto& sizeCallback = state->request->GetSizeCallback()) {
                sizeCallback(static_cast<double>(downloadTotal));
                // Ends the transfer once the size is delivered, so Finish marks such a request as
                // Failed.
                return -1;
            }
        }
    }
    // The header and write functions renew lastActivity. With a limit of 20000 the transfer ends
    // when more than 20 seconds pass without either.
    if (state->stallLimit > 0 && KZ::GetTimeMilliseconds() - state->lastActivity.load() > state->stallLimit) return -1;
    return 0;
}

// The protocol trace, with credentials and cookies hidden.
int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void*) {
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
    const char* prefix = type == CURLINFO_TEXT ? "* " : (type == CURLINFO_HEADER_IN ? "< " : "> ");
    std::string text(data, size);
    size_t begin = 0;
    // One call may bring several header lines, so they are split for RedactHeaderLine, which
    // judges a single name.
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) std::fprintf(stderr, "%s%s\n", prefix, RedactHeaderLine(line).c_str());
        begin = end + 1;
    }
    return 0;
}

}  // namespace

URLConnection::URLConnection(const CurlInstance::Settings& settings)
    : m_currentRequest(URLRequest::Create()), m_handle(curl_easy_init()), m_settings(settings) {
    if (m_handle && m_settings.verbose) {
        curl_easy_setopt(m_handle, CURLOPT_DEBUGFUNCTION, DebugCallback);
        curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 1L);
    }
}

URLConnection::~URLConnection() {
    if (m_handle) curl_easy_cleanup(m_handle);
}

// Needs m_mutex held. An empty request replaces the finished one, so IsRunning no longer matches
// it. m_transfer is left alone, because the handle still points to it until the next Run.
void URLConnection::MakeIdle() {
    m_currentRequest = URLRequest::Create();
    m_currentResponse.reset();
}

bool URLConnection::Run(URLRequestPtr request, URLResponsePtr response) {
    std::lock_guard<std::mutex> lock(m_mutex);
    MakeIdle();
    auto fail = [&](const char* message) {
        QVWARN("%s", message);
        m_state = 0;
        request->SetStatus(Failed);
        response->SetStatus(Failed);
        MakeIdle();
        return false;
    };
    if (m_state == 2) return fail("Cannot run request, as connection still running");
    if (!m_handle) return fail("failed to run request");
    m_currentRequest = request;
    m_currentResponse = response;
    m_transfer = std::make_unique<TransferState>();
    m_transfer->request = request;
    m_transfer->lastActivity.store(KZ::GetTimeMilliseconds());
    m_transfer->maxBodyBytes = m_settings.maxBodyBytes;
    // The smaller limit wins and 0 means none: with 1000 in the settings, a request's 200 gives
    // 200 and its 5000 leaves 1000.
    if (const uint64_t own = request->GetMaxBodyBytes(); own && (!m_transfer->maxBodyBytes || own < m_transfer->maxBodyBytes))
        m_transfer->maxBodyBytes = own;

    if (!request->Apply(m_handle)) return fail("failed to run request");
    // Set on the handle rather than appended to the request, so that a request sent again
    // does not carry the header twice.
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, m_settings.userAgent.c_str());

    m_transfer->body = response->GetBody();
    m_transfer->stallLimit = int64_t(m_settings.stallTimeout) * 1000;

    CURL* handle = m_handle;
    // Without this libcurl would not call ProgressCallback.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    // Keeps libcurl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, m_transfer.get());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, m_settings.followRedirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // Only web addresses, also after a redirect.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, m_transfer.get());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, m_transfer.get());
    const CURLcode verifyPeer = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    QVASSERT(verifyPeer == CURLE_OK, "Curl peer verification failed.");
    const CURLcode verifyHost = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    QVASSERT(verifyHost == CURLE_OK, "Curl host verification failed.");
    // The body is decoded here rather than by libcurl, which takes a compressed stream that
    // ends early for a complete one.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, m_settings.acceptEncoding ? BodyDecoder::AcceptedEncodings() : nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(m_settings.connectTimeout));

    request->SetStatus(Running);
    response->SetStatus(Running);
    // From here Cancel has an effect; before, it finds nothing running and returns false.
    m_state = 2;
    return true;
}

void URLConnection::Finish() {
    URLRequestPtr request;
    URLResponsePtr response;
    TransferState* transfer = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        request = m_currentRequest;
        response = m_currentResponse;
        // The plain pointer stays valid without the lock, since m_transfer is replaced in Run,
        // which the same worker calls.
        transfer = m_transfer.get();
    }
    if (!response || !transfer) return;
    // Runs without m_mutex; otherwise Cancel would wait until the transfer was over.
    const CURLcode code = curl_easy_perform(m_handle);
    const bool cancelled = transfer->cancel.load() != 0;
    if (code == CURLE_OK && transfer->decoder && !transfer->decoder->Complete())
        transfer->decodeError = "the compressed body ended early";
    if (code != CURLE_OK || cancelled || !transfer->decodeError.empty()) {
        request->SetStatus(Failed);
        response->SetStatus(Failed);
        if (!transfer->decodeError.empty() && !transfer->bodyTooLarge)
            QVWARN("Request ended with error : [%d] %s (%s)", int(code), curl_easy_strerror(code),
                   transfer->decodeError.c_str());
        else if (transfer->bodyTooLarge)
            QVWARN("Request ended with error : [%d] %s (the body exceeds %llu bytes)", int(code),
                   curl_easy_strerror(code), static_cast<unsigned long long>(transfer->maxBodyBytes));
        else
            QVWARN("Request ended with error : [%d] %s", int(code),
                   code == CURLE_OK ? "cancelled" : curl_easy_strerror(code));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = 0;
        MakeIdle();
        return;
    }
    long httpCode = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &httpCode);
    response->SetHTTPCode(static_cast<int>(httpCode));
    std::string name;
    std::string value;
    for (const auto& line : transfer->headerLines)
        if (ParseHeaderLine(line, name, value)) response->AddHeader(name.c_str(), value.c_str());
    // A 3xx that was not followed counts as success. For 400 and above the code, headers and body
    // stay in the response although its status is Failed.
    if (httpCode < 400) {
        request->SetStatus(Succeeded);
        response->SetStatus(Succeeded);
    } else {
        request->SetStatus(Failed);
        response->SetStatus(Failed);
        QVWARN("Server returned error: [%ld]", httpCode);
        for (const auto& line : transfer->headerLines) Print(LogInfo, "%s", RedactHeaderLine(line).c_str());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_state is 2 while a transfer is prepared or running, 1 after one that ended with a server's
    // answer and 0 otherwise.
    m_state = 1;
    MakeIdle();
}

// Raises the flag and returns at once; the transfer itself ends at its next callback, and Finish
// then marks the response as Failed. A second call returns false, as the state is already 0.
bool URLConnection::Cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != 2) return false;
    if (m_transfer) m_transfer->cancel.store(1);
    if (m_currentRequest) m_currentRequest->SetStatus(Failed);
    m_state = 0;
    return true;
}

bool URLConnection::IsRunning(const URLRequestPtr& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return request && m_currentRequest == request;
}
