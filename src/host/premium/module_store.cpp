/*
 * Loads and saves JSON records of premium modules, kept in the profile's record store with a
 * revision number beside the data. A command call becomes a request of borrowed views;
 * premium_data checks the module id, takes the desktop state lock, requires a parent session and
 * reads the stored record before it looks at the operation. A save is an optimistic update: the
 * caller names the revision it last saw, and the new record carries that number plus one. The
 * record write and any projection refresh share one transaction, so they are kept or dropped
 * together.
 */
#include "premium/module_store.h"

#include <limits>
#include <string>

#include "household/household.h"
#include "premium/module_ids.h"
#include "premium/module_schemas.h"
#include "premium/sentences.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

// The answer keeps the stored order; json's own objects are already in byte order of their keys.
nlohmann::ordered_json answer_of(const json& value) { return nlohmann::ordered_json::parse(value.dump()); }

// The result refers into `stored` or to the static null, so `stored` must outlive it. A value that
// is no object, or has no "data", yields null and is left to the module's validation.
const json& data_of(const json& stored) {
  static const json null_value;
  if (!stored.is_object()) return null_value;
  auto it = stored.find("data");
  return it == stored.end() ? null_value : *it;
}

// A missing, negative, fractional or non-numeric revision gives nothing, which blocks a save but
// is not looked at by a load.
std::optional<std::uint64_t> revision_of(const json& stored) {
  if (!stored.is_object()) return std::nullopt;
  auto it = stored.find("revision");
  if (it == stored.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // The parser reads every non-negative integer as unsigned; a value built in code may still be signed.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

Result<nlohmann::ordered_json> save(vault::DesktopState& state, vault::VaultState& vault,
                                    const vault::Session& session, const PremiumDataRequest& request,
                                    const json& stored, const ProjectionRefresh& refresh) {
  if (!request.data || request.data->is_null()) return sentence(sentences::kDataMissing);
  const json& data = *request.data;
  // The limit applies to the compact dump of the data alone, without the record around it, so
  // exactly 1,048,576 bytes still pass.
  if (!validate_module_data(request.module_id, data) || data.dump().size() > kMaxModuleDataBytes)
    return sentence(sentences::kDataInvalid);
  auto revision = revision_of(stored);
  if (!revision) return sentence(sentences::kRevisionInvalid);
  // premium_data still holds the lock under which this revision was read. When two pages both
  // loaded revision 4, the first save stores 5 and the second, still expecting 4, is refused. An
  // absent expectation counts as a conflict too, so even a first save has to name 0.
  if (!request.expected || *request.expected != *revision) return sentence(sentences::kRevisionConflict);
  // One more than the largest value would wrap to 0 and make the record look unsaved.
  if (*revision == std::numeric_limits<std::uint64_t>::max()) return sentence(sentences::kRevisionTooLarge);

  json record = json::object();
  record["data"] = data;
  record["revision"] = *revision + 1;

  auto transaction = common::sqlite::Transaction::begin(vault.connection);
  if (!transaction) return sentence(sentences::kStoreBusy);
  // Leaving without a commit rolls back, so a failed projection refresh keeps the previous record.
  if (auto written = write_module_store(state, vault, session, request.module_id, record, refresh); !written)
    return written.error();
  if (!transaction->commit().ok()) return sentence(sentences::kCommitFailed);
  // Built after the commit, so the caller learns the new revision only once it is stored.
  return answer_of(record);
}

}  // namespace

ProjectionRefresh default_projection_refresh() {
  return [](vault::DesktopState& state, vault::VaultState& vault, const vault::Session& session) {
    return household::refresh_child_projections(state, vault, session);
  };
}

Result<json> read_module_store(vault::VaultState& vault, const vault::Session& session, std::string_view key) {
  auto body = vault::read_profile_record(vault, session, key);
  if (!body) return body.error();
  // The outer result tells whether reading worked, the inner one whether a record exists. Revision
  // 0 stands for never saved; the first save then stores 1.
  if (!*body) return json{{"data", json::object()}, {"revision", std::uint64_t{0}}};
  // With exceptions turned off, bad text comes back as a discarded value instead of a throw.
  json value = json::parse(**body, nullptr, false);
  if (value.is_discarded()) return sentence(sentences::kStoreCorrupt);
  return value;
}

Result<void> write_module_store(vault::DesktopState& state, vault::VaultState& vault, const vault::Session& session,
                                std::string_view module_id, const json& record, const ProjectionRefresh& refresh) {
  if (auto written = vault::write_profile_record(vault, session, module_record_key(module_id), record.dump());
      !written)
    return written.error();
  // A refresh error comes after the record was already written, so the caller has to roll back its
  // transaction to undo that write.
  if (module_id == kJuniorModule) {
    if (auto refreshed = refresh(state, vault, session); !refreshed) return refreshed.error();
  }
  return {};
}

Result<nlohmann::ordered_json> premium_data(vault::DesktopState& state, const PremiumDataRequest& request,
                                            const ProjectionRefresh& refresh) {
  if (auto known = check_module_id(request.module_id); !known) return known.error();
  // `vault` refers into what this lock guards, so the lock must stay in scope until the answer has
  // been built.
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto session = vault::require_parent_session(vault, request.session_token);
  if (!session) return session.error();

  auto stored = read_module_store(vault, **session, module_record_key(request.module_id));
  if (!stored) return stored.error();

  if (request.operation == "load") {
    // Only a load validates the stored data. A save can therefore replace data that no longer fits
    // its module, provided the stored revision is readable.
    if (!validate_module_data(request.module_id, data_of(*stored))) return sentence(sentences::kStoredShapeInvalid);
    return answer_of(*stored);
  }
  if (request.operation == "save") return save(state, vault, **session, request, *stored, refresh);
  return sentence(sentences::kUnknownOperation);
}

void register_premium_commands(dispatch::Dispatcher& dispatcher, vault::DesktopState& state,
                               ProjectionRefresh refresh) {
  // `state` is captured by reference and has to outlive the registered handler; the refresh
  // function is owned by it.
  dispatcher.register_body("premium_data", [&state, refresh = std::move(refresh)](const dispatch::CommandCall& call) {
    const std::string token = call.args.text("sessionToken");
    const std::string module_id = call.args.text("moduleId");
    const std::string operation = call.args.text("operation");
    // The request holds views of the three strings above and a pointer into the call's arguments,
    // so the strings are named locals that last through premium_data.
    PremiumDataRequest request{token, module_id, operation, call.args.count_or_null("expected"),
                               &call.args.json("data")};
    auto result = premium_data(state, request, refresh);
    if (!result) return dispatch::CommandAnswer::failure(result.error().message);
    return dispatch::CommandAnswer::success(std::move(result).value());
  });
}

}  // namespace tessaryn::premium
