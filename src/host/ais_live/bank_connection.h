#pragma once
// The live bank connection of an administration: one record in the open administration's record store,
// either a consent waiting at the bank or an authorised bank session with its linked accounts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/result.h"
#include "vault/desktop_state.h"

namespace tessaryn::ais_live {

inline constexpr std::string_view kConnectionRecordKey = "tessaryn.bank-connection.v1";
inline constexpr std::size_t kMaxLinkedAccounts = 30;
inline constexpr std::size_t kMaxLabelChars = 100;

struct Account {
  std::string uid;
  std::optional<std::string> label;
  std::optional<std::string> iban_last4;
  std::optional<std::string> account_type;
  std::optional<std::uint64_t> last_successful_sync_at;
  bool operator==(const Account&) const = default;
};

struct Pending {
  std::string handle;
  std::string bank_name;
  std::uint64_t expires_at = 0;
  bool operator==(const Pending&) const = default;
};

struct Authorized {
  std::string session_token;
  std::string bank_name;
  std::uint64_t expires_at = 0;
  std::vector<Account> accounts;
  bool account_metadata_loaded = false;
  std::uint8_t account_metadata_version = 0;
  bool operator==(const Authorized&) const = default;
};

struct Connection {
  std::optional<Pending> pending;
  std::optional<Authorized> authorized;
  bool empty() const { return !pending && !authorized; }
  bool operator==(const Connection&) const = default;
};

// The stored text to a Connection; nothing when it breaks a reading rule (duplicate keys included).
std::optional<Connection> parse_connection(std::string_view text);
// Compact, keys in declared order, absent optional account fields left out.
std::string serialize_connection(const Connection& connection);

// Each takes the DesktopState lock for its own duration and checks the parent session first.
Result<Connection> load_bank_connection(vault::DesktopState& state, std::string_view token);
// An empty connection removes the record.
Result<void> store_bank_connection(vault::DesktopState& state, std::string_view token, const Connection& connection);

// The status the bank commands answer; `now` in whole Unix seconds.
nlohmann::json bank_connection_status(const Connection& connection, std::int64_t now);
nlohmann::json account_json(const Account& account);

bool valid_account_type(std::string_view text);

// The `accounts` member of a service answer, all or nothing.
Result<std::vector<Account>> parse_linked_accounts(const nlohmann::json& value);

// True when every account has a label or its last four IBAN digits.
bool metadata_loaded(const std::vector<Account>& accounts);

// Applies a refreshed list to the stored one; false (and nothing changed) when the lists do not match.
bool merge_account_metadata(Authorized& stored, const std::vector<Account>& refreshed);

}  // namespace tessaryn::ais_live
