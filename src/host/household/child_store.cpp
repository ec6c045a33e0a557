/*
 * Keeps the children's keys and reads the records stored under them. A child's key is sealed with
 * the parent's data key and then passed through the platform's data protection; unwrapping undoes
 * these layers in reverse. The unwrapped key goes into a child scope, which the projection and
 * journal readers use to reach the child's records. The link list tells a parent's session which
 * children to do this for.
 */
#include <string>

#include "household/child_accounts.h"
#include "household/sentences.h"
#include "vault/associated_data.h"
#include "vault/data_protection.h"
#include "vault/record_store.h"
#include "vault/sealed_blob.h"

namespace tessaryn::household {
namespace {

using common::sqlite::ColumnType;
using json = nlohmann::json;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

constexpr std::size_t kChildKeyBytes = 32;

}  // namespace

// Takes over the key and fills in just the id, the kind and the data key; other session members
// keep their defaults.
vault::Session child_scope(std::string_view child_id, SecureBytes child_key) {
  vault::Session scope;
  scope.scope.id = std::string(child_id);
  scope.scope.kind = vault::AccountKind::child;
  scope.data_key = std::move(child_key);
  return scope;
}

Result<SecureBytes> unwrap_child_key(vault::VaultState& vault, const vault::Session& parent,
                                     std::string_view child_id) {
  // The ownership check comes first: another parent's child never reaches the cipher.
  std::vector<std::uint8_t> wrap;
  {
    auto stmt = vault.connection.prepare("SELECT key_wrap FROM child_profiles WHERE child_id=? AND parent_id=?");
    if (!stmt || !stmt->bind_text(1, child_id).ok() || !stmt->bind_text(2, parent.scope.id).ok())
      return sentence(sentences::kChildNotOwned);
    auto row = stmt->step();
    // No row means the child is unknown or belongs to another parent; both give the same sentence
    // as a failed query.
    if (!row || !*row) return sentence(sentences::kChildNotOwned);
    const auto blob = stmt->column_blob(0);
    // Copied because SQLite's blob memory lasts only until the statement moves on or is finalized,
    // and the bytes are needed after this block.
    wrap.assign(blob.begin(), blob.end());
  }
  auto sealed = vault::dpapi_crypt(vault.services.protection, wrap, true);
  if (!sealed) return sealed.error();
  // The associated data must be built from the same two ids, in the same order, as in
  // wrap_child_key, or the blob will not open.
  auto key = vault::open_blob(parent.data_key.span(), sealed->span(), vault::child_wrap_aad(parent.scope.id, child_id));
  if (!key) return key.error();
  if (key->size() != kChildKeyBytes) return sentence(sentences::kChildKeyInvalid);
  return std::move(key).value();
}

Result<std::vector<std::uint8_t>> wrap_child_key(vault::VaultState& vault, const vault::Session& parent,
                                                 std::string_view child_id, const SecureBytes& child_key) {
  auto sealed = vault::seal_blob(vault.services.random, parent.data_key.span(), child_key.span(),
                                 vault::child_wrap_aad(parent.scope.id, child_id));
  if (!sealed) return sealed.error();
  auto wrapped = vault::dpapi_crypt(vault.services.protection, *sealed, false);
  if (!wrapped) return wrapped.error();
  return std::vector<std::uint8_t>(wrapped->span().begin(), wrapped->span().end());
}

// Satisfies validate_child_journal as it stands: a known theme, an empty wish list, and the
// optional sections left out.
json default_journal() { return json{{"goals", json::array()}, {"theme", "cosmos"}}; }

// Unlike the journal, a projection has no default: a missing one asks for the parent's update and
// an unparsable one is reported.
Result<json> read_child_projection(vault::VaultState& vault, const vault::Session& scope) {
  auto text = vault::read_profile_record(vault, scope, kProjectionKey);
  if (!text) return text.error();
  if (!*text) return sentence(sentences::kAskParentToUpdate);
  json value = json::parse(**text, nullptr, false);
  if (value.is_discarded()) return sentence(sentences::kChildAccountUnreadable);
  return value;
}

Result<json> read_child_journal(vault::VaultState& vault, const vault::Session& scope) {
  auto text = vault::read_profile_record(vault, scope, kJournalKey);
  if (!text) return text.error();
  if (!*text) return default_journal();
  json value = json::parse(**text, nullptr, false);
  // Unparsable text is treated like a missing journal, so the caller sees the default and no
  // error. Text that parses is returned without checking its shape.
  if (value.is_discarded()) return default_journal();
  return value;
}

// The caller supplies the sentences: one for a failure to prepare or bind, one for a failure while
// reading rows. Without by_member the order of the links is unspecified.
Result<std::vector<ChildLink>> child_links(common::sqlite::Connection& connection, std::string_view parent_id,
                                           bool by_member, LinkSentences s) {
  auto stmt = connection.prepare(by_member
                                     ? "SELECT child_id,member_id FROM child_profiles WHERE parent_id=? ORDER BY member_id"
                                     : "SELECT child_id,member_id FROM child_profiles WHERE parent_id=?");
  if (!stmt || !stmt->bind_text(1, parent_id).ok()) return sentence(s.prepare);
  std::vector<ChildLink> links;
  for (;;) {
    auto row = stmt->step();
    if (!row) return sentence(s.step);
    if (!*row) break;
    // SQLite would convert a number to text on request, so the stored type is checked first. One
    // bad row fails the whole list.
    if (stmt->column_type(0) != ColumnType::text || stmt->column_type(1) != ColumnType::text)
      return sentence(s.step);
    links.push_back({std::string(stmt->column_text(0)), std::string(stmt->column_text(1))});
  }
  return links;
}

// Goes through text because the two JSON types store objects differently. The result keeps the
// order of the dump, which is sorted by key.
nlohmann::ordered_json to_answer(const json& value) { return nlohmann::ordered_json::parse(value.dump()); }

}  // namespace tessaryn::household
