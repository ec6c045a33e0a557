/*
 * Carries out the commands for a child's own profile and journal and for the second parent, and
 * registers the family commands with the dispatcher. The commands written out here take the
 * desktop lock before they turn the token into a session, and the helpers count on that lock being
 * held. A second parent gets an account row with a fresh key wrapped under password and PIN, and a
 * link row in which that fresh key seals the owner's data key, so both parents reach the same
 * administration. Refusals travel upwards as a Result until answer() turns them into the
 * dispatcher's reply.
 */
#include "household/household_commands.h"

#include <functional>
#include <string>

#include "common/clock.h"
#include "common/uuid.h"
#include "household/child_accounts.h"
#include "household/household.h"
#include "household/sentences.h"
#include "vault/account_create.h"
#include "vault/account_listing.h"
#include "vault/associated_data.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/data_protection.h"
#include "vault/record_store.h"
#include "vault/sealed_blob.h"
#include "vault/session_guards.h"

namespace tessaryn::household {
namespace {

using json = nlohmann::json;
using dispatch::CommandAnswer;
using dispatch::CommandCall;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

// A view and no copy: the text must stay alive for as long as the span is used.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<std::vector<std::uint8_t>> protect(vault::VaultState& vault, std::span<const std::uint8_t> plain) {
  return vault::protect_column(vault.services.protection, plain);
}

// A missing member, a value that is no object and an explicit null all come out as null, so
// callers can compare at once without testing the shape first. The member is returned as a copy,
// which lets calls be nested over temporaries.
json member_or_null(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? json(nullptr) : *it;
}

// The first answer in `lessons` with this id.
const json* answer_with_id(const json& lessons, const json& id) {
  if (!lessons.is_array()) return nullptr;
  for (const auto& a : lessons)
    if (a.is_object() && a.contains("id") && a["id"] == id) return &a;
  return nullptr;
}

// Needs a parent session. For a child household_info succeeds with an empty optional, and the
// double dereference below counts on a value being there.
Result<nlohmann::ordered_json> overview_of(vault::VaultState& vault, const vault::Session& session) {
  auto overview = household_info(vault, session);
  if (!overview) return overview.error();
  return **overview;
}

// What the new rows need, prepared before the transaction opens, so that insert_second_parent has
// no credentials to derive and only protects the name and writes.
struct SecondParent {
  std::string id;
  std::string name;
  std::vector<std::uint8_t> password_wrap;
  std::vector<std::uint8_t> pin_wrap;
  // The owner's data key, sealed under the new parent's own key and then column-protected.
  std::vector<std::uint8_t> key_wrap;
  std::vector<std::uint8_t> failures;
  // Goes into a profile record written through the owner's session, not into a column of the new
  // account row.
  std::string birth_date;
};

// Covers a full computer and a taken name with one answer, so the refusal names both. Only ASCII
// letters are compared without case: "Anna" clashes with "ANNA".
bool no_room(const std::vector<vault::AccountSummary>& accounts, std::string_view name) {
  return accounts.size() >= vault::kMaxLocalAccounts || any_name_equal_ignore_case(accounts, name);
}

// For statements that return no rows, so a single step completes them. A failure to prepare, bind
// or execute ends in the one sentence the caller passed, which tells the user which part of the
// work failed.
Result<void> run_statement(common::sqlite::Connection& connection, const char* sql,
                           const std::function<bool(common::sqlite::Statement&)>& bind, std::string_view refusal) {
  auto stmt = connection.prepare(sql);
  if (!stmt || !bind(*stmt)) return sentence(refusal);
  if (auto done = stmt->step(); !done) return sentence(refusal);
  return {};
}

// The writing half of household_parent_create, inside its transaction; answers the new overview.
Result<nlohmann::ordered_json> insert_second_parent(vault::VaultState& vault, const vault::Session& owner,
                                                    const SecondParent& parent) {
  // Repeats the slot, room and name checks of create_in_vault, now inside the transaction that
  // writes the rows. The refusals have sentences of their own here, because a failure at this
  // point means that something changed after the first check.
  auto overview = overview_of(vault, owner);
  if (!overview) return overview.error();
  if ((*overview)["canInvite"] != true) return sentence(sentences::kParentSlotChanged);
  auto accounts = vault::list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();
  if (no_room(*accounts, parent.name)) return sentence(sentences::kParentNameOrRoomChanged);
  auto name = protect(vault, bytes_of(parent.name));
  if (!name) return name.error();
  if (auto r = run_statement(
          vault.connection,
          "INSERT INTO profiles(id,name,created_at,password_wrap,pin_wrap,failures) VALUES(?,?,?,?,?,?)",
          [&](common::sqlite::Statement& s) {
            return s.bind_text(1, parent.id).ok() && s.bind_blob(2, *name).ok() &&
                   s.bind_int64(3, common::unix_now(vault.services.clock)).ok() &&
                   s.bind_blob(4, parent.password_wrap).ok() && s.bind_blob(5, parent.pin_wrap).ok() &&
                   s.bind_blob(6, parent.failures).ok();
          },
          sentences::kParentNotCreated);
      !r)
    return r.error();
  if (auto r = run_statement(
          vault.connection, "INSERT INTO household_links(actor_id,owner_id,key_wrap,created_at) VALUES(?,?,?,?)",
          [&](common::sqlite::Statement& s) {
            return s.bind_text(1, parent.id).ok() && s.bind_text(2, owner.scope.id).ok() &&
                   s.bind_blob(3, parent.key_wrap).ok() && s.bind_int64(4, common::unix_now(vault.services.clock)).ok();
          },
          sentences::kHouseholdNotLinked);
      !r)
    return r.error();
  // Stored through the owner's session, with the new parent's id in the record key to tell whose
  // birth date it is.
  if (auto w = vault::write_profile_record(vault, owner, vault::birth_date_record_key(parent.id), parent.birth_date); !w)
    return w.error();
  // Still inside the transaction: when the log cannot be written, the account, the link and the
  // birth date are rolled back with it.
  if (auto logged = append_household_audit(vault, owner, "parent.invited"); !logged) return logged.error();
  // Read on the same connection before the commit, so it already counts the new link: canInvite
  // was true on entry and is false in this answer.
  return overview_of(vault, owner);
}

// Builds a chain of keys: the password or the PIN opens own_key, and own_key opens the owner's
// data key. The owner's credentials are not needed, because the open session already holds that
// data key.
Result<nlohmann::ordered_json> create_in_vault(const FamilyServices& s, vault::VaultState& vault,
                                               const vault::Session& owner, const NewParent& request,
                                               const std::string& name) {
  // An actor is present only in a second parent's session, so this lets the owner through and
  // nobody who works in the owner's place.
  if (owner.actor) return sentence(sentences::kOwnerOnlyInvite);
  auto overview = overview_of(vault, owner);
  if (!overview) return overview.error();
  // Refuses early, before the costly key derivation for the password and the PIN;
  // insert_second_parent decides again later.
  if ((*overview)["canInvite"] != true) return sentence(sentences::kNoParentSlot);
  auto accounts = vault::list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();
  if (no_room(*accounts, name)) return sentence(sentences::kParentNameOrRoom);

  SecondParent parent;
  // The id has to exist first: both credential wraps and the associated data of the sealed key are
  // made with it, and the rows must later carry the same one.
  parent.id = common::new_uuid_v4(vault.services.random);
  parent.name = name;
  parent.birth_date = request.birth_date;
  // Opens nothing but the key wrap below; wiped on every way out.
  const SecureBytes own_key = vault.services.random.bytes(vault::kDataKeyBytes);
  // Password and PIN each wrap the same own_key, so either of them alone leads to the owner's data
  // key through the one key wrap.
  auto password_wrap = vault::wrap_account_key(vault, s.derivation, parent.id, vault::kMethodPassword,
                                               request.password.view(), own_key);
  if (!password_wrap) return password_wrap.error();
  auto pin_wrap = vault::wrap_account_key(vault, s.derivation, parent.id, vault::kMethodPin, request.pin.view(), own_key);
  if (!pin_wrap) return pin_wrap.error();
  // The associated data names owner and parent, which ties the sealed key to this pair; opening it
  // takes the same two ids.
  auto sealed = vault::seal_blob(vault.services.random, own_key.span(), owner.data_key.span(),
                                 vault::household_wrap_aad(owner.scope.id, parent.id));
  if (!sealed) return sealed.error();
  auto key_wrap = protect(vault, *sealed);
  if (!key_wrap) return key_wrap.error();
  // A new account starts with a default failure record. It is stored in protected form like the
  // other columns, and an empty text counts as a failed serialisation.
  const std::string failures = vault::serialize_failures(vault::Failures{});
  if (failures.empty()) return sentence(sentences::kSecurityNotPrepared);
  auto protected_failures = protect(vault, bytes_of(failures));
  if (!protected_failures) return protected_failures.error();
  parent.password_wrap = std::move(password_wrap).value();
  parent.pin_wrap = std::move(pin_wrap).value();
  parent.key_wrap = std::move(key_wrap).value();
  parent.failures = std::move(protected_failures).value();

  // Opened only now, so the slow derivation above does not keep the database in a transaction.
  auto transaction = common::sqlite::Transaction::begin(vault.connection);
  if (!transaction) return sentence(sentences::kStorageBusy);
  // Leaving without a commit rolls every row back.
  auto answer = insert_second_parent(vault, owner, parent);
  if (!answer) return answer.error();
  if (!transaction->commit().ok()) return sentence(sentences::kParentNotCommitted);
  return answer;
}

// Only the message of an error reaches the dispatcher; success hands over the JSON by move.
CommandAnswer answer(Result<nlohmann::ordered_json> result) {
  if (!result) return CommandAnswer::failure(result.error().message);
  return CommandAnswer::success(std::move(result).value());
}

}  // namespace

