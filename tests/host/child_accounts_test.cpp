// Child accounts: creation and its refusals, the key wraps, reset and removal, the list, the projection
// kept current by the ledger save, the child's profile and journal, and the journals in an export.
#include <gtest/gtest.h>

#include <string>

#include "household/child_accounts.h"
#include "household/household.h"
#include "household/household_commands.h"
#include "household/sentences.h"
#include "vault/account_sentences.h"
#include "vault/associated_data.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"
#include "vault/sealed_blob.h"
#include "vault/sentences.h"
#include "account_test_support.h"

namespace tessaryn::testing {
namespace {

template <class J>
std::vector<std::string> keys_of(const J& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

using json = nlohmann::json;
namespace hs = household::sentences;

// Kim is ten on the fixture's day (2024-06-15); Lot is twelve today.
json family_ledger() {
  json members = json::array({
      {{"id", "kim"}, {"name", "Kim"}, {"role", "child"}, {"icon", "ster"}, {"birthDate", "2014-03-01"},
       {"permissions", {{"budget", true}, {"lessons", true}}}},
      {{"id", "lot"}, {"name", "Lot"}, {"role", "child"}, {"birthDate", "2012-06-15"}, {"permissions", json::object()}},
      {{"id", "ad"}, {"name", "Ad"}, {"role", "adult"}},
      {{"id", "noa"}, {"name", "Noa"}, {"role", "child"}},
  });
  return {{"version", 1},
          {"recurring", json::array({{{"id", "zak"}, {"kind", "expense"}, {"amount", 500}, {"frequency", "weekly"},
                                      {"weekday", 6}, {"startDate", "2024-01-06"}}})},
          {"invoices", json::array()},
          {"debts", json::array()},
          {"payments", json::array({{{"id", "p1"}, {"date", "2024-06-08"}, {"amount", 500}, {"sourceId", "zak"}},
                                    {{"id", "p2"}, {"date", "2024-06-01"}, {"amount", 500}, {"eventId", "recurring:zak:2024-06-01"}},
                                    {{"id", "p3"}, {"date", "2024-06-09"}, {"amount", 7}, {"eventId", "recurring:zakx:2024-06-09"}}})},
          {"settings",
           {{"family",
             {{"members", members},
              {"allowances", json::array({{{"memberId", "kim"}, {"sourceId", "zak"}}})},
              {"goals", json::array({{{"id", "g1"}, {"memberId", "kim"}, {"name", "Fiets"}, {"target", 10000},
                                      {"saved", 2500}, {"extra", 1}},
                                     {{"id", "g2"}, {"memberId", "lot"}, {"name", "Boek"}}})}}}}}};
}

struct ChildAccounts : AccountFixture {
  household::FamilyServices services{state, lifecycle, kdf, fx.clock};
  std::string owner_token;
  std::string owner_id;
  std::optional<std::string> ledger_text;

  void SetUp() override {
    auto created = create("Olga");
    ASSERT_TRUE(created) << created.error().message;
    owner_token = (*created)["sessionToken"].get<std::string>();
    owner_id = (*created)["activeAccount"]["id"].get<std::string>();
    save_ledger(family_ledger());
  }

  // Through the account store, so its save hook runs.
  void save_ledger(const json& ledger) {
    json payload = {{"key", std::string(vault::kLedgerKey)}, {"value", ledger.dump()},
                    {"expected", ledger_text ? json(*ledger_text) : json(nullptr)}, {"sessionToken", owner_token}};
    auto saved = vault::desktop_store(state, lifecycle, payload);
    ASSERT_TRUE(saved) << saved.error().message;
    ledger_text = ledger.dump();
  }

  Result<nlohmann::ordered_json> make_child(const std::string& member, std::string password = "kinderwachtwoord1",
                                            std::string pin = "135790") {
    return household::child_account_create(services, owner_token, member, vault::SecretText(std::move(password)),
                                           vault::SecretText(std::move(pin)));
  }
  std::string child_id(const std::string& member) {
    auto made = make_child(member);
    EXPECT_TRUE(made) << made.error().message;
    return made ? (*made)["accountId"].get<std::string>() : std::string();
  }

  const vault::Session& open_session() { return *vault().session; }
  vault::Session scope_of(const std::string& child) {
    auto key = household::unwrap_child_key(vault(), open_session(), child);
    if (!key) throw std::runtime_error(key.error().message);
    return household::child_scope(child, std::move(key).value());
  }
  json projection_of(const std::string& child) {
    auto p = household::read_child_projection(vault(), scope_of(child));
    if (!p) throw std::runtime_error(p.error().message);
    return *p;
  }

  void set_wrap(const std::string& child, std::span<const std::uint8_t> sealed) {
    const auto wrapped = protect_text(std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size()));
    auto s = vault().connection.prepare("UPDATE child_profiles SET key_wrap=? WHERE child_id=?");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->bind_blob(1, wrapped).ok() && s->bind_text(2, child).ok());
    ASSERT_TRUE(s->step());
  }

