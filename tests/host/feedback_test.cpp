// The feedback commands on a real unlocked parent session: the scripted multi-file dialog, files in a
// temporary folder, and a loopback HTTPS feedback service whose CA is made for this run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "../fakes/https_server.h"
#include "account_test_support.h"
#include "common/base64.h"
#include "common/host_sentences.h"
#include "common/uuid.h"
#include "feedback/attachment_rules.h"
#include "feedback/attachments.h"
#include "feedback/feedback_sentences.h"
#include "feedback/feedback_submit.h"
#include "vault/sentences.h"
#include "vault/session_guards.h"

namespace tessaryn::feedback {
namespace {

namespace s = sentences;
using Json = nlohmann::ordered_json;
using testing::message;
using Bytes = std::vector<std::uint8_t>;

// A literal converts to string_view only up to its first NUL, so content with NUL bytes has to
// come in as a std::string with an explicit length, as kWebp does.
Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const Bytes& b) { return {b.begin(), b.end()}; }
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A file that starts with `head` and is `size` bytes long.
Bytes sized(const Bytes& head, std::size_t size, std::uint8_t fill = 0) {
  // The resize also shortens: kPng has 12 bytes, so sized(kPng, 10) drops the last two and still
  // holds the eight-byte signature.
  Bytes b = head;
  b.resize(size, fill);
  return b;
}
const Bytes kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0};
// The length is passed because the size field holds NUL bytes: 4 for RIFF, 4 for the size, 4 for
// WEBP and 4 for the chunk name make 16.
const Bytes kWebp = bytes_of(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16));
const Bytes kPdf = bytes_of("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");
// An EBML header whose document type is "webm".
const Bytes kWebm = {0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01, 0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6D};

// Writes `box` big-endian as the declared box size, without tying it to the real length, so a test
// can declare a box that is too small, too large or longer than its file.
Bytes mp4_box(std::uint32_t box, const std::string& brands, std::size_t file_size) {
  Bytes b = {static_cast<std::uint8_t>(box >> 24), static_cast<std::uint8_t>(box >> 16),
             static_cast<std::uint8_t>(box >> 8), static_cast<std::uint8_t>(box)};
  for (char c : std::string("ftyp") + brands) b.push_back(static_cast<std::uint8_t>(c));
  // Together the two resizes give exactly file_size bytes, padded with zeros or cut. With 11 brand
  // bytes and a file size of 18, the 8 + 11 = 19 bytes lose the last one, which leaves the brand
  // group at offset 16 with two of its four bytes.
  b.resize(std::max(file_size, b.size()), 0);
  b.resize(file_size);
  return b;
}

