#pragma once
// The rows of the query table that run for one console database version, in table order.
#include <cstdint>
#include <vector>

#include "engine/tasks/database_queries.h"

inline std::vector<const zep::DatabaseQuery*> databaseRowsFor(uint8_t versionCode) {
    std::vector<const zep::DatabaseQuery*> rows;
    for (const zep::DatabaseQuery* q = zep::databaseQueries(); q->key; ++q)
        if (q->versionCode == versionCode || q->versionCode == zep::kEveryDatabaseVersion) rows.push_back(q);
    return rows;
}