  // Locks the parent and unlocks the child; the child's bootstrap snapshot.
  nlohmann::ordered_json enter_child(const std::string& child, const std::string& credential = "kinderwachtwoord1",
                                     const std::string& method = "password") {
    EXPECT_TRUE(lock(owner_token));
    auto opened = unlock(child, credential, method);
    EXPECT_TRUE(opened) << opened.error().message;
    return opened ? *opened : nlohmann::ordered_json();
  }
};

TEST_F(ChildAccounts, CreationMakesAnOrdinaryLocalAccountOfKindChild) {
  auto made = make_child("kim");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->dump(), R"({"accountId":")" + (*made)["accountId"].get<std::string>() +
                              R"(","localOnly":true,"memberId":"kim"})");
  const std::string id = (*made)["accountId"];
  EXPECT_EQ(count("SELECT COUNT(*) FROM child_profiles"), 1);
  EXPECT_EQ(plain_column(id, "name"), "Kim");
  EXPECT_EQ(plain_column(id, "failures"), vault::serialize_failures({}));

  const json p = projection_of(id);
  EXPECT_EQ(p["enabled"], true);
  EXPECT_EQ(p["name"], "Kim");
  EXPECT_EQ(p["icon"], "ster");
  EXPECT_EQ(p["allowance"], json({{"amount", 500}, {"day", nullptr}, {"endDate", nullptr}, {"frequency", "weekly"},
                                   {"startDate", "2024-01-06"}, {"weekday", 6}}));
  EXPECT_EQ(p["goals"], json::parse(R"([{"id":"g1","name":"Fiets","saved":2500,"target":10000}])"));
  // Newest first; the event id of another item that merely starts with "zak" does not count.
  EXPECT_EQ(p["received"], json::parse(R"([{"amount":500,"date":"2024-06-08"},{"amount":500,"date":"2024-06-01"}])"));
  EXPECT_EQ(p["growthSettings"], json::parse(R"({"disabledLessons":[],"goals":[],"weeklyTarget":2})"));

  // Both of the child's own credentials open it; its snapshot holds only its own view.
  const auto snapshot = enter_child(id);
  EXPECT_EQ(snapshot["activeAccount"]["kind"], "child");
  EXPECT_EQ(snapshot["child"]["canWrite"], true);
  EXPECT_EQ(snapshot["child"]["message"], std::string(hs::kChildEnvironment));
  EXPECT_EQ(snapshot["child"]["journal"].dump(), R"({"goals":[],"theme":"cosmos"})");
  EXPECT_EQ(snapshot["child"]["profile"]["ageBand"], "junior");
  EXPECT_EQ(snapshot["child"]["profile"]["features"].dump(), R"({"budget":false,"goals":true,"lessons":true})");
  ASSERT_TRUE(lock(snapshot["sessionToken"].get<std::string>()));
  EXPECT_TRUE(unlock(id, "135790", "pin"));
}

