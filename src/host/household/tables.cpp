/*
 * Creates the two link tables of the household code, each with a statement that leaves an existing
 * table as it is.
 */
#include <string>

#include "household/household.h"
#include "household/sentences.h"

namespace tessaryn::household {

// UNIQUE(parent_id,member_id) allows one child account per family member of a parent; the primary
// key gives a child one parent.
Result<void> create_child_profiles_table(common::sqlite::Connection& connection) {
  if (!connection
           .exec("CREATE TABLE IF NOT EXISTS child_profiles (child_id TEXT PRIMARY KEY REFERENCES profiles(id),"
                 "parent_id TEXT NOT NULL REFERENCES profiles(id),member_id TEXT NOT NULL,key_wrap BLOB NOT NULL,"
                 "UNIQUE(parent_id,member_id));")
           .ok())
    return user_error(std::string(sentences::kChildTableFailed));
  return {};
}

// actor_id is the key, so an account links to one owner and read_link needs to fetch one row at
// most.
Result<void> create_household_links_table(common::sqlite::Connection& connection) {
  if (!connection
           .exec("CREATE TABLE IF NOT EXISTS household_links (actor_id TEXT PRIMARY KEY REFERENCES profiles(id),"
                 "owner_id TEXT NOT NULL REFERENCES profiles(id),key_wrap BLOB NOT NULL,active INTEGER NOT NULL "
                 "DEFAULT 1,created_at INTEGER NOT NULL);")
           .ok())
    return user_error(std::string(sentences::kHouseholdTableFailed));
  return {};
}

}  // namespace tessaryn::household
