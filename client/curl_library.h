// libcurl's entry points as the fetch calls them, opened once the program
// has started (or at the first fetch) rather than linked.
#pragma once

#include <curl/curl.h>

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

// libcurl (soname libcurl.so.4), loaded and initialised once for the whole
// process, thread-safe; null when it cannot be loaded, lacks one of the
// functions (older than 7.80) or fails to initialise.
const CurlLibrary* LoadedCurl();

}  // namespace client