TEST_F(ChildAccounts, CreationRefusalsInTheirOrderAndNothingStored) {
  const std::string long_id(101, 'a');
  struct Case {
    const char* name;
    std::string member, password, pin, expected;
  } cases[] = {
      {"weak password before the member", "__proto__", "kort", "135790", std::string(vault::account_sentences::kPasswordRule)},
      {"prototype name", "__proto__", "kinderwachtwoord1", "135790", std::string(hs::kPickValidMember)},
      {"empty id", "", "kinderwachtwoord1", "135790", std::string(hs::kPickValidMember)},
      {"101 characters", long_id, "kinderwachtwoord1", "135790", std::string(hs::kPickValidMember)},
      {"adult member", "ad", "kinderwachtwoord1", "135790", std::string(hs::kPickChildMember)},
      {"unknown member", "zus", "kinderwachtwoord1", "135790", std::string(hs::kPickChildMember)},
      {"no birth date", "noa", "kinderwachtwoord1", "135790", std::string(hs::kChildBirthDateMissing)},
  };
  for (const auto& c : cases) EXPECT_EQ(message(make_child(c.member, c.password, c.pin)), c.expected) << c.name;

  json ledger = family_ledger();
  ledger["settings"]["family"]["members"][3]["birthDate"] = "2024-06-16";
  ledger["settings"]["family"]["members"][1]["name"] = "OLGA";
  save_ledger(ledger);
  EXPECT_EQ(message(make_child("noa")), std::string(hs::kBirthDateOutOfRange)) << "born tomorrow";
  EXPECT_EQ(message(make_child("lot")), std::string(hs::kChildNameTaken)) << "differs only in case";
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM child_profiles"), 0);
}

TEST_F(ChildAccounts, OneAccountPerMemberAndAtMostAHundredAccounts) {
  ASSERT_FALSE(child_id("kim").empty());
  json ledger = family_ledger();
  ledger["settings"]["family"]["members"][0]["name"] = "Kimmy";  // past the name check
  save_ledger(ledger);
  EXPECT_EQ(message(make_child("kim")), std::string(hs::kChildExists));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_records WHERE profile_id NOT IN (SELECT id FROM profiles)"), 0);

  for (int i = 0; i < 98; ++i) {
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    insert_profile(vault().connection, id);
  }
  EXPECT_EQ(message(make_child("lot")), std::string(hs::kTooManyLocalAccounts));
}

TEST_F(ChildAccounts, WithoutAStoredAdministrationNothingCanBeMade) {
  ASSERT_TRUE(vault().connection.exec("DELETE FROM profile_records WHERE key='zantorilek.public.proef.v1'").ok());
  EXPECT_EQ(message(make_child("kim")), std::string(hs::kSaveFamilyFirst));
}

TEST_F(ChildAccounts, AJournalThatTravelledInTheAdministrationSeedsTheAccount) {
  json ledger = family_ledger();
  ledger["settings"]["family"]["childSnapshots"] =
      json::array({{{"memberId", "kim"}, {"journal", {{"theme", "lava"}, {"goals", json::array()}}}},
                   {{"memberId", "lot"}, {"journal", {{"theme", "ocean"}, {"goals", json::array({{{"id", "w1"}, {"name", "Lego"}, {"target", 4000}, {"saved", 0}}})}}}}});
  save_ledger(ledger);
  EXPECT_EQ(message(make_child("kim")), std::string(hs::kThemeInvalid));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 1);

  const std::string lot = child_id("lot");
  auto journal = household::read_child_journal(vault(), scope_of(lot));
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->dump(), R"({"goals":[{"id":"w1","name":"Lego","saved":0,"target":4000}],"theme":"ocean"})");
}

