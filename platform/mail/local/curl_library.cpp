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
        && resolve(handle, "curl_easy_getinfo", easyGetinfo)
        && resolve(handle, "curl_easy_cleanup", easyCleanup) && resolve(handle, "curl_easy_strerror", easyStrerror)
        && resolve(handle, "curl_slist_append", slistAppend) && resolve(handle, "curl_slist_free_all", slistFreeAll);
    if (!loaded_)
        log::logFailure(log::mail(), u"CurlLibrary.load",
                        QStringLiteral("%1 lacks a function the mail worker calls").arg(QString::fromLatin1(kLibraryName)));
    // Kept open for the rest of the process, as a linked library would be.
}

} // namespace platform
