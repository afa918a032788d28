/*
 * Opens libcurl at run time with dlopen instead of linking it, and fills a CurlLibrary with typed
 * pointers to the functions the fetch uses. LoadFlavour tries one soname, LoadCurl keeps the first
 * name in a list that works, and LoadedCurl runs that once per process. A library missing any
 * function, below the version floor or failing global init is closed again.
 */
#include "client/curl_library.h"

#include <dlfcn.h>

#include <optional>
#include <type_traits>

namespace client {
namespace {

// One flavour; nothing when it is missing, incomplete, too old or does not
// initialise.
std::optional<CurlLibrary> LoadFlavour(const char* soname) {
    // RTLD_NOW resolves every symbol at open, so a broken library fails here rather than during a
    // fetch.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    bool complete = true;
    // Casts each dlsym result to the exact type of the field it fills; one null clears complete
    // and so rejects the whole flavour.
    const auto find = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, name));
        complete = complete && entry != nullptr;
    };
    CurlLibrary curl{};
    find(curl.url, "curl_url");
    find(curl.url_set, "curl_url_set");
    find(curl.url_get, "curl_url_get");
    find(curl.url_cleanup, "curl_url_cleanup");
    find(curl.free, "curl_free");
    find(curl.easy_init, "curl_easy_init");
    find(curl.easy_setopt, "curl_easy_setopt");
    find(curl.easy_cleanup, "curl_easy_cleanup");
    find(curl.slist_append, "curl_slist_append");
    find(curl.slist_free_all, "curl_slist_free_all");
    find(curl.multi_init, "curl_multi_init");
    find(curl.multi_add_handle, "curl_multi_add_handle");
    find(curl.multi_perform, "curl_multi_perform");
    find(curl.multi_info_read, "curl_multi_info_read");
    find(curl.multi_poll, "curl_multi_poll");
    find(curl.multi_remove_handle, "curl_multi_remove_handle");
    find(curl.multi_cleanup, "curl_multi_cleanup");
    decltype(&curl_version_info) versionInfo = nullptr;
    decltype(&curl_global_init) globalInit = nullptr;
    find(versionInfo, "curl_version_info");
    find(globalInit, "curl_global_init");
    // Short-circuiting on complete means versionInfo and globalInit are called only once every
    // pointer, theirs included, resolved.
    if (!complete || versionInfo(CURLVERSION_NOW)->version_num < 0x075500 ||
        globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dlclose(handle);
        return std::nullopt;
    }
    // Never closed: libcurl's global state lives as long as the process.
    return curl;
}

}  // namespace

std::optional<CurlLibrary> LoadCurl(std::span<const char* const> sonames) {
    for (const char* soname : sonames) {
        if (auto curl = LoadFlavour(soname)) return curl;
    }
    return std::nullopt;
}

const CurlLibrary* LoadedCurl() {
    // A function-local static is initialised once even across threads; a failed load stays empty
    // and is never retried.
    static const std::optional<CurlLibrary> curl = LoadCurl(kCurlSonames);
    return curl ? &*curl : nullptr;
}

}  // namespace client