TEST_F(ChildAccounts, TheKeyWrapOpensOnlyForItsParentAndItsOwnRow) {
  const std::string kim = child_id("kim");
  const std::string lot = child_id("lot");

  vault::Session stranger;
  stranger.scope.id = "00000000-0000-4000-8000-00000000dead";
  stranger.data_key = SecureBytes(open_session().data_key.span());
  for (const std::string& id : {kim, std::string("onbekend")}) {
    auto r = household::unwrap_child_key(vault(), id == kim ? stranger : open_session(), id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, hs::kChildNotOwned) << id;
  }

  // Kim's wrap in Lot's row: the associated data no longer matches.
  ASSERT_TRUE(vault().connection.exec(("UPDATE child_profiles SET key_wrap=(SELECT key_wrap FROM child_profiles WHERE child_id='" +
                                       kim + "') WHERE child_id='" + lot + "'").c_str()).ok());
  auto swapped = household::unwrap_child_key(vault(), open_session(), lot);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().message, vault::sentences::kBlobForeign);

  // A wrap of the right parent and ids around 31 bytes.
  auto sealed = vault::seal_blob(fx.random, open_session().data_key.span(), SecureBytes(31).span(),
                                 vault::child_wrap_aad(owner_id, lot));
  ASSERT_TRUE(sealed);
  set_wrap(lot, *sealed);
  auto short_key = household::unwrap_child_key(vault(), open_session(), lot);
  ASSERT_FALSE(short_key);
  EXPECT_EQ(short_key.error().message, hs::kChildKeyInvalid);
}

TEST_F(ChildAccounts, ResetKeepsTheKeySoEverythingStaysReadable) {
  const std::string kim = child_id("kim");
  {
    const auto snapshot = enter_child(kim);
    const std::string token = snapshot["sessionToken"];
    const json journal = {{"theme", "forest"}, {"goals", json::array({{{"id", "w1"}, {"name", "Fiets"}, {"target", 100}, {"saved", 5}}})}};
    ASSERT_TRUE(household::child_journal_update(state, token, journal));
    ASSERT_TRUE(lock(token));
    auto reopened = unlock(owner_id, kPassword, "password");
    ASSERT_TRUE(reopened);
    owner_token = (*reopened)["sessionToken"];
  }
  set_column(kim, "failures", protect_text(R"({"attempts":4,"locked_until":0})"));
  auto reset = household::child_account_reset(services, owner_token, kim, vault::SecretText("nieuwwachtwoord2"),
                                              vault::SecretText("246813"));
  ASSERT_TRUE(reset) << reset.error().message;
  EXPECT_EQ(reset->dump(), R"("updated")");
  EXPECT_EQ(plain_column(kim, "failures"), vault::serialize_failures({}));

  ASSERT_TRUE(lock(owner_token));
  EXPECT_FALSE(unlock(kim, "kinderwachtwoord1", "password"));
  EXPECT_FALSE(unlock(kim, "135790", "pin"));
  auto opened = unlock(kim, "nieuwwachtwoord2", "password");
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ((*opened)["child"]["journal"]["goals"][0]["name"], "Fiets");
}

TEST_F(ChildAccounts, ResetAndRemoveCheckOwnershipAndRemoveTakesEverything) {
  const std::string kim = child_id("kim");
  for (const char* foreign : {"00000000-0000-4000-8000-00000000beef", ""}) {
    EXPECT_EQ(message(household::child_account_reset(services, owner_token, foreign, vault::SecretText("nieuwwachtwoord2"),
                                                     vault::SecretText("246813"))),
              std::string(hs::kChildNotOwned));
    EXPECT_EQ(message(household::child_account_remove(services, owner_token, foreign)), std::string(hs::kChildNotOwned));
  }
  auto removed = household::child_account_remove(services, owner_token, kim);
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(removed->dump(), R"("removed")");
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM child_profiles"), 0);
  EXPECT_EQ(count(("SELECT COUNT(*) FROM profile_records WHERE profile_id='" + kim + "'").c_str()), 0);
  // The member can get a new account.
  EXPECT_FALSE(child_id("kim").empty());
}