// An expected nullopt means that the content is no accepted type. Most limits are tested from both
// sides, so moving one in the sniffer should turn a case here red.
TEST(FeedbackContentType, IsToldByTheLeadingBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string_view> expected;
  };
  // The file is 4112 bytes long and gets its document type at offset 4100, wholly outside the
  // first 4096 bytes.
  Bytes webm_far = sized({0x1A, 0x45, 0xDF, 0xA3}, 4096 + 16);
  // The same seven bytes that end kWebm, kept apart so they can be placed at a chosen offset.
  const Bytes doc_type = {0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6D};
  Bytes webm_at_edge = sized({0x1A, 0x45, 0xDF, 0xA3}, 5000);
  // Bytes 4089 to 4095: the last one is still within the first 4096, so the type is found.
  std::copy(doc_type.begin(), doc_type.end(), webm_at_edge.begin() + 4096 - 7);
  Bytes webm_across_edge = sized({0x1A, 0x45, 0xDF, 0xA3}, 5000);
  // One position further, bytes 4090 to 4096: the last byte falls just outside, and six of seven
  // are not enough.
  std::copy(doc_type.begin(), doc_type.end(), webm_across_edge.begin() + 4096 - 6);
  std::copy(doc_type.begin(), doc_type.end(), webm_far.begin() + 4100);
  // In the MP4 rows a brand group counts when it starts inside the box and lies whole in the file.
  // With a box of 18 the group at offset 16 runs to 20: in a file of 32 bytes it is accepted, in
  // one of 18 it is not.
  const std::vector<Case> cases = {
      {"png", sized(kPng, 64), "image/png"},
      {"png signature alone", Bytes(kPng.begin(), kPng.begin() + 8), "image/png"},
      {"png cut short", Bytes(kPng.begin(), kPng.begin() + 7), std::nullopt},
      {"jpeg of three bytes", {0xFF, 0xD8, 0xFF}, "image/jpeg"},
      {"webp", kWebp, "image/webp"},
      {"riff that is no webp", bytes_of(std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), std::nullopt},
      {"mp4 isom", mp4_box(24, "isom\0\0\0\0mp41", 64), "video/mp4"},
      {"mp4 brand in the compatible list", mp4_box(28, std::string("qt  \0\0\0\0abcdM4V ", 16), 64), "video/mp4"},
      {"mp4 last group past the box end", mp4_box(18, std::string("xxxx\0\0\0\0dash", 12), 32), "video/mp4"},
      {"mp4 group past the file end", mp4_box(18, std::string("xxxx\0\0\0\0das", 11), 18), std::nullopt},
      {"mp4 box below 16", mp4_box(15, "isom0000", 64), std::nullopt},
      {"mp4 box above 1024", mp4_box(1025, "isom0000", 2048), std::nullopt},
      {"mp4 box larger than the file", mp4_box(40, "isom0000", 32), std::nullopt},
      {"mp4 unknown brands", mp4_box(24, "qt  0000qt  ", 64), std::nullopt},
      {"webm", kWebm, "video/webm"},
      {"webm doc type ends at 4096", webm_at_edge, "video/webm"},
      {"webm doc type crosses 4096", webm_across_edge, std::nullopt},
      {"webm doc type beyond 4096", webm_far, std::nullopt},
      {"matroska", {0x1A, 0x45, 0xDF, 0xA3, 0x42, 0x82, 0x88, 'm', 'a', 't', 'r', 'o', 's', 'k', 'a'}, std::nullopt},
      {"pdf", kPdf, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_media_type(c.bytes), c.expected) << c.name;
}

