// libcurl's entry points as the fetch calls them, opened once the program
// has started (or at the first fetch) rather than linked: linked, libcurl and
// the libraries it needs delay the window's first paint noticeably
// (bench/app/bench_first_map measures it).
#pragma once

#include <curl/curl.h>

#include <optional>
#include <span>

namespace client {

// The libcurl functions the fetch uses, typed as curl.h declares them.
struct CurlLibrary {
    decltype(&curl_url) url;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_free) free;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_cleanup) multi_cleanup;
};

// The sonames of Debian's libcurl flavours (OpenSSL, GnuTLS, NSS), in the
// order LoadedCurl tries them; any one serves.
inline constexpr const char* kCurlSonames[] = {"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl-nss.so.4"};

// The first of `sonames` that loads, has every function the fetch uses,
// is 7.85 or newer (CURLOPT_PREREQFUNCTION, CURLOPT_PROTOCOLS_STR) and
// initialises, kept loaded for the process; nothing when none does.
std::optional<CurlLibrary> LoadCurl(std::span<const char* const> sonames);

// LoadCurl(kCurlSonames), once for the whole process, thread-safe; null when
// no libcurl could be loaded.
const CurlLibrary* LoadedCurl();

}  // namespace client