TEST_F(ChildAccounts, ListRefreshesFirstAndOrdersByMemberId) {
  const std::string lot = child_id("lot");
  const std::string kim = child_id("kim");
  json ledger = family_ledger();
  ledger["settings"]["family"]["members"][1]["role"] = "adult";  // Lot leaves the children
  // Written behind the store's back, so only the list's own refresh can notice.
  ASSERT_TRUE(vault::write_profile_record(vault(), open_session(), vault::kLedgerKey, ledger.dump()));

  auto list = household::child_accounts_list(state, owner_token);
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ((*list)["localOnly"], true);
  ASSERT_EQ((*list)["accounts"].size(), 2u);
  EXPECT_EQ((*list)["accounts"][0]["memberId"], "kim");
  EXPECT_EQ((*list)["accounts"][0]["accountId"], kim);
  EXPECT_EQ((*list)["accounts"][0]["canWrite"], true);
  EXPECT_EQ((*list)["accounts"][1]["memberId"], "lot");
  EXPECT_EQ((*list)["accounts"][1]["canWrite"], false);
  EXPECT_EQ((*list)["accounts"][1]["message"], std::string(hs::kChildAccessOutdated));
  EXPECT_EQ(keys_of((*list)["accounts"][0]), (std::vector<std::string>{"accountId", "canWrite", "journal", "memberId", "message"}));
  const json disabled = projection_of(lot);
  EXPECT_EQ(keys_of(nlohmann::ordered_json::parse(disabled.dump())),
            (std::vector<std::string>{"enabled", "goals", "name", "received", "updatedAt"}));
  EXPECT_EQ(disabled["name"], "Kinderaccount");
}

TEST_F(ChildAccounts, ChildSessionsCannotManageAccounts) {
  const std::string kim = child_id("kim");
  const std::string token = enter_child(kim)["sessionToken"];
  const std::string parent_only(vault::sentences::kParentOnly);
  EXPECT_EQ(message(household::child_accounts_list(state, token)), parent_only);
  EXPECT_EQ(message(household::child_account_remove(services, token, kim)), parent_only);
  EXPECT_EQ(message(make_child("lot")), std::string(vault::sentences::kSessionInvalid)) << "the parent's token is gone";
}

TEST_F(ChildAccounts, TheLedgerSaveRefreshesTheProjections) {
  const std::string kim = child_id("kim");
  json ledger = family_ledger();
  auto& payments = ledger["payments"];
  payments = json::array();
  for (int i = 1; i <= 45; ++i) {
    char date[11];
    std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + (i - 1) / 28, 1 + (i - 1) % 28);
    payments.push_back({{"id", "p" + std::to_string(i)}, {"date", date}, {"amount", i}, {"sourceId", "zak"}});
  }
  payments.push_back({{"id", "nodate"}, {"amount", 1}, {"sourceId", "zak"}});
  ledger["recurring"][0]["kind"] = "income";
  save_ledger(ledger);
  json p = projection_of(kim);
  EXPECT_TRUE(p["allowance"].is_null()) << "an income item carries no pocket money";
  ASSERT_EQ(p["received"].size(), 30u);
  EXPECT_EQ(p["received"][0]["amount"], 45);
  EXPECT_EQ(p["received"][29]["amount"], 16);

  ledger["settings"]["family"]["members"][0]["role"] = "adult";
  save_ledger(ledger);
  EXPECT_EQ(projection_of(kim)["enabled"], false);

  // The growth module's settings for this child only.
  ledger["settings"]["family"]["members"][0]["role"] = "child";
  ASSERT_TRUE(vault::write_profile_record(
      vault(), open_session(), household::kGrowthStoreKey,
      R"({"revision":1,"data":{"disabledLessons":["l1"],"goals":[{"id":"d1","memberId":"kim","name":"Sparen","targetDate":"2024-12-01","completed":false,"x":1},{"id":"d2","memberId":"lot"}]}})"));
  save_ledger(ledger);
  p = projection_of(kim);
  EXPECT_EQ(p["growthSettings"].dump(),
            R"({"disabledLessons":["l1"],"goals":[{"completed":false,"id":"d1","name":"Sparen","targetDate":"2024-12-01"}],"weeklyTarget":null})");
}

TEST_F(ChildAccounts, AFailedRefreshFailsTheSaveAndNothingIsStored) {
  const std::string kim = child_id("kim");
  set_wrap(kim, std::vector<std::uint8_t>{1, 2, 3});
  json ledger = family_ledger();
  ledger["settings"]["family"]["members"][0]["name"] = "Kimberly";
  json payload = {{"key", std::string(vault::kLedgerKey)}, {"value", ledger.dump()}, {"expected", *ledger_text},
                  {"sessionToken", owner_token}};
  EXPECT_FALSE(vault::desktop_store(state, lifecycle, payload));
  auto stored = vault::read_profile_record(vault(), open_session(), vault::kLedgerKey);
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, *ledger_text);
}

