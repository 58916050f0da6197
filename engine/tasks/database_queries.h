#pragma once
// The "CorvanDataBaseInfo" task: reports taken with sqlcmd from the management console's
// database, chosen by the version of that database.
#include <cstdint>

namespace zep {

// One query: the console database version it is written for, the element that reports it,
// its output file's name without ".csv" and the sqlcmd command line without the output option.
struct DatabaseQuery {
    uint8_t versionCode;
    const char* key;
    const char* outputBaseName;
    const char* command;
};

// Rows of this version code run whatever version is installed.
constexpr uint8_t kEveryDatabaseVersion = 0xFF;

// The query table in the order the rows run, ended by a row whose key is null.
const DatabaseQuery* databaseQueries();

// The installed console database version from its connection text in the registry, such as
// 0x51 for "Initial Catalog=CORVAN51;" or 0x50 for "Catalog=CORVAN5;"; 0 when there is none.
uint8_t consoleDatabaseVersion();

}  // namespace zep
