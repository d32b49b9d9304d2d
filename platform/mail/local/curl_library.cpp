#include "platform/mail/local/curl_library.h"

#include "platform/core/log.h"

#include <QString>

#include <dlfcn.h>

namespace platform {

namespace {

// The library's ABI name: the one the development package links against.
constexpr const char* kLibraryName = "libcurl.so.4";

template<class F>
bool resolve(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

} // namespace

const CurlLibrary& CurlLibrary::instance()
{
    // Thread-safe once: mail is sent from pool threads.
    static const CurlLibrary library;
    return library;
}

CurlLibrary::CurlLibrary()
{
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        log::logFailure(log::mail(), u"CurlLibrary.load", QString::fromLocal8Bit(dlerror()));
        return;
    }
    loaded_ = resolve(handle, "curl_global_init", globalInit) && resolve(handle, "curl_easy_init", easyInit)
        && resolve(handle, "curl_easy_setopt", easySetopt) && resolve(handle, "curl_easy_perform", easyPerform)
        && resolve(handle, "curl_easy_cleanup", easyCleanup) && resolve(handle, "curl_easy_strerror", easyStrerror)
        && resolve(handle, "curl_slist_append", slistAppend) && resolve(handle, "curl_slist_free_all", slistFreeAll);
    if (!loaded_)
        log::logFailure(log::mail(), u"CurlLibrary.load",
                        QStringLiteral("%1 lacks a function the mail worker calls").arg(QString::fromLatin1(kLibraryName)));
    // Kept open for the rest of the process, as a linked library would be.
}

} // namespace platform

// The curl functions the program calls, forwarding to the library opened on
// demand. Their behaviour without the library is what curl documents for a
// failure to start.
using platform::CurlLibrary;

extern "C" {

CURLcode curl_global_init(long flags)
{
    const CurlLibrary& c = CurlLibrary::instance();
    return c.isLoaded() ? c.globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void)
{
    const CurlLibrary& c = CurlLibrary::instance();
    return c.isLoaded() ? c.easyInit() : nullptr;
}

// No handle exists without the library, so the rest are reached only when
// it is loaded.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    // The one argument after the option, of the type the option's number
    // range gives, as curl itself reads it.
    va_list args;
    va_start(args, option);
    CURLcode code;
    const CurlLibrary& c = CurlLibrary::instance();
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = c.easySetopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = c.easySetopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        code = c.easySetopt(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        code = c.easySetopt(handle, option, va_arg(args, curl_off_t));
    else
        code = c.easySetopt(handle, option, va_arg(args, void*));
    va_end(args);
    return code;
}

CURLcode curl_easy_perform(CURL* handle)
{
    return CurlLibrary::instance().easyPerform(handle);
}

void curl_easy_cleanup(CURL* handle)
{
    if (handle)
        CurlLibrary::instance().easyCleanup(handle);
}

const char* curl_easy_strerror(CURLcode code)
{
    const CurlLibrary& c = CurlLibrary::instance();
    return c.isLoaded() ? c.easyStrerror(code) : "the mail library (libcurl) could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    const CurlLibrary& c = CurlLibrary::instance();
    return c.isLoaded() ? c.slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    const CurlLibrary& c = CurlLibrary::instance();
    if (list && c.isLoaded())
        c.slistFreeAll(list);
}

} // extern "C"