// ---- The child's own profile and journal.

json wish(const std::string& id, json name = "Fiets", json target = 100, json saved = 0) {
  return {{"id", id}, {"name", std::move(name)}, {"target", std::move(target)}, {"saved", std::move(saved)}};
}
json booking(const std::string& id, const std::string& date = "2024-06-15") {
  return {{"id", id}, {"label", "Snoep"}, {"amount", 150}, {"kind", "expense"}, {"date", date}};
}

TEST(ChildJournalRules, EveryRuleWithItsSentence) {
  const auto today = std::chrono::year_month_day{std::chrono::year(2024), std::chrono::June, std::chrono::day(15)};
  const json ok_goals = json::array();
  struct Case {
    const char* name;
    json journal;
    std::string_view expected;  // empty: valid
  } cases[] = {
      {"minimal forest", {{"theme", "forest"}, {"goals", ok_goals}}, ""},
      {"not an object", json::array(), hs::kJournalInvalid},
      {"no theme", {{"goals", ok_goals}}, hs::kThemeInvalid},
      {"unknown theme", {{"theme", "lava"}, {"goals", ok_goals}}, hs::kThemeInvalid},
      {"extra key", {{"theme", "ocean"}, {"goals", ok_goals}, {"notes", ""}}, hs::kThemeInvalid},
      {"no goals", {{"theme", "cosmos"}}, hs::kTooManyWishes},
      {"31 wishes", {{"theme", "cosmos"}, {"goals", json(std::vector<json>(31, wish("a")))}}, hs::kTooManyWishes},
      {"wish with extra key", {{"theme", "cosmos"}, {"goals", {{{"id", "a"}, {"name", "x"}, {"target", 1}, {"saved", 0}, {"x", 1}}}}}, hs::kWishInvalid},
      {"target 0", {{"theme", "cosmos"}, {"goals", {wish("a", "Fiets", 0)}}}, hs::kWishInvalid},
      {"target 5.0", {{"theme", "cosmos"}, {"goals", {wish("a", "Fiets", json::parse("5.0"))}}}, hs::kWishInvalid},
      {"saved too large", {{"theme", "cosmos"}, {"goals", {wish("a", "Fiets", 100, 100'000'001)}}}, hs::kWishInvalid},
      {"saved negative", {{"theme", "cosmos"}, {"goals", {wish("a", "Fiets", 100, -1)}}}, hs::kWishInvalid},
      {"80 units with emoji", {{"theme", "cosmos"}, {"goals", {wish("a", std::string(78, 'a') + "\xF0\x9F\x9A\xB2")}}}, ""},
      {"81 units with emoji", {{"theme", "cosmos"}, {"goals", {wish("a", std::string(79, 'a') + "\xF0\x9F\x9A\xB2")}}}, hs::kWishInvalid},
      {"blank name", {{"theme", "cosmos"}, {"goals", {wish("a", " \t ")}}}, hs::kWishInvalid},
      {"line break", {{"theme", "cosmos"}, {"goals", {wish("a", "Fi\nets")}}}, hs::kWishInvalid},
      {"repeated wish id", {{"theme", "cosmos"}, {"goals", {wish("a"), wish("a")}}}, hs::kWishInvalid},
      {"bookings", {{"theme", "cosmos"}, {"goals", ok_goals}, {"budget", {booking("b1"), booking("b2", "1900-01-01")}}}, ""},
      {"booking repeated", {{"theme", "cosmos"}, {"goals", ok_goals}, {"budget", {booking("b1"), booking("b1")}}}, hs::kBookingInvalid},
      {"booking tomorrow", {{"theme", "cosmos"}, {"goals", ok_goals}, {"budget", {booking("b1", "2024-06-16")}}}, hs::kBookingInvalid},
      {"budget not a list", {{"theme", "cosmos"}, {"goals", ok_goals}, {"budget", json::object()}}, hs::kTooManyBookings},
      {"choice 4", {{"theme", "cosmos"}, {"goals", ok_goals}, {"lessons", {{{"id", "l1"}, {"choice", 4}}}}}, hs::kLessonAnswerInvalid},
      {"choice 3", {{"theme", "cosmos"}, {"goals", ok_goals}, {"lessons", {{{"id", "l1"}, {"choice", 3}}}}}, ""},
      {"501 answers", {{"theme", "cosmos"}, {"goals", ok_goals}, {"lessons", json(std::vector<json>(501, json::object()))}}, hs::kLessonsTooLarge},
  };
  for (const auto& c : cases) {
    auto r = household::validate_child_journal(c.journal, today);
    EXPECT_EQ(r ? std::string() : r.error().message, std::string(c.expected)) << c.name;
  }
  const std::pair<std::string, bool> ids[] = {{"a", true},           {"A-z_9", true},     {std::string(100, 'x'), true},
                                              {"", false},           {std::string(101, 'x'), false},
                                              {"__proto__", false},  {"prototype", false}, {"constructor", false},
                                              {"a b", false},        {"\xC3\xBC", false}};
  for (const auto& [id, safe] : ids) EXPECT_EQ(household::is_safe_item_id(id), safe) << id;
}

