/*
 * Creates, resets, removes and lists the child accounts of a parent. The three changing commands
 * begin a lifecycle operation, take the state lock, demand a parent session and leave the work to
 * create_in_vault, reset_in_vault and remove_in_vault, which rely on that lock; the list command
 * goes the same way without the lifecycle step. A child has one random key, wrapped under its
 * password, under its PIN and for its parent, so the parent can later open the child's records or
 * replace the password and PIN. Creation and removal touch several tables and run in a
 * transaction.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <functional>
#include <string>

#include "common/clock.h"
#include "common/uuid.h"
#include "household/child_accounts.h"
#include "household/household.h"
#include "household/household_commands.h"
#include "household/sentences.h"
#include "vault/account_create.h"
#include "vault/account_listing.h"
#include "vault/data_protection.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::household {
namespace {

using json = nlohmann::json;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<std::vector<std::uint8_t>> protect(vault::VaultState& vault, std::span<const std::uint8_t> plain) {
  return vault::protect_column(vault.services.protection, plain);
}

// The protected failure record of a new or reset account.
Result<std::vector<std::uint8_t>> fresh_failures(vault::VaultState& vault, std::string_view refusal) {
  const std::string text = vault::serialize_failures(vault::Failures{});
  // An empty text is taken as a failure to serialize and is not stored.
  if (text.empty()) return sentence(refusal);
  return protect(vault, bytes_of(text));
}

// Not blank after trimming, at most 80 scalar values over the whole name, no control characters.
bool is_child_name(std::string_view name) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::size_t count = 0;
  bool visible = false;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT moves i on by itself and sets c below zero for ill-formed UTF-8, which the next line
    // refuses along with control characters.
    U8_NEXT(p, i, length, c);
    if (c < 0 || c < 32 || (c >= 127 && c <= 159)) return false;
    ++count;
    // White space counts towards the limit but does not make a name visible, so a name of three
    // spaces has count 3 and is still refused.
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) visible = true;
  }
  return visible && count <= vault::kMaxAccountNameScalars;
}

Result<std::int64_t> count_profiles(common::sqlite::Connection& connection) {
  auto stmt = connection.prepare("SELECT COUNT(*) FROM profiles");
  if (!stmt) return sentence(sentences::kAccountCountFailed);
  auto row = stmt->step();
  // COUNT gives one row even for an empty table, so a missing row is an error and not zero.
  if (!row || !*row) return sentence(sentences::kAccountCountFailed);
  return stmt->column_int64(0);
}

// What the two new rows need, collected before the transaction starts. The child's key is present
// here in wrapped form: password_wrap, pin_wrap and, for the parent, key_wrap.
struct NewChild {
  std::string id;
  std::string name;
  std::int64_t created_at = 0;
  std::vector<std::uint8_t> password_wrap;
  std::vector<std::uint8_t> pin_wrap;
  std::vector<std::uint8_t> failures;
  std::vector<std::uint8_t> key_wrap;
  std::string member_id;
};

// Prepares, binds and steps once, which suits a statement that returns no rows. A failure at any
// of the three gives the same sentence, and a statement that changes no row still counts as done.
Result<void> run_statement(common::sqlite::Connection& connection, const char* sql,
                        const std::function<bool(common::sqlite::Statement&)>& bind, std::string_view refusal) {
  auto stmt = connection.prepare(sql);
  if (!stmt || !bind(*stmt)) return sentence(refusal);
  if (auto done = stmt->step(); !done) return sentence(refusal);
  return {};
}

// The database part of the creation, inside its transaction.
Result<json> insert_child_account(vault::VaultState& vault, const vault::Session& parent, const NewChild& child,
                                  const SecureBytes& child_key, const json& projection,
                                  const std::optional<json>& seed) {
  auto name = protect(vault, bytes_of(child.name));
  if (!name) return name.error();
  if (auto r = run_statement(
          vault.connection,
          "INSERT INTO profiles(id,name,created_at,password_wrap,pin_wrap,failures) VALUES(?,?,?,?,?,?)",
          [&](common::sqlite::Statement& s) {
            return s.bind_text(1, child.id).ok() && s.bind_blob(2, *name).ok() && s.bind_int64(3, child.created_at).ok() &&
                   s.bind_blob(4, child.password_wrap).ok() && s.bind_blob(5, child.pin_wrap).ok() &&
                   s.bind_blob(6, child.failures).ok();
          },
          sentences::kChildNotCreated);
      !r)
    return r.error();
  if (auto r = run_statement(
          vault.connection, "INSERT INTO child_profiles(child_id,parent_id,member_id,key_wrap) VALUES(?,?,?,?)",
          [&](common::sqlite::Statement& s) {
            return s.bind_text(1, child.id).ok() && s.bind_text(2, parent.scope.id).ok() &&
                   s.bind_text(3, child.member_id).ok() && s.bind_blob(4, child.key_wrap).ok();
          },
          sentences::kChildExists);
      !r)
    return r.error();
  // The records are written under the child's own scope and key, not the parent's. The scope gets
  // a copy of the key; child_key stays with the caller.
  const vault::Session scope = child_scope(child.id, SecureBytes(child_key.span()));
  if (auto w = vault::write_profile_record(vault, scope, kProjectionKey, projection.dump()); !w) return w.error();
  // Without a seed no journal record is written, and read_child_journal then answers the default
  // journal.
  if (seed) {
    if (auto w = vault::write_profile_record(vault, scope, kJournalKey, seed->dump()); !w) return w.error();
  }
  return json{{"accountId", child.id}, {"localOnly", true}, {"memberId", child.member_id}};
}

// The journal that travelled in the administration for this member, when there is one.
std::optional<json> journal_seed(const json& ledger, std::string_view member_id) {
  // Each level is tested for its type before it is opened, so a ledger of another shape means no
  // seed and not an error.
  if (!ledger.is_object()) return std::nullopt;
  const auto settings = ledger.find("settings");
  if (settings == ledger.end() || !settings->is_object()) return std::nullopt;
  const auto family = settings->find("family");
  if (family == settings->end() || !family->is_object()) return std::nullopt;
  const auto snapshots = family->find("childSnapshots");
  if (snapshots == family->end() || !snapshots->is_array()) return std::nullopt;
  for (const auto& entry : *snapshots) {
    if (!entry.is_object()) continue;
    const auto id = entry.find("memberId");
    // The comparison is with a JSON value, so a memberId that is a number does not match and is
    // passed over.
    if (id == entry.end() || *id != member_id) continue;
    const auto journal = entry.find("journal");
    // A matching entry without a journal gives JSON null, which is still a seed: it goes to
    // validate_child_journal instead of counting as absent.
    return journal == entry.end() ? json(nullptr) : *journal;
  }
  return std::nullopt;
}

Result<json> create_in_vault(const FamilyServices& s, vault::VaultState& vault, const vault::Session& parent,
                             std::string_view member_id, const vault::SecretText& password,
                             const vault::SecretText& pin) {
  auto projection = build_child_projection(vault, parent, member_id);
  if (!projection) return projection.error();
  // A member that is not a child of the family comes back as a disabled projection, not as an
  // error, so it is refused here.
  if ((*projection)["enabled"] != true) return sentence(sentences::kPickChildMember);
  const json& birth = (*projection)["birthDate"];
  if (!birth.is_string()) return sentence(sentences::kChildBirthDateMissing);
  // The age itself is not used; the call is there to refuse a date that is malformed, in the
  // future or too far back.
  if (auto age = parse_birth_date(birth.get_ref<const std::string&>(), local_today(s.clock)); !age)
    return age.error();

  auto count = count_profiles(vault.connection);
  if (!count) return count.error();
  // The count takes in adults and children alike, as both have a row in profiles.
  if (*count >= static_cast<std::int64_t>(vault::kMaxLocalAccounts))
    return sentence(sentences::kTooManyLocalAccounts);
  const json& name = (*projection)["name"];
  if (!name.is_string()) return sentence(sentences::kChildNameMissing);
  auto accounts = vault::list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();
  if (any_account_name_equal(*accounts, name.get_ref<const std::string&>()))
    return sentence(sentences::kChildNameTaken);

  NewChild child;
  // The id must exist before the wraps are made, because each of them is made for it.
  child.id = common::new_uuid_v4(vault.services.random);
  child.created_at = common::unix_now(vault.services.clock);
  child.name = name.get<std::string>();
  child.member_id = std::string(member_id);
  if (!is_child_name(child.name)) return sentence(sentences::kChildNameRule);

  // Wiped on every way out of this function.
  const SecureBytes child_key = vault.services.random.bytes(32);
  // The same key is wrapped three times: by password, by PIN and for the parent. Nothing has been
  // stored yet, so a failure here needs no clean-up.
  auto password_wrap = vault::wrap_account_key(vault, s.derivation, child.id, vault::kMethodPassword, password.view(),
                                               child_key);
  if (!password_wrap) return password_wrap.error();
  auto pin_wrap = vault::wrap_account_key(vault, s.derivation, child.id, vault::kMethodPin, pin.view(), child_key);
  if (!pin_wrap) return pin_wrap.error();
  auto key_wrap = wrap_child_key(vault, parent, child.id, child_key);
  if (!key_wrap) return key_wrap.error();
  auto failures = fresh_failures(vault, sentences::kAccessNotPrepared);
  if (!failures) return failures.error();
  child.password_wrap = std::move(password_wrap).value();
  child.pin_wrap = std::move(pin_wrap).value();
  child.key_wrap = std::move(key_wrap).value();
  child.failures = std::move(failures).value();

  auto ledger_text = vault::read_profile_record(vault, parent, vault::kLedgerKey);
  if (!ledger_text) return ledger_text.error();
  if (!*ledger_text) return sentence(sentences::kSaveFamilyFirst);
  const json ledger = json::parse(**ledger_text, nullptr, false);
  if (ledger.is_discarded()) return sentence(sentences::kFamilyLedgerInvalid);
  const auto seed = journal_seed(ledger, member_id);
  if (seed) {
    // The journal came in with the ledger, so it has to pass the journal rules before it becomes
    // the child's own record.
    if (auto valid = validate_child_journal(*seed, local_today(s.clock)); !valid) return valid.error();
  }

  // Reading, checking and key wrapping are done by now, so the transaction covers little more than
  // the writes.
  auto transaction = common::sqlite::Transaction::begin(vault.connection);
  if (!transaction) return sentence(sentences::kStorageBusy);
  // Leaving without a commit rolls back.
  auto answer = insert_child_account(vault, parent, child, child_key, *projection, seed);
  if (!answer) return answer.error();
  if (!transaction->commit().ok()) return sentence(sentences::kChildNotCommitted);
  return answer;
}

Result<json> reset_in_vault(const FamilyServices& s, vault::VaultState& vault, const vault::Session& parent,
                            std::string_view child_id, const vault::SecretText& password,
                            const vault::SecretText& pin) {
  // The key comes from the parent's wrap, so the old password and PIN are not needed. Unwrapping
  // also checks that the child belongs to this parent.
  auto key = unwrap_child_key(vault, parent, child_id);
  if (!key) return key.error();
  // The key stays the same and just its wraps change, so the child's records remain readable and
  // key_wrap needs no update.
  auto password_wrap = vault::wrap_account_key(vault, s.derivation, child_id, vault::kMethodPassword, password.view(), *key);
  if (!password_wrap) return password_wrap.error();
  auto pin_wrap = vault::wrap_account_key(vault, s.derivation, child_id, vault::kMethodPin, pin.view(), *key);
  if (!pin_wrap) return pin_wrap.error();
  auto failures = fresh_failures(vault, sentences::kSecurityNotPrepared);
  if (!failures) return failures.error();
  // One UPDATE replaces both wraps and the failure record together, so a new password cannot end
  // up beside an old PIN; a single statement needs no explicit transaction.
  if (auto r = run_statement(
          vault.connection, "UPDATE profiles SET password_wrap=?,pin_wrap=?,failures=? WHERE id=?",
          [&](common::sqlite::Statement& st) {
            return st.bind_blob(1, *password_wrap).ok() && st.bind_blob(2, *pin_wrap).ok() &&
                   st.bind_blob(3, *failures).ok() && st.bind_text(4, child_id).ok();
          },
          sentences::kChildAccessNotSaved);
      !r)
    return r.error();
  return json("updated");
}

Result<json> remove_in_vault(vault::VaultState& vault, const vault::Session& parent, std::string_view child_id) {
  {
    // Unwrapping serves as the ownership check here; the key is dropped at the end of the block,
    // before anything is deleted.
    auto key = unwrap_child_key(vault, parent, child_id);
    if (!key) return key.error();
  }
  auto transaction = common::sqlite::Transaction::begin(vault.connection);
  if (!transaction) return sentence(sentences::kStorageBusy);
  // Rows that refer to the profile go first and the profile itself last. The transaction undoes
  // the earlier deletes when a later one fails.
  if (auto r = run_statement(
          vault.connection, "DELETE FROM profile_records WHERE profile_id=?",
          [&](common::sqlite::Statement& st) { return st.bind_text(1, child_id).ok(); }, sentences::kChildDataNotRemoved);
      !r)
    return r.error();
  if (auto r = run_statement(
          vault.connection, "DELETE FROM child_profiles WHERE child_id=? AND parent_id=?",
          [&](common::sqlite::Statement& st) {
            return st.bind_text(1, child_id).ok() && st.bind_text(2, parent.scope.id).ok();
          },
          sentences::kChildLinkNotRemoved);
      !r)
    return r.error();
  if (auto r = run_statement(
          vault.connection, "DELETE FROM profiles WHERE id=?",
          [&](common::sqlite::Statement& st) { return st.bind_text(1, child_id).ok(); },
          sentences::kChildAccountNotRemoved);
      !r)
    return r.error();
  if (!transaction->commit().ok()) return sentence(sentences::kRemoveNotFinished);
  return json("removed");
}

// The shared last step of create, reset and remove: an error passes through, and a value goes
// through to_answer for its key order.
Result<nlohmann::ordered_json> answered(Result<json> result) {
  if (!result) return result.error();
  return to_answer(*result);
}

}  // namespace

Result<nlohmann::ordered_json> child_account_create(const FamilyServices& s, std::string_view token,
                                                    std::string_view member_id, const vault::SecretText& password,
                                                    const vault::SecretText& pin) {
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  // Credentials and the member id are judged before the lock is taken, so bad input does not hold
  // up other users of the state.
  if (auto valid = vault::validate_new_credentials(password.view(), pin.view()); !valid) return valid.error();
  if (!is_safe_item_id(member_id)) return sentence(sentences::kPickValidMember);
  auto lock = vault::lock_desktop_state(s.desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto parent = vault::require_parent_session(vault, token);
  if (!parent) return parent.error();
  return answered(create_in_vault(s, vault, **parent, member_id, password, pin));
}

Result<nlohmann::ordered_json> child_account_reset(const FamilyServices& s, std::string_view token,
                                                   std::string_view child_id, const vault::SecretText& password,
                                                   const vault::SecretText& pin) {
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  if (auto valid = vault::validate_new_credentials(password.view(), pin.view()); !valid) return valid.error();
  auto lock = vault::lock_desktop_state(s.desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto parent = vault::require_parent_session(vault, token);
  if (!parent) return parent.error();
  // child_id has no check of its own in this function; unwrap_child_key refuses one that is not
  // linked to this parent.
  return answered(reset_in_vault(s, vault, **parent, child_id, password, pin));
}

Result<nlohmann::ordered_json> child_account_remove(const FamilyServices& s, std::string_view token,
                                                    std::string_view child_id) {
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  auto lock = vault::lock_desktop_state(s.desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto parent = vault::require_parent_session(vault, token);
  if (!parent) return parent.error();
  return answered(remove_in_vault(vault, **parent, child_id));
}

Result<nlohmann::ordered_json> child_accounts_list(vault::DesktopState& desktop, std::string_view token) {
  auto lock = vault::lock_desktop_state(desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto parent = vault::require_parent_session(vault, token);
  if (!parent) return parent.error();
  if (auto refreshed = refresh_child_projections(desktop, vault, **parent); !refreshed) return refreshed.error();
  // The true asks for the order by member id. The same sentence serves a failed prepare and a
  // failed step.
  auto links = child_links(vault.connection, (*parent)->scope.id, true,
                           {sentences::kChildAccountsLoadFailed, sentences::kChildAccountsLoadFailed});
  if (!links) return links.error();
  json accounts = json::array();
  for (const auto& link : *links) {
    auto key = unwrap_child_key(vault, **parent, link.child_id);
    // One child that cannot be opened or read ends the listing; no partial list is returned.
    if (!key) return key.error();
    // The key moves into the scope, which lives for one turn of the loop, so this loop holds at
    // most one child's key at a time.
    const vault::Session scope = child_scope(link.child_id, std::move(key).value());
    auto profile = build_child_profile(vault, scope);
    if (!profile) return profile.error();
    accounts.push_back(json{{"accountId", link.child_id},
                            {"canWrite", (*profile)["canWrite"]},
                            {"journal", std::move((*profile)["journal"])},
                            {"memberId", link.member_id},
                            {"message", (*profile)["message"]}});
  }
  return to_answer(json{{"accounts", std::move(accounts)}, {"localOnly", true}});
}

}  // namespace tessaryn::household
