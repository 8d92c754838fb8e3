/*
 * Creates the store's tables, index and view as one all-or-nothing step, sending the lock request
 * and the DDL text together in a single parameterless batch.
 */
#include "shared/store/pg/schema.h"

#include <string>

namespace tessary::store::pg {

std::string_view schemaSQL() {
  // An existing schema row keeps its value on a rerun. In the view, left(name, -5) drops the
  // suffix: "a12.json" gives id "a12".
  return R"sql(
CREATE TABLE IF NOT EXISTS wdl_files (
  office text NOT NULL,
  path   text NOT NULL,
  lpath  text NOT NULL,
  parent text NOT NULL,
  name   text NOT NULL,
  is_dir boolean NOT NULL DEFAULT false,
  data   bytea,
  size   bigint NOT NULL DEFAULT 0,
  mtime  timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (office, lpath)
);
CREATE INDEX IF NOT EXISTS wdl_files_parent ON wdl_files (office, parent);
CREATE TABLE IF NOT EXISTS wdl_info (
  key   text PRIMARY KEY,
  value text NOT NULL
);
INSERT INTO wdl_info (key, value) VALUES ('schema', '1') ON CONFLICT (key) DO NOTHING;
CREATE OR REPLACE VIEW wdl_records AS
  SELECT office, parent AS folder, left(name, -5) AS id,
         convert_from(data, 'UTF8') AS json_text, mtime AS changed
  FROM wdl_files
  WHERE NOT is_dir AND right(name, 5) = '.json';
)sql";
}

// A newer stored version passes too: against "1", "2" is current and "0" is not.
bool schemaCurrent(std::string_view stored) { return stored >= kSchemaVersion; }

Status EnsureSchema(Conn& conn) {
  if (auto s = conn.run("BEGIN"); !s) return s;
  // Locked before any CREATE, since concurrent IF NOT EXISTS statements can still collide; the
  // lock ends with the transaction, so nothing unlocks it.
  std::string body = "SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ");";
  body += schemaSQL();
  // The rollback's own result is dropped so that the caller gets the first error.
  if (auto s = conn.run(body); !s) {
    (void)conn.run("ROLLBACK");
    return s;
  }
  if (auto s = conn.run("COMMIT"); !s) {
    (void)conn.run("ROLLBACK");
    return s;
  }
  return ok();
}

}  // namespace tessary::store::pg