// The rows fix an order: unwanted characters are dropped first, and the limit of 120 counts what
// is left, so ten colons before 130 letters still give 120 letters. A name with nothing visible
// left becomes "Bijlage".
TEST(FeedbackAttachmentName, KeepsWhatThePageMayShow) {
  const std::string two_hundred = std::string(200, 'a');
  struct Case {
    const char* name;
    std::string raw;
    std::string expected;
  };
  // Lengths are in characters, not bytes: 120 accented letters take 240 bytes. Invalid UTF-8 is
  // replaced rather than refused: the two stray bytes FF and C3 give two replacement characters,
  // the cut sequence E2 82 gives one.
  const std::vector<Case> cases = {
      {"plain", "schermafdruk 1.png", "schermafdruk 1.png"},
      {"controls and colons only", std::string("\x01:\x7F::\x1F", 6), "Bijlage"},
      {"C1 controls", "\xC2\x85\xC2\x9F", "Bijlage"},
      {"white space only", " \xE2\x80\x83 ", "Bijlage"},
      {"empty", "", "Bijlage"},
      {"200 characters", two_hundred, std::string(120, 'a')},
      {"skipped characters do not count", std::string(10, ':') + std::string(130, 'b'), std::string(120, 'b')},
      {"accents count as characters", repeat("\xC3\xA9", 130), repeat("\xC3\xA9", 120)},
      {"not trimmed", "  a\tb\\c/d:e.png ", "  abcde.png "},
      {"invalid text", "a\xFF\xC3.png", "a\xEF\xBF\xBD\xEF\xBF\xBD.png"},
      {"cut sequence", "a\xE2\x82", "a\xEF\xBF\xBD"},
      {"emoji", "\xF0\x9F\x98\x80.webm", "\xF0\x9F\x98\x80.webm"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_attachment_name(c.raw), c.expected) << c.name;
}

// Whatever follows the last slash of the path is replaced, and query and fragment go. A base path
// /api/tessaryn/ therefore keeps its last folder, while /api/tessaryn loses it and gives
// /api/feedback. Bases without https, without a host or with a space give nullopt.
TEST(FeedbackAddress, JoinsFeedbackLikeARelativeLink) {
  struct Case {
    std::string base;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"https://api.quorvantis.nl/api/tessaryn/", "https://api.quorvantis.nl/api/tessaryn/feedback"},
      {"https://api.quorvantis.nl/api/tessaryn", "https://api.quorvantis.nl/api/feedback"},
      {"https://api.quorvantis.nl", "https://api.quorvantis.nl/feedback"},
      {"https://127.0.0.1:8443/x/?q=1#f", "https://127.0.0.1:8443/x/feedback"},
      {"HTTPS://host/a/", "HTTPS://host/a/feedback"},
      {"http://host/a/", std::nullopt},
      {"https:///a/", std::nullopt},
      {"https://host name/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(feedback_address(c.base), c.expected) << c.base;
}

// Stands in for the system's file picker. It keeps its answer between calls, so a test that calls
// the command directly has to set `answer` first.
class MultiFileDialog final : public AttachmentDialog {
 public:
  std::optional<std::vector<std::filesystem::path>> pick_attachments() override {
    ++opened;
    // Runs after the dialog counts as opened and before it returns, so a test can change the
    // session in the middle of a pick.
    if (while_open) while_open();
    return answer;
  }
  // An empty optional is a cancelled dialog, which is not the same as an empty list of files.
  std::optional<std::vector<std::filesystem::path>> answer;
  std::function<void()> while_open;
  // Zero after a refused pick shows that the refusal came before the user saw a dialog.
  int opened = 0;
};

// Each test starts with a fresh account and its open session. The commands take `token`, which is
// no longer valid once the session is locked; a test that unlocks again has to store the new one.
struct Feedback : testing::AccountFixture {
  MultiFileDialog files;
  std::string token;
  std::string account;

  void SetUp() override {
    auto created = create("Anna");
    // A failed assertion here makes GoogleTest skip the test body, so tests can rely on a filled
    // token and account.
    ASSERT_TRUE(created) << created.error().message;
    token = (*created)["sessionToken"].get<std::string>();
    account = (*created)["activeAccount"]["id"].get<std::string>();
  }

  std::filesystem::path write(const std::string& name, const Bytes& content) {
    const auto path = fx.dir.path() / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is handed out. Binary mode keeps them unaltered, and a second write to the
    // same name replaces the content.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
    return path;
  }
  Result<Json> pick(std::vector<std::filesystem::path> chosen) {
    files.answer = std::move(chosen);
    // Goes through the real command, so a test sees the same checks and answers as the page does.
    return feedback_pick_attachments(lifecycle, state, files, fx.random, token);
  }
  // Returns a copy, file contents included, so later commands do not change it. It reaches through
  // `session` and therefore needs an open one.
  std::vector<vault::FeedbackAttachment> held() { return vault().session->feedback_attachments; }
  std::vector<std::string> held_ids() {
    std::vector<std::string> ids;
    for (const auto& a : held()) ids.push_back(a.id);
    return ids;
  }
  // Three small attachments in the session; their ids.
  std::vector<std::string> pick_three() {
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
    // function that returns a value. The ids come back in the order of the pick: PNG, JPEG, WebM.
    auto r = pick({write("a.png", sized(kPng, 100)), write("b.jpg", sized(kJpeg, 200)), write("c.webm", kWebm)});
    EXPECT_TRUE(r) << message(r);
    return held_ids();
  }
};

TEST_F(Feedback, SizeLimitsOfOneFile) {
  // The fill 0x5A differs from zero padding, so the check of the last byte below proves that the
  // content was read to its end.
  const auto at_limit = write("gross.png", sized(kPng, kMaxAttachmentBytes, 0x5A));
  auto answer = pick({at_limit});
  ASSERT_TRUE(answer) << message(answer);
  ASSERT_EQ((*answer)["attachments"].size(), 1u);
  const Json& item = (*answer)["attachments"][0];
  EXPECT_EQ(item["name"], "gross.png");
  EXPECT_EQ(item["mime"], "image/png");
  EXPECT_EQ(item["size"], kMaxAttachmentBytes);
  EXPECT_TRUE(common::is_canonical_uuid(item["id"].get<std::string>())) << item["id"];
  // The page gets the description of an attachment; the content stays in the session.
  EXPECT_FALSE(item.contains("bytes"));
  ASSERT_EQ(held().size(), 1u);
  EXPECT_EQ(held()[0].bytes.size(), kMaxAttachmentBytes);
  EXPECT_EQ(held()[0].bytes.back(), 0x5A);

  // A single byte above the limit is enough for a refusal.
  EXPECT_EQ(message(pick({write("over.png", sized(kPng, kMaxAttachmentBytes + 1))})), s::kTooLarge);
  EXPECT_EQ(message(pick({write("leeg.png", {})})), s::kEmptyOrTooLarge);
  EXPECT_EQ(held().size(), 1u);
}

TEST_F(Feedback, TheTypeComesFromTheContent) {
  // A PDF is refused even under a .png name, and WebM content named .mp4 is reported as video/webm
  // while its name stays as it was.
  EXPECT_EQ(message(pick({write("rapport.png", kPdf)})), s::kWrongType);
  auto answer = pick({write("clip.mp4", kWebm)});
  ASSERT_TRUE(answer) << message(answer);
  EXPECT_EQ((*answer)["attachments"][0]["mime"], "video/webm");
  EXPECT_EQ((*answer)["attachments"][0]["name"], "clip.mp4");
}

// The faulty file follows good ones where it can, so an implementation that adds files one by one
// would leave something behind and fail the second check.
TEST_F(Feedback, ThePickIsAllOrNothing) {
  const auto good = write("goed.png", sized(kPng, 50));
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> chosen;
    std::string_view expected;
  };
  // A folder can be opened on POSIX systems but not read, which is why its sentence differs from
  // that of the missing file.
  const auto dir = fx.dir.path() / "map.png";
  std::filesystem::create_directories(dir);
  const std::vector<Case> cases = {
      {"four files", {good, good, good, good}, s::kTooManyChosen},
      {"a missing file", {good, fx.dir.path() / "weg.png"}, s::kCannotOpen},
      {"a folder", {good, dir}, s::kCannotRead},
      {"a pdf after a picture", {good, write("x.png", kPdf)}, s::kWrongType},
      {"an empty file last", {good, good, write("nul.webp", {})}, s::kEmptyOrTooLarge},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message(pick(c.chosen)), c.expected) << c.name;
    EXPECT_TRUE(held().empty()) << c.name;
  }
}

