#pragma once
// The tables and the view of the shop database that the data store needs. The store runs this
// step itself on first use of an office; the setup program runs it as the database owner before
// it adds the server-side objects.

#include <cstdint>
#include <string_view>

#include "shared/core/error.h"
#include "shared/store/pg/pool.h"

namespace tessary::store::pg {

// The advisory lock that serialises schema changes between computers.
inline constexpr int64_t kSchemaLock = 7151946;
// The schema version this code writes and needs.
inline constexpr std::string_view kSchemaVersion = "1";

// The statements that create what is missing (wdl_files with its index, wdl_info with its schema
// row, the view wdl_records). Harmless to run again. Meant to run inside a transaction that holds
// the advisory lock; EnsureSchema does both.
std::string_view schemaSQL();

// True when the stored version (the wdl_info value of "schema") is recent enough. Text order.
bool schemaCurrent(std::string_view stored);

// Runs schemaSQL in one transaction under the advisory lock; rolls back on failure.
Status EnsureSchema(Conn& conn);

}  // namespace tessary::store::pg
