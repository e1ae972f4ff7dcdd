// libcurl, loaded when the program first makes a transfer instead of at
// start: the TLS, Kerberos, LDAP and SSH libraries it pulls in are mapped only
// by a program that goes on the network.
//
// Include this header instead of <curl/curl.h>. The curl functions keep their
// names: each is a macro that calls through the loaded table, so calling one
// before `orv::curl::Load()` has succeeded is a programming error (it ends
// the program with a message).
#pragma once
#include <curl/curl.h>

namespace orv::curl {

// Every libcurl function the platform calls.
#define ORV_CURL_FUNCTIONS(X) \
  X(curl_easy_cleanup) \
  X(curl_easy_escape) \
  X(curl_easy_getinfo) \
  X(curl_easy_init) \
  X(curl_easy_pause) \
  X(curl_easy_perform) \
  X(curl_easy_setopt) \
  X(curl_free) \
  X(curl_multi_add_handle) \
  X(curl_multi_cleanup) \
  X(curl_multi_info_read) \
  X(curl_multi_init) \
  X(curl_multi_perform) \
  X(curl_multi_poll) \
  X(curl_multi_remove_handle) \
  X(curl_slist_append) \
  X(curl_slist_free_all)

struct TApi {
#define ORV_CURL_MEMBER(name) decltype(&::name) name = nullptr;
  ORV_CURL_FUNCTIONS(ORV_CURL_MEMBER)
#undef ORV_CURL_MEMBER
};

// Loads libcurl and starts it (its global initialisation) once; false, with
// the reason in `Error()`, when it is not there.
bool Load();
const char* Error();
// The loaded functions.
const TApi& Api();
// Ends what `Load()` started; nothing when libcurl was never loaded.
void Unload();

}  // namespace orv::curl

#ifndef ORV_CURL_NO_MACROS
// curl.h makes these two macros that only count their arguments.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#define curl_easy_cleanup ::orv::curl::Api().curl_easy_cleanup
#define curl_easy_escape ::orv::curl::Api().curl_easy_escape
#define curl_easy_getinfo ::orv::curl::Api().curl_easy_getinfo
#define curl_easy_init ::orv::curl::Api().curl_easy_init
#define curl_easy_pause ::orv::curl::Api().curl_easy_pause
#define curl_easy_perform ::orv::curl::Api().curl_easy_perform
#define curl_easy_setopt ::orv::curl::Api().curl_easy_setopt
#define curl_free ::orv::curl::Api().curl_free
#define curl_multi_add_handle ::orv::curl::Api().curl_multi_add_handle
#define curl_multi_cleanup ::orv::curl::Api().curl_multi_cleanup
#define curl_multi_info_read ::orv::curl::Api().curl_multi_info_read
#define curl_multi_init ::orv::curl::Api().curl_multi_init
#define curl_multi_perform ::orv::curl::Api().curl_multi_perform
#define curl_multi_poll ::orv::curl::Api().curl_multi_poll
#define curl_multi_remove_handle ::orv::curl::Api().curl_multi_remove_handle
#define curl_slist_append ::orv::curl::Api().curl_slist_append
#define curl_slist_free_all ::orv::curl::Api().curl_slist_free_all
#endif
