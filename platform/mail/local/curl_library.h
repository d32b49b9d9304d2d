#pragma once

#include <curl/curl.h>

namespace platform {

// libcurl, opened the first time mail is sent rather than when the program
// starts: it brings some thirty libraries of its own (TLS, Kerberos, LDAP,
// SSH …) whose loading and linking would otherwise delay every start, though
// most runs send no mail. Callers go through these pointers, which are set
// only when isLoaded(); without libcurl, sending fails with one logged line.
class CurlLibrary {
public:
    static const CurlLibrary& instance();

    bool isLoaded() const { return loaded_; }

    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easyPerform)(CURL* handle) = nullptr;
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    void (*easyCleanup)(CURL* handle) = nullptr;
    const char* (*easyStrerror)(CURLcode code) = nullptr;
    curl_slist* (*slistAppend)(curl_slist* list, const char* text) = nullptr;
    void (*slistFreeAll)(curl_slist* list) = nullptr;

private:
    CurlLibrary();
    bool loaded_ = false;
};

} // namespace platform
