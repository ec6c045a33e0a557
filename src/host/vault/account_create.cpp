/*
 * Creates a local adult account in two stages. Checks that need no vault (birth date, name,
 * credentials) run first; then, under the desktop lock, the vault's state is checked, the row and
 * birth date are stored and the session is opened. The lock is held from the duplicate check to
 * the snapshot, so no other holder of that lock can add an account in between.
 */
#include "vault/account_create.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sqlite.h"
#include "common/uuid.h"
#include "household/household.h"
#include "vault/account_listing.h"
#include "vault/account_sentences.h"
#include "vault/age_update.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/data_protection.h"
#include "vault/record_store.h"  // is_valid_utf8

namespace tessaryn::vault {
namespace {

namespace s = account_sentences;

UserError sentence(std::string_view text) { return user_error(std::string(text)); }

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct ProfileRow {
  std::string id;
  std::int64_t created_at = 0;
  std::vector<std::uint8_t> name;
  std::vector<std::uint8_t> password_wrap;
  std::vector<std::uint8_t> pin_wrap;
  std::vector<std::uint8_t> failures;
};

// Runs inside the caller's transaction and does not commit. The chain of binds stops at the first
// failure, so the statement is not touched when prepare has failed.
Result<void> insert_profile(common::sqlite::Connection& connection, const ProfileRow& row) {
  auto stmt = connection.prepare(
      "INSERT INTO profiles(id,name,created_at,password_wrap,pin_wrap,failures) VALUES(?,?,?,?,?,?)");
  if (!stmt || !stmt->bind_text(1, row.id).ok() || !stmt->bind_blob(2, row.name).ok() ||
      !stmt->bind_int64(3, row.created_at).ok() || !stmt->bind_blob(4, row.password_wrap).ok() ||
      !stmt->bind_blob(5, row.pin_wrap).ok() || !stmt->bind_blob(6, row.failures).ok())
    return sentence(s::kAccountNotCreated);
  if (auto done = stmt->step(); !done) return sentence(s::kAccountNotCreated);
  return {};
}

Result<std::vector<std::uint8_t>> protect(VaultState& vault, std::span<const std::uint8_t> plain) {
  return protect_column(vault.services.protection, plain);
}

// Everything after the checks, with the vault locked: the row, the birth date and then the session.
Result<void> store_new_account(VaultState& vault, const KeyDerivation& derivation, const NewAccount& account,
                               const std::string& name) {
  ProfileRow row;
  row.id = common::new_uuid_v4(vault.services.random);
  row.created_at = common::unix_now(vault.services.clock);
  // Both wraps and the session use this one key. A separate key for the PIN would leave data
  // written after a password unlock unreadable after a PIN unlock.
  SecureBytes data_key = vault.services.random.bytes(kDataKeyBytes);

  // The row id goes into each wrap, so it must be chosen before this and stored unchanged: a wrap
  // made for one id or method does not open for another.
  auto password_wrap = wrap_account_key(vault, derivation, row.id, kMethodPassword, account.password.view(), data_key);
  if (!password_wrap) return password_wrap.error();
  auto pin_wrap = wrap_account_key(vault, derivation, row.id, kMethodPin, account.pin.view(), data_key);
  if (!pin_wrap) return pin_wrap.error();
  row.password_wrap = std::move(password_wrap).value();
  row.pin_wrap = std::move(pin_wrap).value();

  // A new account starts with {"attempts":0,"locked_until":0} on record, protected like the name.
  const std::string failures = serialize_failures(Failures{});
  if (failures.empty()) return sentence(s::kFailuresNotCreated);
  auto protected_failures = protect(vault, bytes_of(failures));
  if (!protected_failures) return protected_failures.error();
  row.failures = std::move(protected_failures).value();
  auto protected_name = protect(vault, bytes_of(name));
  if (!protected_name) return protected_name.error();
  row.name = std::move(protected_name).value();

  AccountSummary summary;
  summary.id = row.id;
  summary.name = name;
  summary.created_at = row.created_at;
  summary.kind = AccountKind::adult;

  {
    auto tx = common::sqlite::Transaction::begin(vault.connection);
    if (!tx) return sentence(s::kAccountNotCreated);
    if (auto inserted = insert_profile(vault.connection, row); !inserted) return inserted.error();
    // The birth date is written with the account, so a failure leaves neither behind.
    Session owner;
    // write_birth_date_record works on a session, and none is open yet. This temporary one carries
    // its own copy of the data key, because the original is still needed for open_session below.
    owner.scope = summary;
    owner.data_key = SecureBytes(data_key.span());
    if (auto written = write_birth_date_record(vault, owner, account.birth_date); !written)
      return written.error();
    if (!tx->commit().ok()) return sentence(s::kAccountNotCreated);
  }
  open_session(vault, std::move(summary), std::move(data_key));
  return {};
}

}  // namespace

// Decodes the text into code points with their byte offsets, trims by moving first and last
// inwards, and cuts the original bytes at those offsets. For " Ann " the offsets run from 0 to 4,
// first stops at 1 and last at 4, so bytes 1 to 3 are kept.
std::optional<std::string> clean_account_name(std::string_view name) {
  if (!is_valid_utf8(name)) return std::nullopt;
  const auto* p = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::vector<std::pair<std::int32_t, UChar32>> points;  // byte offset, code point
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, length, c);
    if (c < 0) return std::nullopt;
    points.emplace_back(at, c);
  }
  std::size_t first = 0, last = points.size();
  while (first < last && u_hasBinaryProperty(points[first].second, UCHAR_WHITE_SPACE)) ++first;
  while (last > first && u_hasBinaryProperty(points[last - 1].second, UCHAR_WHITE_SPACE)) --last;
  // Counted after trimming and in code points: 80 letters of two bytes each pass, 81 plain letters
  // do not. Text of white space alone ends with first equal to last and is refused here, before
  // points[first] is read.
  const std::size_t count = last - first;
  if (count < 1 || count > kMaxAccountNameScalars) return std::nullopt;
  // Tabs and line ends at the edges are white space and already gone; inside the name they are
  // refused. A tab before "Ann" passes, one after the A does not.
  for (std::size_t i = first; i < last; ++i) {
    const UChar32 c = points[i].second;
    if (c < 32 || (c >= 127 && c <= 159)) return std::nullopt;
  }
  const std::size_t begin = static_cast<std::size_t>(points[first].first);
  const std::size_t end = last < points.size() ? static_cast<std::size_t>(points[last].first) : name.size();
  return std::string(name.substr(begin, end - begin));
}

