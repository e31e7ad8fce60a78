// The SQLite functions the notebook import calls, forwarded to SQLite opened on first use:
// only the one-time import of an old notebook needs it, so no start of the engine maps it.
// Without the library the database does not open and the import leaves it in place.
#include <sqlite3.h>

#include <string>

#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

Platform::LazyLibrary& Sqlite() {
    static Platform::LazyLibrary s_library(QV_SQLITE_SONAME);
    return s_library;
}

template <class Function>
Function* Entry(const char* name) {
    std::string why;
    void* address = Sqlite().Symbol(name, &why);
    if (!address) Print(LogError, "SQLite databases cannot be read: %s", why.c_str());
    return reinterpret_cast<Function*>(address);
}

}  // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    QV_FORWARD(sqlite3_open_v2, SQLITE_CANTOPEN, filename, db, flags, vfs);
}
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
    QV_FORWARD(sqlite3_prepare_v2, SQLITE_ERROR, db, sql, bytes, statement, tail);
}
int sqlite3_step(sqlite3_stmt* statement) { QV_FORWARD(sqlite3_step, SQLITE_ERROR, statement); }
int sqlite3_column_count(sqlite3_stmt* statement) { QV_FORWARD(sqlite3_column_count, 0, statement); }
int sqlite3_column_int(sqlite3_stmt* statement, int column) {
    QV_FORWARD(sqlite3_column_int, 0, statement, column);
}
double sqlite3_column_double(sqlite3_stmt* statement, int column) {
    QV_FORWARD(sqlite3_column_double, 0.0, statement, column);
}
const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column) {
    QV_FORWARD(sqlite3_column_text, nullptr, statement, column);
}
int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
    QV_FORWARD(sqlite3_column_bytes, 0, statement, column);
}
int sqlite3_finalize(sqlite3_stmt* statement) { QV_FORWARD(sqlite3_finalize, SQLITE_OK, statement); }
int sqlite3_close(sqlite3* db) { QV_FORWARD(sqlite3_close, SQLITE_OK, db); }
const char* sqlite3_errmsg(sqlite3* db) { QV_FORWARD(sqlite3_errmsg, "SQLite is not available", db); }

}  // extern "C"
