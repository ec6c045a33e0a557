// The dispatcher's argument checks, for every command: the page's argument text (anything at all) goes
// through the same parse as the bridge and then to each of the 45 commands. A body runs only when the
// checks passed, and it then reads every argument through the accessor of its kind, so a check that lets
// through what its accessor cannot take is found. No error text may repeat unbounded input.
#include <future>
#include <string>

#include "dispatch/dispatch_command.h"
#include "fuzz_support.h"

namespace {

using namespace tessaryn;

// Reads every declared argument as the command bodies do.
dispatch::CommandAnswer read_all(const dispatch::CommandCall& call) {
  for (const auto& arg : call.spec.args) {
    const char* key = arg.key.data();  // the table's keys are literals, so they end in a zero
    switch (arg.kind) {
      case dispatch::ArgKind::Text: (void)call.args.text(key); break;
      case dispatch::ArgKind::TextOrNull: (void)call.args.text_or_null(key); break;
      case dispatch::ArgKind::CountOrNull: (void)call.args.count_or_null(key); break;
      case dispatch::ArgKind::YesNo: (void)call.args.yes_no(key); break;
      case dispatch::ArgKind::TextList: (void)call.args.text_list(key); break;
      case dispatch::ArgKind::Json:
      case dispatch::ArgKind::JsonOrNull: (void)call.args.json(key); break;
    }
  }
  return dispatch::CommandAnswer::success(nullptr);
}

dispatch::Dispatcher& dispatcher() {
  static dispatch::Dispatcher* d = [] {
    auto* made = new dispatch::Dispatcher(2, 1);
    for (const char* key : {"app", "state", "desktop", "backups", "jobs", "sandbox", "operation", "sync"}) {
      made->register_state(key);
    }
    for (const auto& spec : dispatch::command_specs()) made->register_body(spec.name, read_all);
    return made;
  }();
  return *d;
}

// Longer than any key, command name and kind word together, plus the cut value.
constexpr std::size_t kMaxErrorBytes = 400;

void check(const std::string& name, const nlohmann::json& args) {
  std::promise<dispatch::CommandAnswer> promise;
  auto answer = promise.get_future();
  dispatcher().dispatch_command(name, args, [&promise](dispatch::CommandAnswer a) { promise.set_value(std::move(a)); });
  const auto a = answer.get();
  if (!a.ok) fuzz::require(a.error.size() <= kMaxErrorBytes, "an error text repeats unbounded input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is a command name as the page could send it; the rest is the argument text.
  const auto newline = input.find('\n');
  const std::string name(input.substr(0, newline == std::string_view::npos ? 0 : newline));
  const std::string_view text = newline == std::string_view::npos ? input : input.substr(newline + 1);

  // As the bridge does: text that is no JSON object becomes the empty object.
  nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded() || !args.is_object()) args = nlohmann::json::object();

  if (!name.empty()) check(name, args);
  for (const auto& spec : dispatch::command_specs()) check(std::string(spec.name), args);
  return 0;
}
