/*
 * Checks how bank data in JSON becomes the program's own rows: first the field helpers for dates,
 * amounts, text, IBANs and UUIDs, then whole transactions, batches and balance lists built on such
 * fields. A transaction's status is judged first and decides whether the rest is read at all; a
 * booked one then needs a stable id, a valid date, a positive euro amount and a direction, while
 * failing details only become null or empty. Transaction tests start from booked_credit, change
 * one or a few members, and read the outcome through booked or refusal. Refusals are compared by
 * their full message.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "common/uuid.h"
#include "enable_banking_normalize/normalize.h"
#include "enable_banking_normalize/text_fields.h"
#include "enable_banking_normalize/validators.h"

namespace tessaryn::enable_banking_normalize {
namespace {

using nlohmann::json;

// The exact messages users of the normaliser receive: kE1 for a bad booking or an unknown status,
// kE2 for an unusable bank id, kE3 for a balance list. A wording change has to be made here too.
const std::string kE1 = "Enable Banking leverde een onvolledige of ongeldige boeking.";
const std::string kE2 = "De bank leverde geen blijvend kenmerk voor een geboekte transactie.";
const std::string kE3 = "Enable Banking leverde geen geldig saldo-overzicht.";

// A complete booked credit; tests change one member at a time.
json booked_credit() {
  // Debtor and creditor are both filled in, with different names and IBANs, so a test can see
  // which side was taken. The spaces around the debtor's name show that it is trimmed.
  return json::parse(R"({
    "status": "BOOK", "entry_reference": "ref-001", "booking_date": "2024-03-05",
    "transaction_amount": {"amount": "12.5", "currency": "EUR"}, "credit_debit_indicator": "CRDT",
    "debtor": {"name": "  J. de Vries  "}, "debtor_account": {"iban": "NL91ABNA0417164300"},
    "creditor": {"name": "Tessaryn Huishouden"}, "creditor_account": {"iban": "DE89370400440532013000"},
    "remittance_information": ["Huur maart"], "reference_number": "EREF-77"
  })");
}

// Returns the row of a transaction that should be booked. ASSERT macros cannot be used in a
// function that returns a value, so a refusal is recorded with ADD_FAILURE and an empty row goes
// back to the caller.
BookedRow booked(const json& transaction) {
  auto result = normalize_transaction(transaction);
  if (!result) ADD_FAILURE() << "refused: " << result.error().message << " for " << transaction.dump();
  if (!result || !std::holds_alternative<BookedRow>(*result)) return {};
  return std::get<BookedRow>(*result);
}

// Gives the refusal message, or a marker that equals none of the expected messages, so an accepted
// transaction fails the comparison with readable output.
std::string refusal(const json& transaction) {
  auto result = normalize_transaction(transaction);
  return result ? std::string("(accepted)") : result.error().message;
}

TEST(BankNormalizeDate, AcceptsOnlyExistingDatesInTheFixedForm) {
  struct Case { const char* text; bool valid; };
  // The form is fixed at four, two and two digits with hyphens, so a sign or space in a digit's
  // place is refused even when the length is right. The day is checked against the month and leap
  // year: 1900 is no leap year because it divides by 100 but not by 400, while 2000 is. Year 0000
  // is accepted.
  const Case cases[] = {
      {"2024-02-29", true},  {"2023-02-29", false}, {"1900-02-29", false}, {"2000-02-29", true},
      {"2024-02-30", false}, {"2024-04-31", false}, {"2024-12-31", true},  {"2024-13-01", false},
      {"2024-00-10", false}, {"2024-01-00", false}, {"0999-01-01", true},  {"0000-01-01", true},
      {"999-01-01", false},  {"+999-01-01", false}, {"-999-01-01", false}, {"2024-1-05", false},
      {"2024-01-5", false},  {"2024/01/05", false}, {"2024-01-05 ", false}, {"20240105", false},
      {"", false},           {"2024-0a-05", false}, {"2024-01-05T00:00", false}, {" 024-01-05", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_iso_date(c.text), c.valid) << '"' << c.text << '"';
}

TEST(BankNormalizeAmount, ParsesEuroTextStraightToCents) {
  struct Case { const char* text; std::optional<std::int64_t> cents; };
  // One decimal counts as tenths: "12.5" is 12 * 100 + 50 = 1250 cents, while "1.05" is 105. The
  // range is 10,000,000.00 euro either way, limits included, so "10000000" gives 1'000'000'000 and
  // one cent more gives nothing. Leading zeros are allowed; a plus sign, a comma, spaces, an
  // exponent or a third decimal are not, and neither are digits outside ASCII.
  const Case cases[] = {
      {"0", 0},          {"12.5", 1250},      {"12.50", 1250},       {"1.05", 105},
      {"1.5", 150},      {"007", 700},        {"-12.34", -1234},     {"-0", 0},
      {"-0.00", 0},      {"10000000", 1'000'000'000}, {"10000000.00", 1'000'000'000},
      {"-10000000", -1'000'000'000}, {"99999999", std::nullopt}, {"10000000.01", std::nullopt},
      {"99999999.99", std::nullopt}, {"123456789", std::nullopt}, {"1.", std::nullopt},
      {".5", std::nullopt}, {"", std::nullopt},     {"-", std::nullopt},   {"+5", std::nullopt},
      {"--5", std::nullopt}, {"1.234", std::nullopt}, {"1.2.3", std::nullopt}, {"1 000", std::nullopt},
      {"1e3", std::nullopt}, {"1,50", std::nullopt}, {" 5", std::nullopt},  {"5 ", std::nullopt},
      {"1.-5", std::nullopt}, {"\xd9\xa1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_amount_cents(c.text), c.cents) << '"' << c.text << '"';
}

TEST(BankNormalizeCleanText, TrimsUnicodeWhiteSpaceAndRefusesControls) {
  // max counts UTF-16 units, so é counts as one and an emoji as two, whatever their size in UTF-8
  // bytes.
  struct Case { json value; std::size_t max; std::optional<std::string> out; };
  // Trimming comes before the other checks: a vertical tab at the end is removed, but the same
  // character inside the text refuses it, and "  abcd  " fits a limit of 4. Tab, line feed and
  // carriage return may stay inside. Literals such as "a\x01" "b" are split because a hex escape
  // would otherwise swallow the b as another digit.
  const Case cases[] = {
      {"  Jan  ", 10, "Jan"},
      {"\xc2\xa0\xe3\x80\x80Jan\xe2\x80\xaf\t\r\n\x0b\x0c\xc2\x85", 10, "Jan"},  // NBSP, ideographic, NNBSP, ...
      {"a\tb\nc\rd", 10, "a\tb\nc\rd"},
      {"a\x01" "b", 10, std::nullopt},
      {"a\x7f" "b", 10, std::nullopt},
      {"a\x0b" "b", 10, std::nullopt},
      {"a\xc2\x85" "b", 10, "a\xc2\x85" "b"},  // U+0085 inside passes here
      {"a\xc2\x9f" "b", 10, "a\xc2\x9f" "b"},
      {"   ", 10, std::nullopt},
      {"", 10, std::nullopt},
      {"abcd", 4, "abcd"},
      {"abcde", 4, std::nullopt},
      {"  abcd  ", 4, "abcd"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 4, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},  // four é: four units
      {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 4, "\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},  // two emoji: four units
      {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80" "a", 4, std::nullopt},
      {"bad\xff", 10, std::nullopt},
      {"\xed\xa0\x80", 10, std::nullopt},  // a surrogate written as UTF-8
      {json(5), 10, std::nullopt},
      {json(nullptr), 10, std::nullopt},
      {json::array({"a"}), 10, std::nullopt},
  };
  // Some cases hold invalid UTF-8, on which a plain dump() throws; the replace handler keeps the
  // failure message printable.
  for (const auto& c : cases) EXPECT_EQ(clean_text(c.value, c.max), c.out) << c.value.dump(-1, ' ', true, json::error_handler_t::replace);
}

TEST(BankNormalizeRemittance, JoinsTheCleanLinesWithOneSpace) {
  // Numbers, null, nested arrays and blank strings are skipped one by one, without leaving an
  // extra space or refusing the list.
  EXPECT_EQ(join_remittance(json::parse(R"(["  huur  ", 12, "", "maart", null, ["x"]])")), "huur maart");
  EXPECT_EQ(join_remittance(json::array()), "");
  EXPECT_EQ(join_remittance(json::array({"   ", 3})), "");
  // A line over 4000 units is skipped like any other unusable line, and the rest is still joined.
  EXPECT_EQ(join_remittance(json::array({std::string(4001, 'x'), "kort"})), "kort");
  // A value that is not an array gives no result, which differs from the empty text of an array
  // with nothing usable in it.
  EXPECT_EQ(join_remittance(json("huur")), std::nullopt);
  EXPECT_EQ(join_remittance(json(nullptr)), std::nullopt);
  EXPECT_EQ(join_remittance(json::object()), std::nullopt);
}

TEST(BankNormalizeIban, CompactsUpperCasesAndChecks) {
  struct Case { json value; std::optional<std::string> out; };
  // White space is removed anywhere, Unicode spaces included, and letters are upper-cased before
  // the checks; hyphens are not removed and make the value invalid. Dutch numbers have a shape of
  // their own on top of the check digits: 18 characters, four letters for the bank and ten digits.
  // The rows with right check digits but a wrong length or character prove that the checksum alone
  // is not enough.
  const Case cases[] = {
      {"NL91ABNA0417164300", "NL91ABNA0417164300"},
      {"nl91 abna 0417 1643 00", "NL91ABNA0417164300"},
      {" NL91\tABNA\xc2\xa0" "0417\xe2\x80\xaf" "1643\xe3\x80\x80" "00\n", "NL91ABNA0417164300"},
      {"NL91-ABNA-0417-1643-00", std::nullopt},
      {"NL92ABNA0417164300", std::nullopt},       // check digits wrong
      {"NL58ABNA041716430", std::nullopt},        // 17 characters, check digits right
      {"NL06ABNA04171643001", std::nullopt},      // 19 characters, check digits right
      {"NL77AB1A0417164300", std::nullopt},       // digit in the bank code
      {"NL15ABNA041716430X", std::nullopt},       // letter in the account number
      {"DE89370400440532013000", "DE89370400440532013000"},
      {"gb82 west 1234 5698 7654 32", "GB82WEST12345698765432"},
      {"NO9386011117947", "NO9386011117947"},     // 15, the shortest
      {"LC09111111111111111111111111111111", "LC09111111111111111111111111111111"},  // 34, the longest
      {"LC421111111111111111111111111111111", std::nullopt},  // 35
      {"NO698601111794", std::nullopt},           // 14
      {"1L91ABNA0417164300", std::nullopt},
      {"NLA1ABNA0417164300", std::nullopt},
      {"NL91ABNA04171643\xc3\x9c" "0", std::nullopt},
      {"", std::nullopt},
      {json(91), std::nullopt},
      {json(nullptr), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_iban(c.value), c.out) << c.value.dump();
}

TEST(BankNormalizeUuid, AcceptsOnlyTheCanonicalForm) {
  struct Case { const char* text; bool ok; };
  // Canonical means 36 characters, lower-case hex, and hyphens after 8, 12, 16 and 20 digits. The
  // row with a doubled hyphen has the right length and the right number of hyphens, so only their
  // positions can refuse it.
  const Case cases[] = {
      {"123e4567-e89b-42d3-a456-426614174000", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"123e4567-e89b-12d3-a456-426614174000", true},  // any version
      {"123E4567-E89B-42D3-A456-426614174000", false},
      {"{123e4567-e89b-42d3-a456-426614174000}", false},
      {"urn:uuid:123e4567-e89b-42d3-a456-426614174000", false},
      {"123e4567e89b42d3a456426614174000", false},
      {"123e4567-e89b-42d3-a456-42661417400", false},
      {"123e4567-e89b-42d3-a456-4266141740000", false},
      {"123e4567-e89b42d3--a456-426614174000", false},
      {"123e4567-e89b-42d3-a456-42661417400g", false},
      {" 23e4567-e89b-42d3-a456-426614174000", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(common::is_canonical_uuid(c.text), c.ok) << c.text;
}

TEST(BankNormalizeTransaction, StatusDecidesBookedPendingDroppedOrRefused) {
  // Matching is exact, and an unknown status is refused instead of being dropped quietly, so a new
  // code from the bank becomes visible.
  struct Case { const char* status; int kind; };  // 0 booked, 1 pending, 2 dropped, 3 refused
  const Case cases[] = {
      {"BOOK", 0}, {"PDNG", 1}, {"HOLD", 1}, {"SCHD", 1}, {"CNCL", 2}, {"OTHR", 2}, {"RJCT", 2},
      {"book", 3}, {"pdng", 3}, {"BOOKED", 3}, {"BOK", 3}, {"INFO", 3}, {"", 3}, {" BOOK", 3},
  };
  for (const auto& c : cases) {
    json t = booked_credit();
    t["status"] = c.status;
    auto result = normalize_transaction(t);
    if (c.kind == 3) {
      ASSERT_FALSE(result) << c.status;
      EXPECT_EQ(result.error().message, kE1) << c.status;
    } else {
      ASSERT_TRUE(result) << c.status << ": " << result.error().message;
      // The kinds 0 to 2 are the variant's own indexes for BookedRow, PendingMarker and Dropped.
      // Reordering the alternatives breaks this line and the table above it.
      EXPECT_EQ(static_cast<int>(result->index()), c.kind) << c.status;
    }
  }
  // A missing status, one of the wrong type, and a transaction that is no object at all give the
  // same refusal as an unknown code.
  json no_status = booked_credit();
  no_status.erase("status");
  EXPECT_EQ(refusal(no_status), kE1);
  no_status["status"] = 4;
  EXPECT_EQ(refusal(no_status), kE1);
  EXPECT_EQ(refusal(json("BOOK")), kE1);
  EXPECT_EQ(refusal(json::array()), kE1);
}

TEST(BankNormalizeTransaction, PendingAndDroppedNeedNothingElse) {
  auto pending = normalize_transaction(json{{"status", "PDNG"}});
  ASSERT_TRUE(pending);
  EXPECT_TRUE(std::holds_alternative<PendingMarker>(*pending));
  EXPECT_EQ(to_json(BatchEntry(PendingMarker{})).dump(), R"({"status":"pending"})");
  // The reference with spaces around it would refuse a booked transaction; here it is not looked
  // at, because the status has already settled the outcome.
  auto dropped = normalize_transaction(json{{"status", "RJCT"}, {"entry_reference", " bad "}});
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(std::holds_alternative<Dropped>(*dropped));
}

TEST(BankNormalizeTransaction, CreditKeepsTheAmountTextAndTheDebtor) {
  // The amount stays the bank's own text, "12.5", and is neither padded to two decimals nor turned
  // into cents.
  const BookedRow row = booked(booked_credit());
  EXPECT_EQ(row, (BookedRow{"ref-001", "2024-03-05", "12.5", "Huur maart", "J. de Vries", "NL91ABNA0417164300",
                            "EREF-77"}));
  // The keys are in declared order, not alphabetical, so to_json has to build an order-preserving
  // JSON value; the default json type would sort them.
  EXPECT_EQ(to_json(row).dump(),
            R"({"id":"ref-001","status":"booked","bookingDate":"2024-03-05","currency":"EUR","amount":"12.5",)"
            R"("description":"Huur maart","counterparty":"J. de Vries","contraAccount":"NL91ABNA0417164300",)"
            R"("reference":"EREF-77"})");
}

TEST(BankNormalizeTransaction, DebitPrefixesAMinusAndTakesTheCreditor) {
  // The direction picks the other party: for a debit the money went to the creditor, so name and
  // IBAN come from there, and the minus is put in front of the amount text unchanged.
  json t = booked_credit();
  t["credit_debit_indicator"] = "DBIT";
  t["transaction_amount"]["amount"] = "12.50";
  t["creditor_account"]["iban"] = "nl91 abna 0417 1643 00";
  BookedRow row = booked(t);
  EXPECT_EQ(row.amount, "-12.50");
  EXPECT_EQ(row.counterparty, "Tessaryn Huishouden");
  EXPECT_EQ(row.contra_account, "NL91ABNA0417164300");

  // An IBAN that fails its check costs only the contra account; the booking itself is still
  // accepted.
  t["creditor_account"]["iban"] = "NL91-ABNA-0417-1643-00";
  EXPECT_EQ(booked(t).contra_account, std::nullopt);
  t["creditor_account"]["iban"] = "NL58ABNA041716430";
  EXPECT_EQ(booked(t).contra_account, std::nullopt);
}

TEST(BankNormalizeTransaction, OptionalDetailsThatFailBecomeNull) {
  // Wrong types in the optional members must not refuse the booking. The description is the
  // exception to null: without usable remittance lines it is an empty string.
  json t = booked_credit();
  t["debtor"] = "J. de Vries";                 // not an object
  t["debtor_account"] = "NL91ABNA0417164300";  // not an object
  t["reference_number"] = 77;
  t.erase("remittance_information");
  BookedRow row = booked(t);
  EXPECT_EQ(row.counterparty, std::nullopt);
  EXPECT_EQ(row.contra_account, std::nullopt);
  EXPECT_EQ(row.reference, std::nullopt);
  EXPECT_EQ(row.description, "");
  EXPECT_EQ(to_json(row).dump(),
            R"({"id":"ref-001","status":"booked","bookingDate":"2024-03-05","currency":"EUR","amount":"12.5",)"
            R"("description":"","counterparty":null,"contraAccount":null,"reference":null})");

  // One unit over each limit, 300 for the name and 500 for the reference, gives null; the text is
  // not cut to fit.
  t["debtor"] = json{{"name", std::string(301, 'n')}};
  t["debtor_account"] = json::object();
  t["reference_number"] = std::string(501, 'r');
  t["remittance_information"] = "not a list";
  row = booked(t);
  EXPECT_EQ(row.counterparty, std::nullopt);
  EXPECT_EQ(row.contra_account, std::nullopt);
  EXPECT_EQ(row.reference, std::nullopt);
  EXPECT_EQ(row.description, "");

  t["debtor"] = json{{"name", std::string(300, 'n')}};
  // The raw text is 504 units long and still passes, because the limit is applied after trimming.
  t["reference_number"] = "  " + std::string(500, 'r') + "  ";
  t["remittance_information"] = json::parse(R"(["  eerste  ", 42, "", "tweede"])");
  row = booked(t);
  EXPECT_EQ(row.counterparty, std::string(300, 'n'));
  EXPECT_EQ(row.reference, std::string(500, 'r'));
  EXPECT_EQ(row.description, "eerste tweede");
}

// The id is held to stricter rules than other text, and is never repaired: surrounding white space
// refuses it where clean_text would trim.
TEST(BankNormalizeTransaction, TheBankIdMustBeStableAndClean) {
  struct Case { json id; bool ok; };
  // The limit is 240 UTF-16 units: 119 + 2 for the emoji + 119 is exactly 240, and one letter more
  // is refused. Inner spaces are fine, but every control character in the table is refused,
  // including tab, line feed and U+0085, which clean_text lets through inside a text.
  const Case cases[] = {
      {"A", true},
      {std::string(240, 'x'), true},
      {std::string(120, 'x') + std::string(60, '\0') , false},
      {std::string(241, 'x'), false},
      {std::string(119, 'x') + "\xf0\x9f\x98\x80" + std::string(119, 'x'), true},   // 240 units
      {std::string(120, 'x') + "\xf0\x9f\x98\x80" + std::string(119, 'x'), false},  // 241 units
      {" ref", false}, {"ref ", false}, {"ref\xc2\xa0", false}, {"", false}, {"   ", false},
      {"re f", true},  {"re\tf", false}, {"re\nf", false}, {"re\x7f" "f", false}, {"re\xc2\x85" "f", false},
      {"re\xc2\x9f" "f", false}, {"re\xc2\xa0" "f", true}, {"r\xc3\xa9" "f", true},
      {json(123), false}, {json(nullptr), false},
  };
  for (const auto& c : cases) {
    json t = booked_credit();
    t["entry_reference"] = c.id;
    const std::string shown = c.id.dump(-1, ' ', true, json::error_handler_t::replace);
    if (c.ok) {
      // The id comes back exactly as the bank sent it.
      EXPECT_EQ(booked(t).id, c.id.get<std::string>()) << shown;
    } else {
      EXPECT_EQ(refusal(t), kE2) << shown;
    }
  }
  json missing = booked_credit();
  missing.erase("entry_reference");
  EXPECT_EQ(refusal(missing), kE2);
}

TEST(BankNormalizeTransaction, TheBankIdIsCheckedBeforeTheRest) {
  // Three faults at once. The date and the missing amount would give kE1, so getting kE2 shows
  // that the id is judged first.
  json t = booked_credit();
  t["entry_reference"] = " ref";
  t["booking_date"] = "nope";
  t.erase("transaction_amount");
  EXPECT_EQ(refusal(t), kE2);
}

// Each case spoils one required member of a complete booking, so that member alone explains the
// refusal. Zero and negative amounts are refused although parse_amount_cents accepts them, since
// the sign has to come from the credit or debit indicator.
TEST(BankNormalizeTransaction, RefusesIncompleteBookings) {
  struct Case { const char* name; const char* pointer; json value; };
  const Case cases[] = {
      {"zero amount", "/transaction_amount/amount", "0.00"},
      {"negative amount", "/transaction_amount/amount", "-5.00"},
      {"amount as number", "/transaction_amount/amount", 5},
      {"amount too large", "/transaction_amount/amount", "10000000.01"},
      {"amount with point only", "/transaction_amount/amount", "1."},
      {"other currency", "/transaction_amount/currency", "USD"},
      {"lower-case currency", "/transaction_amount/currency", "eur"},
      {"no currency", "/transaction_amount/currency", nullptr},
      {"amount not an object", "/transaction_amount", "12.50"},
      {"bad date", "/booking_date", "2024-02-30"},
      {"short date", "/booking_date", "2024-3-05"},
      {"date as number", "/booking_date", 20240305},
      {"no date", "/booking_date", nullptr},
      {"lower-case indicator", "/credit_debit_indicator", "crdt"},
      {"unknown indicator", "/credit_debit_indicator", "CRED"},
      {"no indicator", "/credit_debit_indicator", nullptr},
  };
  for (const auto& c : cases) {
    json t = booked_credit();
    // The JSON pointer reaches nested members, such as the amount inside transaction_amount. The
    // "no ..." cases set the member to null and do not remove the key.
    t[json::json_pointer(c.pointer)] = c.value;
    EXPECT_EQ(refusal(t), kE1) << c.name;
  }
}

TEST(BankNormalizeTransaction, ADescriptionOverFourThousandUnitsIsRefused) {
  json t = booked_credit();
  // The joining space counts: 2000 + 1 + 1999 is exactly 4000 and passes, while 2000 + 1 + 2000 is
  // 4001. Too long a joined text refuses the booking and is not shortened, unlike a single line
  // that is too long, which is merely skipped.
  t["remittance_information"] = json::array({std::string(2000, 'a'), std::string(1999, 'b')});
  EXPECT_EQ(booked(t).description.size(), 4000u);
  t["remittance_information"] = json::array({std::string(2000, 'a'), std::string(2000, 'b')});
  EXPECT_EQ(refusal(t), kE1);
  // Each line alone may be 4000 units; only the joined text is limited.
  t["remittance_information"] = json::array({std::string(4000, 'a'), "b"});
  EXPECT_EQ(refusal(t), kE1);
}

TEST(BankNormalizeBatch, SerialisesInDeclaredOrder) {
  BankBatch batch;
  batch.account = "NL91ABNA0417164300";
  batch.transactions.push_back(booked(booked_credit()));
  batch.transactions.push_back(PendingMarker{});
  const auto out = to_json(batch);
  // The first 82 characters run up to and including "id":, which fixes the order of the outer keys
  // and shows that the rows are written in place.
  EXPECT_EQ(out.dump().substr(0, 82),
            R"({"provider":"enable-banking","account":"NL91ABNA0417164300","transactions":[{"id":)");
  ASSERT_EQ(out["transactions"].size(), 2u);
  EXPECT_EQ(out["transactions"][1].dump(), R"({"status":"pending"})");
  // Transactions carry the amount as text, whereas balance rows carry whole cents.
  EXPECT_TRUE(out["transactions"][0]["amount"].is_string());
}

TEST(BankNormalizeBalances, KeepsEuroBalancesInOrder) {
  // Entries that are not euro balances are passed over before their other members are judged, so
  // the bad type and amount next to USD do no harm. Of the six entries three remain, in their
  // original order. A reference date that is invalid or not text becomes null without costing the
  // balance, and " CLAV " is trimmed.
  auto rows = normalize_balances(json::parse(R"([
    {"balance_type": "ITAV", "balance_amount": {"amount": "-12.34", "currency": "EUR"}, "reference_date": "2024-03-05"},
    {"balance_type": "FIVE!", "balance_amount": {"amount": "x", "currency": "USD"}},
    {"balance_amount": {"currency": "GBP"}},
    "not an object",
    {"balance_type": " CLAV ", "balance_amount": {"amount": "10000000", "currency": "EUR"}, "reference_date": "2024-13-01"},
    {"balance_type": "OPBD", "balance_amount": {"amount": "0.5", "currency": "EUR"}, "reference_date": 20240305}
  ])"));
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0], (BalanceRow{"ITAV", -1234, "2024-03-05"}));
  EXPECT_EQ((*rows)[1], (BalanceRow{"CLAV", 1'000'000'000, std::nullopt}));
  EXPECT_EQ((*rows)[2], (BalanceRow{"OPBD", 50, std::nullopt}));
  EXPECT_EQ(to_json((*rows)[0]).dump(), R"({"type":"ITAV","currency":"EUR","amountCents":-1234,"referenceDate":"2024-03-05"})");
  EXPECT_EQ(to_json((*rows)[1]).dump(), R"({"type":"CLAV","currency":"EUR","amountCents":1000000000,"referenceDate":null})");

  // An empty list is a valid overview with no rows, not a refusal.
  auto empty = normalize_balances(json::array());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(BankNormalizeBalances, TheFirstBadEuroBalanceRefusesTheList) {
  struct Case { const char* name; json balance; };
  // Each entry is in euro, so it may not be skipped: a type must be one to four units of text
  // after trimming, and the amount must be text within the same range as parse_amount_cents.
  const Case cases[] = {
      {"five-letter type", json::parse(R"({"balance_type": "ITAVX", "balance_amount": {"amount": "1.00", "currency": "EUR"}})")},
      {"no type", json::parse(R"({"balance_amount": {"amount": "1.00", "currency": "EUR"}})")},
      {"blank type", json::parse(R"({"balance_type": "  ", "balance_amount": {"amount": "1.00", "currency": "EUR"}})")},
      {"type as number", json::parse(R"({"balance_type": 4, "balance_amount": {"amount": "1.00", "currency": "EUR"}})")},
      {"amount as number", json::parse(R"({"balance_type": "ITAV", "balance_amount": {"amount": 1.0, "currency": "EUR"}})")},
      {"no amount", json::parse(R"({"balance_type": "ITAV", "balance_amount": {"currency": "EUR"}})")},
      {"amount too large", json::parse(R"({"balance_type": "ITAV", "balance_amount": {"amount": "-10000000.01", "currency": "EUR"}})")},
  };
  for (const auto& c : cases) {
    json list = json::array();
    // A good balance goes in front, so the test shows that rows already read are not returned when
    // a later one fails.
    list.push_back(json::parse(R"({"balance_type": "CLBD", "balance_amount": {"amount": "1.00", "currency": "EUR"}})"));
    list.push_back(c.balance);
    auto rows = normalize_balances(list);
    ASSERT_FALSE(rows) << c.name;
    EXPECT_EQ(rows.error().message, kE3) << c.name;
  }
  auto not_a_list = normalize_balances(json::object());
  ASSERT_FALSE(not_a_list);
  EXPECT_EQ(not_a_list.error().message, kE3);
}

}  // namespace
}  // namespace tessaryn::enable_banking_normalize