TEST_F(ChildAccounts, ProfileAndJournalBelongToTheChildsOwnSession) {
  const std::string kim = child_id("kim");
  EXPECT_EQ(message(household::child_profile_command(state, owner_token)), std::string(hs::kOwnChildAccountFirst));
  EXPECT_EQ(message(household::child_journal_update(state, owner_token, household::default_journal())),
            std::string(hs::kAskParentForAccess));

  const std::string token = enter_child(kim)["sessionToken"];
  auto profile = household::child_profile_command(state, token);
  ASSERT_TRUE(profile) << profile.error().message;
  EXPECT_EQ(keys_of(*profile), (std::vector<std::string>{"canWrite", "journal", "message", "profile"}));
  EXPECT_EQ((*profile)["profile"]["age"], 10);
  EXPECT_EQ((*profile)["profile"]["needsAge"], false);

  // Ten years old: no practice bookings may be added.
  json journal = {{"theme", "ocean"}, {"goals", {wish("w1")}}, {"budget", {booking("b1")}}};
  EXPECT_EQ(message(household::child_journal_update(state, token, journal)), std::string(hs::kFeatureNotForAge));
  journal.erase("budget");
  auto updated = household::child_journal_update(state, token, journal);
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ((*updated)["journal"]["theme"], "ocean");
  EXPECT_EQ(message(household::child_journal_update(state, token, {{"goals", json::array()}})),
            std::string(hs::kThemeInvalid));
  auto again = household::child_profile_command(state, token);
  EXPECT_EQ((*again)["journal"]["goals"][0]["id"], "w1") << "a refused update keeps the stored journal";
}

TEST_F(ChildAccounts, ClosedFeaturesKeepTheirListsAndDisabledLessonsTheirAnswers) {
  const std::string kim = child_id("kim");
  // Bookings made while the budget was open (written by the parent side for the test).
  const json earlier = {{"theme", "cosmos"}, {"goals", json::array()}, {"budget", {booking("b1"), booking("b2")}},
                        {"lessons", {{{"id", "l1"}, {"choice", 1}}}}};
  ASSERT_TRUE(vault::write_profile_record(vault(), scope_of(kim), household::kJournalKey, earlier.dump()));
  ASSERT_TRUE(vault::write_profile_record(vault(), open_session(), household::kGrowthStoreKey,
                                          R"({"revision":1,"data":{"weeklyTarget":3,"disabledLessons":["l1"],"goals":[]}})"));
  save_ledger(family_ledger());
  const std::string token = enter_child(kim)["sessionToken"];

  json j = earlier;
  j["budget"] = {booking("b1")};
  EXPECT_EQ(message(household::child_journal_update(state, token, j)), std::string(hs::kFeatureNotForAge)) << "some removed";
  j["lessons"] = {{{"id", "l1"}, {"choice", 2}}};
  j["budget"] = earlier["budget"];
  EXPECT_EQ(message(household::child_journal_update(state, token, j)), std::string(hs::kLessonDisabled));
  j["lessons"] = earlier["lessons"];
  EXPECT_EQ(message(household::child_journal_update(state, token, j)), "ok") << "unchanged answers stay";
  j["budget"] = json::array();
  EXPECT_EQ(message(household::child_journal_update(state, token, j)), "ok") << "all removed";
}