Result<nlohmann::ordered_json> local_account_create(lifecycle::LifecycleState& lifecycle, DesktopState& state,
                                                    const KeyDerivation& derivation, const common::Clock& clock,
                                                    const NewAccount& account) {
  auto guard = lifecycle::begin_operation(lifecycle, false);
  if (!guard) return guard.error();

  auto age = household::parse_birth_date(account.birth_date, household::local_today(clock));
  if (!age) return age.error();
  if (*age < kAdultAge) return sentence(s::kMinorAccount);
  const auto name = clean_account_name(account.name);
  if (!name) return sentence(s::kNameRule);
  if (auto valid = validate_new_credentials(account.password.view(), account.pin.view()); !valid)
    return valid.error();

  auto lock = lock_desktop_state(state);
  if (!lock) return lock.error();
  VaultState& vault = **lock;
  // store_new_account opens a session at its end, so one that is already open must be locked first
  // instead of being replaced.
  if (vault.session) return sentence(s::kLockCurrentFirstToAdd);
  auto accounts = list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();
  if (accounts->size() >= kMaxLocalAccounts) return sentence(s::kTooManyAccounts);
  if (household::any_account_name_equal(*accounts, *name)) return sentence(s::kDuplicateName);

  if (auto stored = store_new_account(vault, derivation, account, *name); !stored) return stored.error();
  // The account stays; the session only with the snapshot that hands the page its token, so that the
  // account can be opened again instead of staying unlocked for nobody.
  auto snapshot = bootstrap_snapshot(state, vault);
  if (!snapshot) {
    end_session(vault);
    return snapshot.error();
  }
  // Without a token the page could not name this session in later commands, such as the lock,
  // which compares it.
  const auto token = snapshot->find("sessionToken");
  if (token == snapshot->end() || !token->is_string()) {
    end_session(vault);
    return sentence(s::kSessionMissing);
  }
  return snapshot;
}

}  // namespace tessaryn::vault
