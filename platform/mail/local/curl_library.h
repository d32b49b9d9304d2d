#pragma once

#include <curl/curl.h>

namespace platform {

// libcurl, opened the first time mail is sent rather than when the program
// starts: it brings some thirty libraries of its own (TLS, Kerberos, LDAP,
// SSH …) whose loading and linking would otherwise delay every start, though
// most runs send no mail. The curl_* functions the mail worker calls are
// defined in curl_library.cpp and forward here; without libcurl they fail as
// curl does when it cannot start (curl_easy_init() gives no handle).
class CurlLibrary {
public:
    static const CurlLibrary& instance();

    bool isLoaded() const { return loaded_; }

    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easyPerform)(CURL* handle) = nullptr;
    void (*easyCleanup)(CURL* handle) = nullptr;
    const char* (*easyStrerror)(CURLcode code) = nullptr;
    curl_slist* (*slistAppend)(curl_slist* list, const char* text) = nullptr;
    void (*slistFreeAll)(curl_slist* list) = nullptr;

private:
    CurlLibrary();
    bool loaded_ = false;
};

} // namespace platform
