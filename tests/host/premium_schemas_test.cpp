/*
 * Feeds JSON to validate_module_data and to the smaller checks for limits, identifiers, texts and
 * document ids, and compares each verdict with the expected one. The cases are built from complete
 * sample objects or written out with one thing wrong, so that a refusal can be traced to that one
 * thing. JSON text is parsed first and then judged, which keeps the difference between 2 and 2.0
 * that some cases depend on. The tests share constants and string helpers but no changing state,
 * so their order does not matter.
 */
#include "premium/module_schemas.h"

#include <gtest/gtest.h>

#include <string>

#include "premium/module_ids.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;

// One row of the module table. The name appears in failure messages, and data stays text because
// the way a number is written decides some verdicts.
struct Case {
  const char* name;
  const char* module;
  std::string data;  // JSON text
  bool valid;
};

// Each of these samples has to stay valid for its module. kEntry matters most: the general limits
// test wraps it around every value, and if the entry itself became invalid, the refusals there
// would pass for the wrong reason.
const char* kReport = R"({"id":"r1","name":"Maart","filter":{"from":"2024-03-01","to":"2024-03-31"}})";
const char* kGoal = R"({"id":"g1","memberId":"m1","name":"Sparen voor een fiets","targetDate":"2025-06-01","completed":false})";
const char* kEntry = R"({"id":"e1","name":"Vakantiegeld","kind":"income","amount":150000,"reserved":0,"date":"2025-05-25"})";
const char* kWatch = R"({"id":"w1","sourceId":"rec-1","renewalDate":"2025-09-01","noticeDays":30,"notes":""})";
const char* kMeta = R"({"kind":"Contract","link":"","notes":"","reminder":""})";

// Adds members to an object by cutting off its last brace: {"id":"e1"} with "x":1 becomes
// {"id":"e1","x":1}. The object must end in a brace and hold at least one member, since an empty
// one would give {,"x":1}, which does not parse.
std::string with(const char* object, const std::string& extra) {
  std::string s(object);
  s.pop_back();
  return s + "," + extra + "}";
}

// Wraps the number 1 in the given count of arrays: nested(2) is [[1]] and nested(0) is plain 1.
std::string nested(int levels) {
  std::string s = "1";
  for (int i = 0; i < levels; ++i) s = "[" + s + "]";
  return s;
}

