#pragma once
// The database of the installation: its connection settings, tables and the one migration.
#include <chrono>
#include <filesystem>

#include "common/result.h"
#include "common/sqlite.h"

namespace tessaryn::vault {

inline constexpr const char* kDatabaseFileName = "tessaryn.sqlite3";
inline constexpr std::chrono::milliseconds kBusyWait{5000};

inline constexpr const char* kSchemaStatement =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
    "CREATE TABLE IF NOT EXISTS device_metadata(key TEXT PRIMARY KEY,body BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS profiles(id TEXT PRIMARY KEY,name BLOB NOT NULL,created_at INTEGER NOT NULL,"
    "password_wrap BLOB NOT NULL,pin_wrap BLOB NOT NULL,failures BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS profile_records(profile_id TEXT NOT NULL REFERENCES profiles(id),key TEXT NOT NULL,"
    "body BLOB NOT NULL,updated_at INTEGER NOT NULL,PRIMARY KEY(profile_id,key));";

// Runs the schema statement as one batch.
Result<void> prepare_schema(common::sqlite::Connection& connection);
// Adds profiles.avatar when it is missing; a database that has it is left unchanged.
Result<void> migrate_profiles(common::sqlite::Connection& connection);

// Opens (or creates) the database file, sets the 5-second busy wait, runs the schema and the migration.
// The family tables come after this, from their own module.
Result<common::sqlite::Connection> open_vault_database(const std::filesystem::path& file);

}  // namespace tessaryn::vault