TEST_F(Feedback, SixtyMegabytesTogether) {
  const auto full = write("vol.webm", sized(kWebm, kMaxAttachmentBytes));
  const auto small = write("klein.jpg", sized(kJpeg, 10));
  // Two full files are exactly the limit of one pick and of the session.
  EXPECT_EQ(message(pick({full, full, small})), s::kPickTooLarge);
  EXPECT_TRUE(held().empty());
  // The same path twice gives two separate attachments; duplicates are not merged.
  ASSERT_TRUE(pick({full, full}));
  // By number there is room for a third file, so here kSessionFull comes from the total size: ten
  // bytes on top of an exact fit.
  EXPECT_EQ(message(pick({small})), s::kSessionFull);
  EXPECT_EQ(held().size(), 2u);
}

TEST_F(Feedback, AFourthAttachmentIsRefused) {
  const auto ids = pick_three();
  // Fatal, since the lines below index into `ids`.
  ASSERT_EQ(ids.size(), 3u);
  // These files are tiny, so the refusal comes from the number of attachments and not from their
  // size.
  EXPECT_EQ(message(pick({write("d.png", sized(kPng, 10))})), s::kSessionFull);
  EXPECT_EQ(held_ids(), ids);

  // Removing one makes room; an unknown id changes nothing and is no error.
  auto removed = feedback_remove_attachment(state, token, ids[1]);
  ASSERT_TRUE(removed) << message(removed);
  EXPECT_EQ((*removed)["attachments"].size(), 2u);
  auto again = feedback_remove_attachment(state, token, "00000000-0000-4000-8000-000000000000");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["attachments"], (*removed)["attachments"]);
  auto added = pick({write("d.png", sized(kPng, 10))});
  ASSERT_TRUE(added) << message(added);
  const auto& list = (*added)["attachments"];
  ASSERT_EQ(list.size(), 3u);
  // The remaining attachments keep their order and the new one goes to the end, so the list reads
  // first, third, new.
  EXPECT_EQ(list[0]["id"], ids[0]);
  EXPECT_EQ(list[1]["id"], ids[2]);
  EXPECT_EQ(list[2]["name"], "d.png");
}

