#pragma once
// The local accounts as the page sees them, and their JSON form.
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/sqlite.h"
#include "platform/user_protection.h"
#include "vault/account_summary.h"

namespace tessaryn::vault {

// Every account in creation order (ties by id). A name that cannot be unprotected or is not UTF-8 reads
// as "Naam niet beschikbaar"; a picture that cannot be read is left out. Only a failed query or a row of
// the wrong shape fails the listing.
Result<std::vector<AccountSummary>> list_local_accounts(common::sqlite::Connection& connection,
                                                        const platform::UserProtection& protection);

// {id, name, createdAt, avatar, kind} in that order.
nlohmann::ordered_json account_summary_json(const AccountSummary& account);

}  // namespace tessaryn::vault
