/*
 * Checks a password or PIN for one profile and keeps that profile's failure record in step with
 * the outcome. verify_credential reads both wraps and the record, refuses while a lock lasts, and
 * otherwise tries to unwrap the account key. It then writes back either a raised count or an empty
 * record. All of this happens in one transaction, so a path that must keep its change has to
 * commit before it returns, even when it returns an error. The columns are stored protected and
 * pass through dpapi_crypt before they are used.
 */
#include "vault/lockout_store.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sqlite.h"
#include "vault/account_sentences.h"
#include "vault/data_protection.h"

namespace tessaryn::vault {
namespace {

namespace s = account_sentences;
using common::sqlite::ColumnType;
using common::sqlite::Transaction;

UserError sentence(std::string_view text) { return user_error(std::string(text)); }

std::uint64_t now_seconds(const VaultState& vault) {
  return static_cast<std::uint64_t>(common::unix_now(vault.services.clock));
}

// The three columns as stored, still protected.
struct ProfileSecrets {
  std::vector<std::uint8_t> password_wrap;
  std::vector<std::uint8_t> pin_wrap;
  std::vector<std::uint8_t> failures;
};

Result<ProfileSecrets> read_secrets(common::sqlite::Connection& connection, std::string_view profile_id) {
  const auto failed = [] { return sentence(s::kAccountNotOpened); };
  auto stmt = connection.prepare("SELECT password_wrap,pin_wrap,failures FROM profiles WHERE id=?");
  if (!stmt || !stmt->bind_text(1, profile_id).ok()) return failed();
  auto row = stmt->step();
  // A missing profile and a failed read give the same sentence.
  if (!row || !*row) return failed();
  // SQLite does not enforce declared column types, so a value of another type can sit in a BLOB
  // column.
  for (int i = 0; i < 3; ++i)
    if (stmt->column_type(i) != ColumnType::blob) return failed();
  // The blob's memory belongs to the statement, which ends with this function, so the bytes are
  // copied out.
  const auto copy = [&](int i) {
    auto b = stmt->column_blob(i);
    return std::vector<std::uint8_t>(b.begin(), b.end());
  };
  return ProfileSecrets{copy(0), copy(1), copy(2)};
}

Result<void> store_failures(VaultState& vault, std::string_view profile_id, const Failures& failures) {
  const std::string json = serialize_failures(failures);
  auto protected_json = dpapi_crypt(vault.services.protection,
                                    {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}, false);
  if (!protected_json) return protected_json.error();
  auto stmt = vault.connection.prepare("UPDATE profiles SET failures=? WHERE id=?");
  if (!stmt || !stmt->bind_blob(1, protected_json->span()).ok() || !stmt->bind_text(2, profile_id).ok())
    return sentence(s::kFailuresNotStored);
  // An UPDATE that matches no row also succeeds; only a change count of 1 shows that the record
  // was stored.
  if (auto done = stmt->step(); !done || vault.connection.changes() != 1) return sentence(s::kFailuresNotStored);
  return {};
}

}  // namespace

Failures after_failed_attempt(Failures failures, std::uint64_t now) {
  // Wrapping round to 0 would hand out the free attempts again, so the count stays at its maximum.
  if (failures.attempts < std::numeric_limits<std::uint32_t>::max()) ++failures.attempts;
  if (failures.attempts > kFreeAttempts) {
    // The fifth failure gives 0 doublings and 60 s, the sixth 120 s, the tenth 1920 s. The
    // eleventh would give 3840 s and is cut to 3600 s. The limit of 8 keeps the shift small
    // however high the count goes.
    const std::uint32_t doublings = std::min<std::uint32_t>(failures.attempts - (kFreeAttempts + 1), 8);
    const std::uint64_t delay = std::min<std::uint64_t>(60ull << doublings, kMaxLockSeconds);
    failures.locked_until = now + delay;
  }
  return failures;
}

Result<SecureBytes> verify_credential(VaultState& vault, const KeyDerivation& derivation, std::string_view profile_id,
                                      std::string_view credential, std::string_view method) {
  auto tx = Transaction::begin(vault.connection);
  if (!tx) return sentence(s::kLoginBusy);
  // Every early return below leaves through the transaction's destructor, which rolls back.
  auto secrets = read_secrets(vault.connection, profile_id);
  if (!secrets) return secrets.error();
  Failures failures;
  {
    auto plain = dpapi_crypt(vault.services.protection, secrets->failures, true);
    if (!plain) {
      // The record itself is damaged when the same protection still opens the account's wraps; when it
      // opens neither, the protection is what fails, and its own sentence says so.
      const bool protection_works = dpapi_crypt(vault.services.protection, secrets->password_wrap, true) ||
                                    dpapi_crypt(vault.services.protection, secrets->pin_wrap, true);
      if (protection_works) return sentence(s::kFailuresDamaged);
      return plain.error();
    }
    auto parsed = parse_failures(plain->view());
    if (!parsed) return sentence(s::kFailuresDamaged);
    failures = *parsed;
  }

  const std::uint64_t now = now_seconds(vault);
  // The lock ends at `locked_until` itself: with 1000 stored, an attempt at 940 is told 60 seconds
  // and one at 1000 goes ahead. The count survives the end of the lock, so the next failure locks
  // for longer, up to the maximum.
  if (now < failures.locked_until) {
    if (!tx->commit().ok()) return sentence(s::kCommitFailed);
    return sentence(std::string(s::kLockedForSecondsBefore) + std::to_string(failures.locked_until - now) +
                    std::string(s::kLockedForSecondsAfter));
  }

  // Starts as an error, so a wrap that cannot be unprotected takes the same counted path as a
  // wrong credential.
  Result<SecureBytes> key = sentence(s::kAccountKeyInvalid);
  {
    // Any method other than kMethodPassword selects the PIN wrap.
    const auto& column = method == kMethodPassword ? secrets->password_wrap : secrets->pin_wrap;
    auto wrap = dpapi_crypt(vault.services.protection, column, true);
    if (wrap) key = unwrap_account_key(derivation, wrap->span(), profile_id, method, credential);
  }

  if (!key) {
    // The clock is read again because deriving a key takes time; the lock runs from the end of the
    // attempt.
    const std::uint64_t later = now_seconds(vault);
    failures = after_failed_attempt(failures, later);
    if (auto stored = store_failures(vault, profile_id, failures); !stored) return stored.error();
    // Without this commit the returned error would roll the raised count back, and the guess would
    // cost nothing.
    if (!tx->commit().ok()) return sentence(s::kCommitFailed);
    return sentence(failures.locked_until > later ? s::kLockedNow : s::kWrongCredential);
  }
  // Password and PIN share one record, so success with either clears the failures of both. The key
  // is handed out only after the cleared record is committed.
  if (auto stored = store_failures(vault, profile_id, Failures{}); !stored) return stored.error();
  if (!tx->commit().ok()) return sentence(s::kCommitFailed);
  return key;
}

}  // namespace tessaryn::vault