TEST_F(Feedback, NamesAreCleaned) {
  const auto odd = write(std::string("\x01\x02:::\x1F", 6), kJpeg);
  // 196 letters and the extension make 200 characters. The cut at 120 loses ".png", which does no
  // harm because the type is taken from the content.
  const auto long_name = write(std::string(196, 'n') + ".png", sized(kPng, 20));
  auto answer = pick({odd, long_name});
  ASSERT_TRUE(answer) << message(answer);
  EXPECT_EQ((*answer)["attachments"][0]["name"], "Bijlage");
  EXPECT_EQ((*answer)["attachments"][1]["name"], std::string(120, 'n'));
}

TEST_F(Feedback, CancelledDialogAndSessionChecks) {
  pick_three();
  // Cancelling is no error: the command answers with the three attachments that were already
  // there.
  files.answer = std::nullopt;
  auto cancelled = feedback_pick_attachments(lifecycle, state, files, fx.random, token);
  ASSERT_TRUE(cancelled) << message(cancelled);
  EXPECT_EQ((*cancelled)["attachments"].size(), 3u);

  // Locked while the dialog was open: nothing is added to any session.
  files.answer = {{write("e.png", sized(kPng, 10))}};
  // The session already holds three attachments, so a fourth would normally give kSessionFull. The
  // session sentence below shows that the session is checked again after the dialog, before the
  // limits.
  files.while_open = [this] { ASSERT_TRUE(lock(token)); };
  EXPECT_EQ(message(feedback_pick_attachments(lifecycle, state, files, fx.random, token)), vault::sentences::kSessionInvalid);
  files.while_open = nullptr;
  EXPECT_FALSE(session_open());
}

TEST_F(Feedback, ChildSessionsAndThePendingCloseAreRefused) {
  // With a close request pending the pick is refused before the dialog opens, which the zero count
  // below confirms.
  ASSERT_TRUE(lifecycle::open_close_request(lifecycle, "quit"));
  EXPECT_EQ(message(pick({write("a.png", sized(kPng, 10))})),
            "Rond eerst de geopende account-, back-up- of updatehandeling af. Tessaryn blijft open.");
  EXPECT_EQ(files.opened, 0);
  {
    // The braces end this hold on the vault before the commands below need it themselves.
    auto v = state.vault.lock();
    (*v)->session->scope.kind = vault::AccountKind::child;
  }
  // For a parent an unknown id is no error, so this sentence shows that the kind of account is
  // checked before the id is looked up.
  EXPECT_EQ(message(feedback_remove_attachment(state, token, "x")), vault::sentences::kParentOnly);
  EXPECT_EQ(message(attachments_answer(state, token)), vault::sentences::kParentOnly);
  // The message itself is valid, which leaves the child session as the reason for the refusal.
  const FeedbackMessage m{"bug", "Het werkt niet.", std::nullopt, {}};
  EXPECT_EQ(message(feedback_submit(state, {"https://127.0.0.1:1/"}, token, m)), vault::sentences::kParentOnly);
}