TEST(PremiumSchemas, ModuleRulesAcceptAndRefuseMemberByMember) {
  // The percent sign marks the place of the end date and occurs once in the text. The start is
  // fixed at 2 March, so an end on 2 March tests equal dates and 1 March tests an end one day too
  // early.
  const std::string report_to = R"({"id":"r1","name":"M","filter":{"from":"2024-03-02","to":"%"}})";
  auto report_until = [&](const char* to) {
    // Works on a copy, so the template still has its mark for the next call.
    std::string s = report_to;
    s.replace(s.find('%'), 1, to);
    return std::string(R"({"reports":[)") + s + "]}";
  };
  // Accepted and refused rows often stand in pairs on both sides of a limit, such as weekly target
  // 7 and 8. Moving a limit in the rules means changing both rows of its pair.
  const Case cases[] = {
      {"an array is no data", "jaarplanner", "[]", false},
      {"coach: nothing", "begeleider", "{}", true},
      {"coach: any member", "begeleider", R"({"a":null})", false},
      {"planner: empty list", "jaarplanner", R"({"entries":[]})", true},
      {"planner: extra top-level key", "jaarplanner", R"({"entries":[],"x":1})", false},
      {"planner: entry with linked type", "jaarplanner",
       std::string(R"({"entries":[)") + with(kEntry, R"("linkedId":"yp-e1","linkedType":"oneoff","priority":"high")") + "]}", true},
      {"planner: zero amount", "jaarplanner",
       R"({"entries":[{"id":"e","name":"X","kind":"expense","amount":0,"reserved":0,"date":"2025-01-01"}]})", false},
      {"planner: blank name", "jaarplanner",
       R"({"entries":[{"id":"e","name":" \u00a0 ","kind":"expense","amount":5,"reserved":0,"date":"2025-01-01"}]})", false},
      {"planner: id of 71", "jaarplanner",
       R"({"entries":[{"id":")" + std::string(71, 'a') + R"(","name":"X","kind":"expense","amount":5,"reserved":0,"date":"2025-01-01"}]})", false},
      {"planner: unknown priority", "jaarplanner", std::string(R"({"entries":[)") + with(kEntry, R"("priority":"later")") + "]}", false},
      {"planner: 30 February", "jaarplanner",
       R"({"entries":[{"id":"e","name":"X","kind":"expense","amount":5,"reserved":0,"date":"2025-02-30"}]})", false},
      {"junior: target 7", "junior-groei", R"({"weeklyTarget":7})", true},
      {"junior: target 8", "junior-groei", R"({"weeklyTarget":8})", false},
      {"junior: target 0", "junior-groei", R"({"weeklyTarget":0})", false},
      {"junior: target 2.0", "junior-groei", R"({"weeklyTarget":2.0})", false},
      {"junior: lesson ids may repeat", "junior-groei", R"({"disabledLessons":["t-abo","t-abo","y-18"]})", true},
      {"junior: unknown lesson", "junior-groei", R"({"disabledLessons":["t-crypto"]})", false},
      {"junior: goal", "junior-groei", std::string(R"({"goals":[)") + kGoal + "]}", true},
      {"junior: completed as text", "junior-groei",
       R"({"goals":[{"id":"g1","memberId":"m1","name":"N","targetDate":"2025-06-01","completed":"true"}]})", false},
      {"junior: notes of 4001 bytes", "junior-groei", R"({"notes":")" + std::string(4001, 'n') + R"("})", false},
      {"watches: complete", "abonnementenbewaker", std::string(R"({"watches":[)") + kWatch + "]}", true},
      {"watches: without notes", "abonnementenbewaker",
       R"({"watches":[{"id":"w1","sourceId":"rec-1","renewalDate":"2025-09-01","noticeDays":30}]})", false},
      {"watches: 731 notice days", "abonnementenbewaker",
       R"({"watches":[{"id":"w1","sourceId":"rec-1","renewalDate":"2025-09-01","noticeDays":731,"notes":""}]})", false},
      {"insights: report", "inzicht-plus", std::string(R"({"reports":[)") + kReport + "]}", true},
      {"insights: equal dates", "inzicht-plus", report_until("2024-03-02"), true},
      {"insights: to before from", "inzicht-plus", report_until("2024-03-01"), false},
      {"insights: unknown filter key", "inzicht-plus",
       R"({"reports":[{"id":"r","name":"N","filter":{"from":"2024-01-01","to":"2024-01-02","limit":3}}]})", false},
      {"insights: transfers as text", "inzicht-plus",
       R"({"reports":[{"id":"r","name":"N","filter":{"from":"2024-01-01","to":"2024-01-02","includeTransfers":"true"}}]})", false},
      {"insights: other report keys", "inzicht-plus",
       R"({"reports":[{"id":"r","name":"N","created":"x","filter":{"from":"2024-01-01","to":"2024-01-02","search":""}}]})", true},
      {"vault: upper-case hyphenated id", "documentenkluis",
       std::string(R"({"metadata":{"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D":)") + kMeta + "}}", true},
      {"vault: braced id", "documentenkluis",
       std::string(R"({"metadata":{"{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}":)") + kMeta + "}}", true},
      {"vault: urn id", "documentenkluis",
       std::string(R"({"metadata":{"urn:uuid:a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d":)") + kMeta + "}}", true},
      {"vault: simple id", "documentenkluis",
       std::string(R"({"metadata":{"a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5d":)") + kMeta + "}}", true},
      {"vault: key not a UUID", "documentenkluis", std::string(R"({"metadata":{"factuur-1":)") + kMeta + "}}", false},
      {"vault: reminder date", "documentenkluis",
       R"({"metadata":{"a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5d":{"kind":"Garantie","link":"invoice:x","notes":"n","reminder":"2025-01-31"}}})", true},
      {"vault: missing link", "documentenkluis",
       R"({"metadata":{"a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5d":{"kind":"Overig","notes":"","reminder":""}}})", false},
      {"vault: unknown kind", "documentenkluis",
       R"({"metadata":{"a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5d":{"kind":"Brief","link":"","notes":"","reminder":""}}})", false},
      {"unknown module", "kluis", "{}", false},
  };
  for (const auto& c : cases) {
    // With exceptions turned off, malformed text gives a discarded value. The assertion below
    // stops the test on it, because otherwise a typing error in a row that expects a refusal could
    // pass as a correct refusal.
    json value = json::parse(c.data, nullptr, false);
    ASSERT_FALSE(value.is_discarded()) << c.name;
    // The cut to 200 bytes keeps the row with 4001 bytes of notes from flooding the output.
    EXPECT_EQ(validate_module_data(c.module, value), c.valid) << c.name << ": " << c.data.substr(0, 200);
  }
  // Runs over the list of ids itself, so an id added there is tested for the empty object without
  // a new row. This matters because a module that was never saved reads as {}.
  for (auto id : kModuleIds) EXPECT_TRUE(validate_module_data(id, json::object())) << id << " accepts {}";
}

