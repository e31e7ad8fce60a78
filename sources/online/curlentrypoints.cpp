// The libcurl functions the engine calls, forwarded to libcurl opened on the first request.
// libcurl and the TLS, Kerberos, LDAP and SSH libraries it needs would otherwise be loaded,
// relocated and initialised by every program that links the engine, most of which never
// make a web request. Without the library, requests fail with CURLE_FAILED_INIT.
#include <curl/curl.h>

#include <cstdarg>
#include <string>

#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

Platform::LazyLibrary& Curl() {
    static Platform::LazyLibrary s_library(QV_CURL_SONAME);
    return s_library;
}

template <class Function>
Function* Entry(const char* name) {
    std::string why;
    void* address = Curl().Symbol(name, &why);
    if (!address) Print(LogError, "Web requests are not available: %s", why.c_str());
    return reinterpret_cast<Function*>(address);
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) { QV_FORWARD(curl_global_init, CURLE_FAILED_INIT, flags); }

void curl_global_cleanup(void) {
    // Nothing to clean up in a library that was never opened.
    if (!Curl().IsLoaded()) return;
    static auto* const real = Entry<decltype(curl_global_cleanup)>("curl_global_cleanup");
    if (real) real();
}

CURL* curl_easy_init(void) { QV_FORWARD(curl_easy_init, nullptr); }

// The option's number tells the type of its one argument: a long, a pointer (data, function or
// blob) or a curl_off_t. It is read and passed on as that type.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    static auto* const real = Entry<decltype(curl_easy_setopt)>("curl_easy_setopt");
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(handle, option, va_arg(args, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        result = real(handle, option, va_arg(args, curl_off_t));
    } else {
        result = real(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) { QV_FORWARD(curl_easy_perform, CURLE_FAILED_INIT, handle); }

void curl_easy_cleanup(CURL* handle) { QV_FORWARD_VOID(curl_easy_cleanup, handle); }

// Every information item is returned through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    static auto* const real = Entry<decltype(curl_easy_getinfo)>("curl_easy_getinfo");
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* result = va_arg(args, void*);
    va_end(args);
    return real(handle, info, result);
}

const char* curl_easy_strerror(CURLcode code) {
    QV_FORWARD(curl_easy_strerror, "libcurl is not available", code);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    QV_FORWARD(curl_slist_append, nullptr, list, text);
}

void curl_slist_free_all(struct curl_slist* list) { QV_FORWARD_VOID(curl_slist_free_all, list); }

}  // extern "C"
