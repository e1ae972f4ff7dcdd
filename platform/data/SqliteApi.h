// SQLite, loaded when a table engine connection to a database file is first
// opened instead of at start: a program that never opens one, as the wizard,
// does not map and relocate the library before main.
//
// Include this header instead of <sqlite3.h>. The SQLite functions keep their
// names: each is a macro that calls through the loaded table. The first call
// loads the library; where it cannot be loaded, that call throws
// EDatabaseError naming the library.
#pragma once
#include <sqlite3.h>

#include <atomic>

namespace orv::sqlite {

// Every SQLite function the platform calls.
#define ORV_SQLITE_FUNCTIONS(X) \
  X(sqlite3_backup_finish)      \
  X(sqlite3_backup_init)        \
  X(sqlite3_backup_step)        \
  X(sqlite3_bind_blob)          \
  X(sqlite3_bind_double)        \
  X(sqlite3_bind_int64)         \
  X(sqlite3_bind_null)          \
  X(sqlite3_bind_text)          \
  X(sqlite3_busy_timeout)       \
  X(sqlite3_changes64)          \
  X(sqlite3_clear_bindings)     \
  X(sqlite3_close_v2)           \
  X(sqlite3_column_count)       \
  X(sqlite3_column_decltype)    \
  X(sqlite3_column_int64)       \
  X(sqlite3_column_name)        \
  X(sqlite3_column_origin_name) \
  X(sqlite3_column_value)       \
  X(sqlite3_config)             \
  X(sqlite3_create_collation)   \
  X(sqlite3_create_function)    \
  X(sqlite3_deserialize)        \
  X(sqlite3_errmsg)             \
  X(sqlite3_extended_errcode)   \
  X(sqlite3_finalize)           \
  X(sqlite3_free)               \
  X(sqlite3_get_autocommit)     \
  X(sqlite3_last_insert_rowid)  \
  X(sqlite3_malloc64)           \
  X(sqlite3_next_stmt)          \
  X(sqlite3_open_v2)            \
  X(sqlite3_prepare_v2)         \
  X(sqlite3_progress_handler)   \
  X(sqlite3_reset)              \
  X(sqlite3_result_error)       \
  X(sqlite3_result_int)         \
  X(sqlite3_result_null)        \
  X(sqlite3_result_text)        \
  X(sqlite3_serialize)          \
  X(sqlite3_step)               \
  X(sqlite3_system_errno)       \
  X(sqlite3_table_column_metadata) \
  X(sqlite3_total_changes64)    \
  X(sqlite3_user_data)          \
  X(sqlite3_value_blob)         \
  X(sqlite3_value_bytes)        \
  X(sqlite3_value_double)       \
  X(sqlite3_value_int64)        \
  X(sqlite3_value_text)         \
  X(sqlite3_value_type)

struct TApi {
#define ORV_SQLITE_POINTER(name) decltype(&::name) name = nullptr;
  ORV_SQLITE_FUNCTIONS(ORV_SQLITE_POINTER)
#undef ORV_SQLITE_POINTER
};

namespace detail {
// The table once SQLite is loaded and bound; null before.
extern std::atomic<const TApi*> gLoadedApi;
// Loads SQLite (once, from any thread) and answers the table; throws where it cannot.
const TApi& LoadApi();
}  // namespace detail

// The loaded table (loads SQLite on the first call, from any thread). A
// column read calls through it several times per value: once loaded, it is
// one load of a pointer.
inline const TApi& Api() {
  if (const TApi* api = detail::gLoadedApi.load(std::memory_order_acquire)) return *api;
  return detail::LoadApi();
}

// The calls that read a row's values, through the table taken once for the
// row rather than once for each call.
struct TValueReads {
  const TApi& Calls;
  sqlite3_value* Column(sqlite3_stmt* s, int i) const { return Calls.sqlite3_column_value(s, i); }
  int Type(sqlite3_value* v) const { return Calls.sqlite3_value_type(v); }
  sqlite3_int64 Int64(sqlite3_value* v) const { return Calls.sqlite3_value_int64(v); }
  double Double(sqlite3_value* v) const { return Calls.sqlite3_value_double(v); }
  const unsigned char* Text(sqlite3_value* v) const { return Calls.sqlite3_value_text(v); }
  int Bytes(sqlite3_value* v) const { return Calls.sqlite3_value_bytes(v); }
};

}  // namespace orv::sqlite