TEST_F(Feedback, TheHostChecksTheMessageBeforeItSendsAnything) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  // Each emoji is one character of four bytes: this text takes 40,000 bytes and is still within
  // the limit of 10,000 characters. One more emoji is too many.
  const std::string ten_thousand_emoji = repeat(emoji, 10'000);
  struct Case {
    const char* name;
    FeedbackMessage message;
    std::string_view expected;
  };
  // The session holds no attachments, so kForeignAttachment in the last rows means that the other
  // fields passed. The e-mail limit is in bytes: 243 + 11 = 254 is accepted, 244 + 11 = 255 is
  // not. A blank e-mail counts as none.
  const std::vector<Case> cases = {
      {"category in capitals", {"Bug", "Hallo", std::nullopt, {}}, s::kBadCategory},
      {"empty category", {"", "Hallo", std::nullopt, {}}, s::kBadCategory},
      {"only white space", {"bug", " \n\t\xE3\x80\x80", std::nullopt, {}}, s::kBadMessage},
      {"10,001 characters", {"bug", std::string(10'001, 'x'), std::nullopt, {}}, s::kBadMessage},
      {"10,001 emoji", {"other", ten_thousand_emoji + emoji, std::nullopt, {}}, s::kBadMessage},
      {"NUL inside", {"bug", std::string("a\0b", 3), std::nullopt, {}}, s::kBadMessage},
      {"e-mail without @", {"bug", "Hallo", "anna.example.nl", {}}, s::kBadEmail},
      {"e-mail with a space", {"bug", "Hallo", "anna @example.nl", {}}, s::kBadEmail},
      {"e-mail with no-break space", {"bug", "Hallo", "anna\xC2\xA0@example.nl", {}}, s::kBadEmail},
      {"e-mail with a control", {"bug", "Hallo", "anna\x7F@example.nl", {}}, s::kBadEmail},
      {"e-mail of 255 bytes", {"bug", "Hallo", std::string(244, 'a') + "@example.nl", {}}, s::kBadEmail},
      {"same id twice", {"bug", "Hallo", std::nullopt, {"id-a", "id-a"}}, s::kBadSelection},
      {"four ids", {"bug", "Hallo", std::nullopt, {"a", "b", "c", "d"}}, s::kBadSelection},
      // Everything is fine here; only the unknown id is refused, before any request.
      {"an id of no attachment", {"suggestion", ten_thousand_emoji, std::string(243, 'a') + "@example.nl", {"x"}},
       s::kForeignAttachment},
      {"five characters and a blank e-mail", {"bug", "  Hoi!  ", "   ", {"x"}}, s::kForeignAttachment},
  };
  for (const auto& c : cases) {
    // Sending to this address would end in kNotSent, so any other sentence shows that the message
    // was refused before a request was made.
    EXPECT_EQ(message(feedback_submit(state, {"https://127.0.0.1:1/"}, token, c.message)), c.expected) << c.name;
  }
}

TEST_F(Feedback, AttachmentsVanishWithTheSession) {
  const auto ids = pick_three();
  ASSERT_TRUE(lock(token));
  // Same account, new session: the attachments belonged to the old session and do not come back
  // with the unlock.
  auto unlocked = unlock(account, testing::kPin, "pin");
  ASSERT_TRUE(unlocked) << message(unlocked);
  token = (*unlocked)["sessionToken"].get<std::string>();
  EXPECT_TRUE(held().empty());
  auto listed = attachments_answer(state, token);
  ASSERT_TRUE(listed);
  // An empty session gives an empty array, not null or a missing key.
  EXPECT_EQ(listed->dump(), R"({"attachments":[]})");
  const FeedbackMessage m{"bug", "Het werkt niet.", std::nullopt, {ids[0]}};
  // The id was valid in the previous session; in this one it is treated like any unknown id.
  EXPECT_EQ(message(feedback_submit(state, {"https://127.0.0.1:1/"}, token, m)), s::kForeignAttachment);
}

// ---- sending ------------------------------------------------------------------------------------

std::string ticket_body(const std::string& ticket) { return Json{{"ticketId", ticket}, {"extra", 1}}.dump(); }

// One HTTPS server serves all tests of this suite, while the account and session are made anew for
// each test.
class FeedbackSend : public Feedback {
 protected:
  static void SetUpTestSuite() {
    // The folder in the address chooses the behaviour. "down" carries a valid ticket under status
    // 503 and "moved" points to a route that would succeed, so neither may count as received.
    // "huge" is one byte over the cap of 65,536; "at-cap" reaches it exactly with trailing spaces,
    // which JSON allows.
    const nlohmann::json routes = nlohmann::json::array({
        {{"path", "/ok/feedback"}, {"method", "POST"}, {"body", ticket_body("FB-2024_0001")}},
        {{"path", "/ticket100/feedback"}, {"body", ticket_body(std::string(100, 'T'))}},
        {{"path", "/ticket101/feedback"}, {"body", ticket_body(std::string(101, 'T'))}},
        {{"path", "/ticket-space/feedback"}, {"body", ticket_body("FB 1")}},
        {{"path", "/ticket-number/feedback"}, {"body", R"({"ticketId":12})"}},
        {{"path", "/array/feedback"}, {"body", R"([{"ticketId":"a"}])"}},
        {{"path", "/busy/feedback"}, {"status", 429}, {"body", R"({"error":"rate"})"}},
        {{"path", "/busy-page/feedback"}, {"status", 429}, {"body", "<html>Too many</html>"}},
        {{"path", "/down/feedback"}, {"status", 503}, {"body", ticket_body("FB-1")}},
        {{"path", "/moved/feedback"}, {"status", 302}, {"headers", {{"Location", "/ok/feedback"}}}, {"body", "{}"}},
        {{"path", "/huge/feedback"}, {"bodySize", 65'537}},
        {{"path", "/at-cap/feedback"}, {"body", ticket_body("X") + std::string(65'536 - ticket_body("X").size(), ' ')}},
        {{"path", "/slow/feedback"}, {"delayMs", 1500}, {"body", ticket_body("FB-slow")}},
        {{"path", "/record/feedback"}, {"saveRequestTo", record_file()}, {"body", ticket_body("FB-rec")}},
    });
    server_ = new fakes::FakeHttpsServer(routes);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    // Removing a file that was never written is no error, so this also holds when no test used the
    // recording route.
    std::filesystem::remove(record_file());
  }
  static std::string record_file() {
    // Computed once, so the route, the tests and the clean-up share one path. The process id keeps
    // test runs in the same folder apart.
    static const std::string file = [] {
      const char* base = std::getenv("TESSARYN_TEST_TMP");
      // An empty variable counts as unset, as it would otherwise give a path relative to the
      // working directory.
      std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
      std::filesystem::create_directories(root);
      return (root / ("feedback-request-" + std::to_string(::getpid()) + ".json")).string();
    }();
    return file;
  }
  FeedbackService at(const std::string& folder) const {
    // The trailing slash is needed: without it the join would replace the folder and every request
    // would go to /feedback. The CA file makes the client accept the certificate made for this
    // run.
    return {server_->url("/" + folder + "/"), common::HttpSettings{.extra_ca_file = server_->ca_file()}};
  }
  Result<Json> send(const std::string& folder, std::vector<std::string> ids, std::string text = "Het werkt niet goed.",
                    std::optional<std::string> email = std::nullopt) {
    return feedback_submit(state, at(folder), token, {"bug", std::move(text), std::move(email), std::move(ids)});
  }
  static fakes::FakeHttpsServer* server_;
};
fakes::FakeHttpsServer* FeedbackSend::server_ = nullptr;

TEST_F(FeedbackSend, ASuccessfulSendRemovesOnlyTheSentAttachments) {
  const auto ids = pick_three();
  // Sent out of order and without the middle one, so the check on what remains cannot pass by
  // removing a fixed number from either end.
  auto answer = send("ok", {ids[2], ids[0]});
  ASSERT_TRUE(answer) << message(answer);
  // The comparison is on the exact text: the extra field in the service's answer is not passed on
  // to the page.
  EXPECT_EQ(answer->dump(), R"({"ticketId":"FB-2024_0001","message":"Je bericht is ontvangen."})");
  EXPECT_EQ(held_ids(), std::vector<std::string>{ids[1]});

  // A ticket of 100 characters is the longest accepted; 101 is refused in the next test.
  auto hundred = send("ticket100", {});
  ASSERT_TRUE(hundred) << message(hundred);
  EXPECT_EQ((*hundred)["ticketId"], std::string(100, 'T'));
  EXPECT_TRUE(send("at-cap", {})) << "an answer of exactly the cap is read";
}

TEST_F(FeedbackSend, RefusedAnswersKeepTheAttachments) {
  const auto ids = pick_three();
  struct Case {
    const char* folder;
    std::string_view expected;
  };
  // Status and body both matter: 429 with JSON gives the sentence about too many requests, but 429
  // with an HTML page is an invalid answer. A ticket has to be a string in an object, so a number
  // or an array is refused.
  const std::vector<Case> cases = {
      {"ticket101", s::kBadTicket},
      {"ticket-space", s::kBadTicket},
      {"ticket-number", s::kBadTicket},
      {"array", s::kBadTicket},
      {"busy", s::kTooManyRequests},
      {"busy-page", s::kInvalidAnswer},
      {"down", s::kNotStored},
      {"moved", s::kNotStored},
      {"huge", common::sentences::kResponseTooLarge},
      {"missing", s::kInvalidAnswer},  // the double's 404 says "no route" in plain text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message(send(c.folder, ids)), c.expected) << c.folder;
    // Checked after each failure, and also needed by the loop: the next row sends the same ids
    // again.
    EXPECT_EQ(held_ids(), ids) << c.folder;
  }
  EXPECT_EQ(message(feedback_submit(state, {"https://127.0.0.1:1/"}, token, {"bug", "Hallo", std::nullopt, ids})),
            s::kNotSent);
  EXPECT_EQ(message(feedback_submit(state, {"ftp://example.nl/"}, token, {"bug", "Hallo", std::nullopt, ids})),
            s::kBadAddress);
  // A service that presents a certificate nobody trusts is no answer.
  EXPECT_EQ(message(feedback_submit(state, {server_->url("/ok/")}, token, {"bug", "Hallo", std::nullopt, ids})),
            s::kNotSent);
  EXPECT_EQ(held_ids(), ids);
}

std::string decoded(const Json& echo) {
  const auto bytes = common::base64_decode(echo.at("bodyBase64").get<std::string>());
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Leaves out the boundary line, which the test does not know in advance. The blank line separates
// header from value, and the closing CRLF proves that the value ends there.
std::string field_part(const std::string& name, const std::string& value) {
  return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST_F(FeedbackSend, TheFormCarriesTheFieldsInOrderAndTheChosenFiles) {
  // The fills 'p' and 'j' make the contents differ, so swapped files would be noticed.
  auto picked = pick({write("eerste.png", sized(kPng, 40, 'p')), write("tweede.jpg", sized(kJpeg, 30, 'j'))});
  ASSERT_TRUE(picked) << message(picked);
  const auto ids = held_ids();
  // The ids go in reverse order and the text and address carry outer white space; the expected
  // parts follow the order of the ids and hold the trimmed values.
  auto answer = send("record", {ids[1], ids[0]}, "  Hallo \xC3\xA9\xC3\xA9n  \n", "  anna@example.nl ");
  ASSERT_TRUE(answer) << message(answer);
  EXPECT_TRUE(held().empty());

  std::ifstream in(record_file());
  const Json request = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["path"], "/record/feedback");
  EXPECT_TRUE(request["headers"]["content-type"].get<std::string>().starts_with("multipart/form-data; boundary="));
  const std::string body = decoded(request);
  auto identity = vault::sync_identity(state, token);
  ASSERT_TRUE(identity) << identity.error().message;
  // The version and platform are literals, so a change of either in the program has to be made
  // here as well.
  const std::vector<std::string> parts = {
      field_part("groupId", identity->group_id),
      field_part("groupSecret", std::string(identity->group_secret.view())),
      field_part("accountId", identity->account_id),
      field_part("category", "bug"),
      field_part("message", "Hallo \xC3\xA9\xC3\xA9n"),
      field_part("appVersion", "0.7.15"),
      field_part("platform", "windows"),
      field_part("contactEmail", "anna@example.nl"),
      "Content-Disposition: form-data; name=\"files[]\"; filename=\"tweede.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
          text_of(sized(kJpeg, 30, 'j')) + "\r\n",
      "Content-Disposition: form-data; name=\"files[]\"; filename=\"eerste.png\"\r\nContent-Type: image/png\r\n\r\n" +
          text_of(sized(kPng, 40, 'p')) + "\r\n",
  };
  std::size_t at = 0;
  for (const auto& part : parts) {
    // Each search starts where the previous part ended. A part that is present but too early is
    // therefore not found, and the boundary lines in between are skipped.
    const std::size_t found = body.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part.substr(0, 60);
    at = found + part.size();
  }

  // Without an e-mail address the field is left out.
  ASSERT_TRUE(send("record", {}, "Zonder adres", "   "));
  // The second send has replaced the recorded request, so the file is opened and read again.
  std::ifstream again(record_file());
  const Json second = Json::parse(std::string(std::istreambuf_iterator<char>(again), {}));
  EXPECT_EQ(decoded(second).find("contactEmail"), std::string::npos);
}

TEST_F(FeedbackSend, ALockDuringTheSendEndsItWithTheSessionSentence) {
  const auto ids = pick_three();
  // `running` is declared after `ids` and is destroyed first, and the future of an async launch
  // waits for its thread. A failed assertion below therefore cannot leave the send using a
  // vanished list.
  auto running = std::async(std::launch::async, [&] { return send("slow", ids); });
  // Gives the request time to get under way; the service answers only after 1500 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // DesktopState is free while the request waits for the service: the lock goes through at once.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(lock(token));
  // The lock starts about 400 ms into the wait, so one that had to wait for the answer would take
  // roughly 1100 ms, well over this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
  EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the send was still waiting";
  // The service does answer with a valid ticket, yet the send fails: the session is checked again
  // once the answer is in.
  EXPECT_EQ(message(running.get()), vault::sentences::kSessionInvalid);
}

}  // namespace
}  // namespace tessaryn::feedback
