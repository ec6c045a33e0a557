/*
 * Drives the account commands by name and JSON arguments through a real dispatcher, so
 * registration, argument names and answers are tested together. The fixture registers the command
 * bodies over its own services before each test. One account then goes from creation through a
 * credential change, the picture commands and a lock to an unlock, each step using the id or token
 * an earlier one gave.
 */
#include <gtest/gtest.h>

#include <future>

#include "account_test_support.h"
#include "vault/account_commands.h"

namespace tessaryn::vault {
namespace {

using dispatch::CommandAnswer;

struct AccountCommands : tessaryn::testing::AccountFixture {
  dispatch::Dispatcher dispatcher{1, 1};
  AccountServices services{state, lifecycle, backups, sandbox, sync, kdf, dialog, fx.clock};

  void SetUp() override {
    for (const char* key : {"app", "state", "backups", "sandbox"}) dispatcher.register_state(key);
    register_account_commands(dispatcher, services);
  }
  // Turns the callback into a plain return value. The callback holds the promise by reference, so
  // the wait in get() also keeps that local alive until the answer is in.
  CommandAnswer call(const std::string& name, const nlohmann::json& args) {
    std::promise<CommandAnswer> answer;
    auto future = answer.get_future();
    dispatcher.dispatch_command(name, args, [&answer](CommandAnswer a) { answer.set_value(std::move(a)); });
    return future.get();
  }
};

TEST_F(AccountCommands, TheSixCommandsRunThroughTheDispatcher) {
  auto created = call("local_account_create", {{"name", "Anna"}, {"password", tessaryn::testing::kPassword},
                                               {"pin", tessaryn::testing::kPin}, {"birthDate", "1990-04-02"}});
  ASSERT_TRUE(created.ok) << created.error;
  const std::string id = created.value["activeAccount"]["id"];
  std::string token = created.value["sessionToken"];

  auto changed = call("local_account_change_credentials",
                      {{"sessionToken", token}, {"currentCredential", tessaryn::testing::kPin}, {"method", "pin"},
                       {"newPassword", "another long secret"}, {"newPin", "97531975"}});
  ASSERT_TRUE(changed.ok) << changed.error;
  // The later calls go on with the token from this answer, not with the one from the creation.
  token = changed.value["sessionToken"];

  auto removed = call("local_account_avatar_remove", {{"sessionToken", token}});
  ASSERT_TRUE(removed.ok) << removed.error;
  auto cancelled = call("local_account_avatar_select", {{"sessionToken", token}});
  ASSERT_TRUE(cancelled.ok) << cancelled.error;
  // The count runs over the whole test, so it also shows that the removal opened no dialog.
  EXPECT_EQ(dialog.opened, 1);

  auto locked = call("local_account_lock", {{"sessionToken", token}});
  ASSERT_TRUE(locked.ok) << locked.error;
  EXPECT_TRUE(locked.value["sessionToken"].is_null());

  // Well formed but not the PIN set above, 97531975, so the refusal is about the credential and
  // not its form.
  auto wrong = call("local_account_unlock", {{"accountId", id}, {"credential", "12345678"}, {"method", "pin"}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.error, "Het wachtwoord of de pincode klopt niet.");
  auto unlocked = call("local_account_unlock", {{"accountId", id}, {"credential", "97531975"}, {"method", "pin"}});
  ASSERT_TRUE(unlocked.ok) << unlocked.error;
  EXPECT_EQ(unlocked.value["activeAccount"]["id"], id);
}

}  // namespace
}  // namespace tessaryn::vault