#ifndef ORV_SQLITE_NO_MACROS
#define sqlite3_backup_finish ::orv::sqlite::Api().sqlite3_backup_finish
#define sqlite3_backup_init ::orv::sqlite::Api().sqlite3_backup_init
#define sqlite3_backup_step ::orv::sqlite::Api().sqlite3_backup_step
#define sqlite3_bind_blob ::orv::sqlite::Api().sqlite3_bind_blob
#define sqlite3_bind_double ::orv::sqlite::Api().sqlite3_bind_double
#define sqlite3_bind_int64 ::orv::sqlite::Api().sqlite3_bind_int64
#define sqlite3_bind_null ::orv::sqlite::Api().sqlite3_bind_null
#define sqlite3_bind_text ::orv::sqlite::Api().sqlite3_bind_text
#define sqlite3_busy_timeout ::orv::sqlite::Api().sqlite3_busy_timeout
#define sqlite3_changes64 ::orv::sqlite::Api().sqlite3_changes64
#define sqlite3_clear_bindings ::orv::sqlite::Api().sqlite3_clear_bindings
#define sqlite3_close_v2 ::orv::sqlite::Api().sqlite3_close_v2
#define sqlite3_column_count ::orv::sqlite::Api().sqlite3_column_count
#define sqlite3_column_decltype ::orv::sqlite::Api().sqlite3_column_decltype
#define sqlite3_column_int64 ::orv::sqlite::Api().sqlite3_column_int64
#define sqlite3_column_name ::orv::sqlite::Api().sqlite3_column_name
#define sqlite3_column_origin_name ::orv::sqlite::Api().sqlite3_column_origin_name
#define sqlite3_column_value ::orv::sqlite::Api().sqlite3_column_value
#define sqlite3_config ::orv::sqlite::Api().sqlite3_config
#define sqlite3_create_collation ::orv::sqlite::Api().sqlite3_create_collation
#define sqlite3_create_function ::orv::sqlite::Api().sqlite3_create_function
#define sqlite3_deserialize ::orv::sqlite::Api().sqlite3_deserialize
#define sqlite3_errmsg ::orv::sqlite::Api().sqlite3_errmsg
#define sqlite3_extended_errcode ::orv::sqlite::Api().sqlite3_extended_errcode
#define sqlite3_finalize ::orv::sqlite::Api().sqlite3_finalize
#define sqlite3_free ::orv::sqlite::Api().sqlite3_free
#define sqlite3_get_autocommit ::orv::sqlite::Api().sqlite3_get_autocommit
#define sqlite3_last_insert_rowid ::orv::sqlite::Api().sqlite3_last_insert_rowid
#define sqlite3_malloc64 ::orv::sqlite::Api().sqlite3_malloc64
#define sqlite3_next_stmt ::orv::sqlite::Api().sqlite3_next_stmt
#define sqlite3_open_v2 ::orv::sqlite::Api().sqlite3_open_v2
#define sqlite3_prepare_v2 ::orv::sqlite::Api().sqlite3_prepare_v2
#define sqlite3_progress_handler ::orv::sqlite::Api().sqlite3_progress_handler
#define sqlite3_reset ::orv::sqlite::Api().sqlite3_reset
#define sqlite3_result_error ::orv::sqlite::Api().sqlite3_result_error
#define sqlite3_result_int ::orv::sqlite::Api().sqlite3_result_int
#define sqlite3_result_null ::orv::sqlite::Api().sqlite3_result_null
#define sqlite3_result_text ::orv::sqlite::Api().sqlite3_result_text
#define sqlite3_serialize ::orv::sqlite::Api().sqlite3_serialize
#define sqlite3_step ::orv::sqlite::Api().sqlite3_step
#define sqlite3_system_errno ::orv::sqlite::Api().sqlite3_system_errno
#define sqlite3_table_column_metadata ::orv::sqlite::Api().sqlite3_table_column_metadata
#define sqlite3_total_changes64 ::orv::sqlite::Api().sqlite3_total_changes64
#define sqlite3_user_data ::orv::sqlite::Api().sqlite3_user_data
#define sqlite3_value_blob ::orv::sqlite::Api().sqlite3_value_blob
#define sqlite3_value_bytes ::orv::sqlite::Api().sqlite3_value_bytes
#define sqlite3_value_double ::orv::sqlite::Api().sqlite3_value_double
#define sqlite3_value_int64 ::orv::sqlite::Api().sqlite3_value_int64
#define sqlite3_value_text ::orv::sqlite::Api().sqlite3_value_text
#define sqlite3_value_type ::orv::sqlite::Api().sqlite3_value_type
#endif