Result<nlohmann::ordered_json> child_profile_command(vault::DesktopState& desktop, std::string_view token) {
  auto lock = vault::lock_desktop_state(desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto session = vault::require_session(vault, token);
  if (!session) return session.error();
  if (!(*session)->is_child()) return sentence(sentences::kOwnChildAccountFirst);
  auto profile = build_child_profile(vault, **session);
  if (!profile) return profile.error();
  return to_answer(*profile);
}

// Replaces the whole journal; the argument is no patch. The checks run from session to projection
// to form to the limits set for this child, and nothing is written until they have all passed. The
// limits are measured against the stored journal, so old content in a closed part does not block
// an otherwise valid save.
Result<nlohmann::ordered_json> child_journal_update(vault::DesktopState& desktop, std::string_view token,
                                                    const json& journal) {
  auto lock = vault::lock_desktop_state(desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto checked = vault::require_session(vault, token);
  if (!checked) return checked.error();
  const vault::Session& session = **checked;
  if (!session.is_child()) return sentence(sentences::kAskParentForAccess);
  auto projection = read_child_projection(vault, session);
  if (!projection) return projection.error();
  // Anything other than true refuses, including a projection without the member.
  if (member_or_null(*projection, "enabled") != true) return sentence(sentences::kAskParentForAccess);
  if (auto valid = validate_child_journal(journal, local_today(vault.services.clock)); !valid) return valid.error();
  auto current = build_child_profile(vault, session);
  if (!current) return current.error();
  const json& features = (*current)["profile"]["features"];
  const json& stored = (*current)["journal"];

  // A closed feature keeps its list; the child may only leave it as it was or clear it.
  for (const char* key : {"budget", "lessons"}) {
    // With lessons closed and [A] stored, sending [A] passes as unchanged and [] passes as
    // cleared, but [A, B] and [B] are refused.
    if (member_or_null(features, key) == true) continue;
    const json next = member_or_null(journal, key);
    if (next == member_or_null(stored, key)) continue;
    if (next.is_array() && !next.empty()) return sentence(sentences::kFeatureNotForAge);
  }
  // An answer to a disabled lesson may stay as it was, never be added or changed.
  const json disabled = member_or_null(member_or_null((*current)["profile"], "growthSettings"), "disabledLessons");
  // This goes further than the loop above: the lessons feature may be open while single lessons
  // are disabled. With either list absent there is nothing to compare.
  const json lessons = member_or_null(journal, "lessons");
  if (disabled.is_array() && lessons.is_array()) {
    const json old_lessons = member_or_null(stored, "lessons");
    // Runs over the new answers only, so leaving out an old answer to a disabled lesson is
    // allowed.
    for (const auto& a : lessons) {
      const json id = member_or_null(a, "id");
      bool is_disabled = false;
      for (const auto& d : disabled)
        if (d == id) is_disabled = true;
      if (!is_disabled) continue;
      // The whole answer is compared, not just its id: one altered field counts as a change and is
      // refused.
      const json* before = answer_with_id(old_lessons, id);
      if (!before || *before != a) return sentence(sentences::kLessonDisabled);
    }
  }

  if (auto w = vault::write_profile_record(vault, session, kJournalKey, journal.dump()); !w) return w.error();
  // Built again after the write, so the child gets back the profile and journal as they now stand
  // in storage.
  auto fresh = build_child_profile(vault, session);
  if (!fresh) return fresh.error();
  return to_answer(*fresh);
}

Result<nlohmann::ordered_json> household_info_command(vault::DesktopState& desktop, std::string_view token) {
  auto lock = vault::lock_desktop_state(desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto session = vault::require_parent_session(vault, token);
  if (!session) return session.error();
  // A second parent's session may still be open after the owner has revoked the access, so the
  // link is checked again before the owner's overview is given out.
  if (auto access = check_household_access(vault.connection, **session); !access) return access.error();
  return overview_of(vault, **session);
}

// Credentials, birth date and name are checked before the desktop lock is taken, so faulty input
// is refused without holding up other commands. What depends on the session or on stored accounts
// waits until the lock is held.
Result<nlohmann::ordered_json> household_parent_create(const FamilyServices& s, std::string_view token,
                                                       const NewParent& request) {
  // Stays alive until the function returns and so spans the whole creation. Both parent commands
  // take it before the desktop lock; keep that order the same in each.
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  if (auto valid = vault::validate_new_credentials(request.password.view(), request.pin.view()); !valid)
    return valid.error();
  auto age = parse_birth_date(request.birth_date, local_today(s.clock));
  if (!age) return age.error();
  if (*age < vault::kAdultAge) return sentence(sentences::kAdultParentOnly);
  // From here on the cleaned name counts: it is the one compared with the existing accounts and
  // stored, not request.name.
  const auto name = vault::clean_account_name(request.name);
  if (!name) return sentence(sentences::kParentNameRule);

  auto lock = vault::lock_desktop_state(s.desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto session = vault::require_parent_session(vault, token);
  if (!session) return session.error();
  return create_in_vault(s, vault, **session, request, *name);
}

// Closes the link and leaves the account row in place, so the overview can still show this parent
// as inactive while the slot becomes free again.
Result<nlohmann::ordered_json> household_parent_revoke(const FamilyServices& s, std::string_view token,
                                                       std::string_view account_id) {
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  auto lock = vault::lock_desktop_state(s.desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto session = vault::require_parent_session(vault, token);
  if (!session) return session.error();
  const vault::Session& owner = **session;
  // Only the owner may withdraw access, and the owner's own id is refused before any statement
  // runs.
  if (owner.actor || account_id == owner.scope.id) return sentence(sentences::kOwnerOnlyRevoke);

  // One statement ends the access and empties the key wrap, so the two cannot come apart and the
  // closed row no longer holds the owner's data key. The owner_id condition keeps the change
  // within this household.
  auto stmt = vault.connection.prepare(
      "UPDATE household_links SET active=0,key_wrap=X'' WHERE actor_id=? AND owner_id=? AND active=1");
  if (!stmt || !stmt->bind_text(1, account_id).ok() || !stmt->bind_text(2, owner.scope.id).ok())
    return sentence(sentences::kRevokeFailed);
  if (auto done = stmt->step(); !done) return sentence(sentences::kRevokeFailed);
  // Must be read before the log is written, since it reports on the latest write. Zero means an
  // unknown id, a link of another owner or one already closed, so a second revoke of the same
  // parent ends here.
  if (vault.connection.changes() == 0) return sentence(sentences::kNoActiveAccess);
  // The withdrawal stands even when the log cannot be written.
  if (auto logged = append_household_audit(vault, owner, "parent.revoked"); !logged) return logged.error();
  return overview_of(vault, owner);
}

void register_household_commands(dispatch::Dispatcher& d, const FamilyServices& services) {
  // The handlers run after this function has returned, so they capture a copy and not the
  // parameter. The copy holds references and therefore still points at the same desktop state and
  // services.
  const FamilyServices s = services;
  d.register_body("child_accounts_list", [s](const CommandCall& call) {
    return answer(child_accounts_list(s.desktop, call.args.text("sessionToken")));
  });
  d.register_body("child_account_create", [s](const CommandCall& call) {
    const vault::SecretText password(call.args.text("password"));
    const vault::SecretText pin(call.args.text("pin"));
    return answer(child_account_create(s, call.args.text("sessionToken"), call.args.text("memberId"), password, pin));
  });
  d.register_body("child_account_reset", [s](const CommandCall& call) {
    const vault::SecretText password(call.args.text("password"));
    const vault::SecretText pin(call.args.text("pin"));
    return answer(child_account_reset(s, call.args.text("sessionToken"), call.args.text("childId"), password, pin));
  });
  d.register_body("child_account_remove", [s](const CommandCall& call) {
    return answer(child_account_remove(s, call.args.text("sessionToken"), call.args.text("childId")));
  });
  d.register_body("child_profile", [s](const CommandCall& call) {
    return answer(child_profile_command(s.desktop, call.args.text("sessionToken")));
  });
  d.register_body("child_journal_update", [s](const CommandCall& call) {
    return answer(child_journal_update(s.desktop, call.args.text("sessionToken"), call.args.json("journal")));
  });
  d.register_body("household_info", [s](const CommandCall& call) {
    return answer(household_info_command(s.desktop, call.args.text("sessionToken")));
  });
  d.register_body("household_parent_create", [s](const CommandCall& call) {
    // The order must follow the fields of NewParent: password and PIN have the same type, so
    // swapping them would still compile.
    const NewParent parent{call.args.text("name"), vault::SecretText(call.args.text("password")),
                           vault::SecretText(call.args.text("pin")), call.args.text("birthDate")};
    return answer(household_parent_create(s, call.args.text("sessionToken"), parent));
  });
  d.register_body("household_parent_revoke", [s](const CommandCall& call) {
    return answer(household_parent_revoke(s, call.args.text("sessionToken"), call.args.text("accountId")));
  });
}

}  // namespace tessaryn::household