TEST_F(ChildAccounts, AChildWhoseMemberLeftMayReadButNotWrite) {
  const std::string kim = child_id("kim");
  json ledger = family_ledger();
  ledger["settings"]["family"]["members"].erase(0);
  save_ledger(ledger);
  const auto snapshot = enter_child(kim);
  EXPECT_EQ(snapshot["child"]["canWrite"], false);
  EXPECT_EQ(snapshot["child"]["message"], std::string(hs::kChildAccessOutdated));
  EXPECT_EQ(message(household::child_journal_update(state, snapshot["sessionToken"].get<std::string>(),
                                                    household::default_journal())),
            std::string(hs::kAskParentForAccess));
}

TEST_F(ChildAccounts, ChildRecordsThatCannotBeReadAsJson) {
  const std::string kim = child_id("kim");
  const vault::Session scope = scope_of(kim);
  ASSERT_TRUE(vault::write_profile_record(vault(), scope, household::kJournalKey, "kapot{"));
  auto journal = household::read_child_journal(vault(), scope);
  ASSERT_TRUE(journal);
  EXPECT_EQ(*journal, household::default_journal());
  ASSERT_TRUE(vault::write_profile_record(vault(), scope, household::kProjectionKey, "kapot{"));
  auto projection = household::read_child_projection(vault(), scope);
  ASSERT_FALSE(projection);
  EXPECT_EQ(projection.error().message, hs::kChildAccountUnreadable);
  ASSERT_TRUE(vault().connection.exec("DELETE FROM profile_records WHERE key='__child_projection_v1'").ok());
  auto missing = household::build_child_profile(vault(), scope);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, hs::kAskParentToUpdate);
}

// ---- Journals in an exported administration.

TEST_F(ChildAccounts, ExportCarriesEachChildsCurrentJournal) {
  const std::string kim = child_id("kim");
  const std::string lot = child_id("lot");
  const json lot_journal = {{"theme", "forest"}, {"goals", {wish("w9")}}};
  ASSERT_TRUE(vault::write_profile_record(vault(), scope_of(lot), household::kJournalKey, lot_journal.dump()));

  const std::string bare = R"({"version":1,  "settings":{"x":1}})";
  auto unchanged = household::add_child_snapshots(vault(), open_session(), bare);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, bare);
  EXPECT_EQ(message(Result<nlohmann::ordered_json>(household::add_child_snapshots(vault(), open_session(), "{").error())),
            std::string(hs::kBackupLedgerInvalid));

  json ledger = family_ledger();
  ledger["settings"]["family"]["childSnapshots"] = json::array(
      {{{"memberId", "lot"}, {"journal", "oud"}}, {{"memberId", "zus"}, {"journal", nullptr}}, {{"memberId", "lot"}}});
  auto exported = household::add_child_snapshots(vault(), open_session(), ledger.dump());
  ASSERT_TRUE(exported) << exported.error().message;
  const json out = json::parse(*exported);
  const json expected = json::array({{{"memberId", "zus"}, {"journal", nullptr}},
                                     {{"memberId", "kim"}, {"journal", household::default_journal()}},
                                     {{"memberId", "lot"}, {"journal", lot_journal}}});
  EXPECT_EQ(out["settings"]["family"]["childSnapshots"], expected);
  EXPECT_EQ(*exported, out.dump()) << "written compactly with sorted keys";

  // A journal that breaks the rules stops the export.
  json broken = {{"theme", "forest"}, {"goals", json(std::vector<json>(31, wish("a")))}};
  ASSERT_TRUE(vault::write_profile_record(vault(), scope_of(kim), household::kJournalKey, broken.dump()));
  auto refused = household::add_child_snapshots(vault(), open_session(), ledger.dump());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, hs::kTooManyWishes);
}

}  // namespace
}  // namespace tessaryn::testing