TEST(PremiumSchemas, GeneralLimitsHoldAnywhereInTheData) {
  // The planner's entries allow further keys, so the general limits are all that judges "x".
  auto entry_with = [](const std::string& x) {
    // The argument is raw JSON text, so a string value has to bring its own quotes.
    return json::parse(std::string(R"({"entries":[)") + with(kEntry, R"("x":)" + x) + "]}", nullptr, false);
  };
  // Both ends of the number range are inclusive. 1e3 is a whole number but is refused, since the
  // parser turns anything with an exponent into a floating-point value. With nested(10) the
  // innermost value lands on level 13, one too deep.
  const std::pair<std::string, bool> cases[] = {
      {"1000000000000", true},
      {"-1000000000000", true},
      {"1000000000001", false},
      {"-1000000000001", false},
      {"1.5", false},
      {"1e3", false},
      {"null", true},
      {"\"" + std::string(200'000, 's') + "\"", true},
      {"\"" + std::string(200'001, 's') + "\"", false},
      {R"("a\u0000b")", false},
      {R"({"constructor":1})", false},
      {R"({"__proto__":1})", false},
      {R"({"prototype":{}})", false},
      {"{\"" + std::string(100, 'k') + "\":1}", true},
      {"{\"" + std::string(101, 'k') + "\":1}", false},
      // entries[0].x sits at level 3; nine arrays put the innermost value at level 12.
      {nested(9), true},
      {nested(10), false},
  };
  for (const auto& [x, valid] : cases) {
    json value = entry_with(x);
    ASSERT_FALSE(value.is_discarded()) << x.substr(0, 60);
    EXPECT_EQ(validate_module_data("jaarplanner", value), valid) << x.substr(0, 60);
  }

  // The elements are small numbers that pass by themselves, so the step from 2,000 to 2,001
  // elements is all that changes the verdict.
  json big = json::array();
  for (int i = 0; i < 2000; ++i) big.push_back(i);
  EXPECT_TRUE(check_json_limits(big, 1));
  big.push_back(0);
  EXPECT_FALSE(check_json_limits(big, 1)) << "2,001 elements";
  json wide = json::object();
  // The keys run from k0 to k249. The one added afterwards must be new, because assigning to an
  // existing key would leave the count at 250.
  for (int i = 0; i < 250; ++i) wide["k" + std::to_string(i)] = i;
  EXPECT_TRUE(check_json_limits(wide, 0));
  wide["k250"] = 0;
  EXPECT_FALSE(check_json_limits(wide, 0)) << "251 members";
}

TEST(PremiumSchemas, IdentifiersAndTexts) {
  // The text is exactly five bytes long, so this call and the next show that the maximum is
  // inclusive.
  EXPECT_TRUE(check_identifier("a-Z_9", 5));
  EXPECT_FALSE(check_identifier("a-Z_9", 4));
  EXPECT_FALSE(check_identifier("", 5));
  EXPECT_FALSE(check_identifier("a.b", 5));
  // A value that is not a string is answered with false, so a caller need not check the type
  // first.
  EXPECT_FALSE(check_identifier(7, 5));
  // Bytes, not characters: "é" is two.
  EXPECT_TRUE(check_text_field("é", 2, true));
  EXPECT_FALSE(check_text_field("éé", 3, true));
  // The last argument decides about empty text: with false it is accepted, with true it is
  // refused.
  EXPECT_TRUE(check_text_field("", 3, false));
  EXPECT_FALSE(check_text_field("", 3, true));
  // An em space is three bytes in UTF-8 and the newline is one. Four bytes are well under ten, so
  // the refusal comes from the text being blank and not from its length.
  EXPECT_FALSE(check_text_field("\u2003\n", 10, true)) << "an em space is white space";
  EXPECT_TRUE(check_text_field("\u2003x", 10, true));
  // The prefix must be in lower case, although the table above accepts upper-case hexadecimal
  // digits.
  EXPECT_FALSE(is_document_id("URN:UUID:a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"));
  EXPECT_FALSE(is_document_id("{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"));
  // Length and hyphens are right here; the final g is the one character that is no hexadecimal
  // digit.
  EXPECT_FALSE(is_document_id("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5g"));
}

}  // namespace
}  // namespace tessaryn::premium
