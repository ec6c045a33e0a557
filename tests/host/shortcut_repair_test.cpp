/*
 * Runs the launcher repair against a temporary folder tree and compares the launcher files before
 * and after. The fixture builds a program with its icon, a second path to it through a link, an
 * older copy, and the desktop and menu folders that repair_shortcuts() receives as places. Tests
 * write launchers there, run the repair, and read back text, mode and inode to tell a repaired
 * file from an untouched one. The last test checks how those places and the candidate files are
 * derived from the user's environment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "main/shortcut_repair.h"
#include "platform/autostart.h"

namespace tessaryn::main {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for the comparisons. A file that can't be opened reads as an
// empty string.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of its statement, so the text is written before
// the mode is set. That order lets a launcher be created with mode 0444.
void write_text(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, mode);
}

// lstat looks at the entry itself and doesn't follow a link. A launcher replaced by a new file
// shows another number, and 0 means the entry could not be read.
ino_t inode(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A program folder with a space in its name (so the launcher must quote it), another spelling of it
// through a link, an older copy elsewhere, and the user's desktop and menu folders.
struct ShortcutRepair : ::testing::Test {
  fs::path root, program, real_program, real_folder, real_icon, desktop, apps;
  ShortcutPlaces places;

  void SetUp() override {
    char pattern[] = "/tmp/tessaryn-shortcuts-XXXXXX";
    // mkdtemp fills in the pattern in place, so it must be a writable array. The canonical form
    // keeps the expected paths equal to resolved ones, even where /tmp is itself a link.
    root = fs::canonical(mkdtemp(pattern));
    program = root / "Mijn programma" / "tessaryn";
    write_text(program, "program", fs::perms(0755));
    // The icon beside the program is a condition for any repair, as the test without it shows.
    write_text(root / "Mijn programma" / kShortcutIconFile, "png");
    fs::create_directory_symlink(root / "Mijn programma", root / "via-link");
    write_text(root / "oud" / "tessaryn", "older copy", fs::perms(0755));
    real_program = program.string();
    real_folder = program.parent_path();
    real_icon = real_folder / kShortcutIconFile;
    desktop = root / "home" / "Bureaublad";
    apps = root / "home" / ".local" / "share" / "applications";
    fs::create_directories(desktop);
    fs::create_directories(apps);
    places = ShortcutPlaces{program, desktop, apps};
  }
  void TearDown() override {
    std::error_code ec;
    // Owner rights are added first so that files a test made read-only don't hinder the clean-up.
    // Errors here go into ec and don't throw.
    for (auto& e : fs::recursive_directory_iterator(root, ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root);
  }
};

TEST_F(ShortcutRepair, OwnLaunchersArePointedAtThisProgramAndOthersLeftAlone) {
  const fs::path mine = desktop / "Tessaryn.desktop";
  // The Exec path runs through the link but ends at the same program file, so this launcher counts
  // as our own. The comment, the translated icon, the unknown key and the second group are there
  // to prove that they survive.
  write_text(mine,
             "# mijn snelkoppeling\n"
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Tessaryn\n"
             "Exec=" + (root / "via-link" / "tessaryn").string() + " %U\n"
             "Icon=/oud/icoon.png\n"
             "Icon[nl]=eigen-icoon\n"
             "X-Eigen=blijft\n"
             "\n"
             "[Desktop Action Nieuw]\n"
             "Exec=/usr/bin/iets --nieuw\n",
             fs::perms(0750));
  const fs::path older = apps / "Tessaryn.desktop";
  // This Exec names a program that exists and has the same file name, but it is a different file,
  // so the launcher isn't ours.
  const std::string older_text = "[Desktop Entry]\nExec=" + (root / "oud" / "tessaryn").string() + "\nIcon=x\n";
  write_text(older, older_text);
  const fs::path right = apps / "Tessaryn" / "Tessaryn.desktop";
  // There is no Path key here, yet the file must stay as it is: with Exec and Icon correct, a
  // missing Path alone is no reason to write.
  write_text(right, "[Desktop Entry]\nExec=\"" + real_program.string() + "\"\nIcon=" + real_icon.string() + "\n");
  const ino_t right_inode = inode(right);

  repair_shortcuts(places);

  // The program path is now resolved and quoted, because "Mijn programma" holds a space, and the
  // %U argument is kept. Path is added at the end of the first group, before the blank line, so it
  // doesn't land in the action group.
  EXPECT_EQ(read_text(mine),
            "# mijn snelkoppeling\n"
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tessaryn\n"
            "Exec=\"" + real_program.string() + "\" %U\n"
            "Icon=" + real_icon.string() + "\n"
            "Icon[nl]=eigen-icoon\n"
            "X-Eigen=blijft\n"
            "Path=" + real_folder.string() + "\n"
            "\n"
            "[Desktop Action Nieuw]\n"
            "Exec=/usr/bin/iets --nieuw\n");
  EXPECT_EQ(fs::status(mine).permissions(), fs::perms(0750)) << "the launcher keeps its mode";
  EXPECT_EQ(read_text(older), older_text) << "an older copy elsewhere is another program";
  EXPECT_EQ(inode(right), right_inode) << "a launcher that is already right is not written again";

  // The repaired launcher now starts exactly this program.
  auto exec = platform::desktop_entry::find_value(read_text(mine), "Exec");
  // The order matters: the string escapes of the entry are undone first, and only then is the
  // command line split by its quotes.
  auto line = platform::desktop_entry::split_exec(platform::desktop_entry::unescape_string(*exec));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->program, real_program.string());
  const ino_t after = inode(mine);
  repair_shortcuts(places);
  EXPECT_EQ(inode(mine), after) << "a second run finds nothing to do";
}

TEST_F(ShortcutRepair, ReadOnlyAndLinkedLaunchersAreSkippedAndTheRestRepaired) {
  // Exec is already right and only Icon is stale, so each of these files would be repaired if its
  // mode or link didn't prevent it.
  const std::string stale = "[Desktop Entry]\nExec=\"" + real_program.string() + "\"\nIcon=oud\n";
  write_text(desktop / "Tessaryn.desktop", stale, fs::perms(0444));
  write_text(root / "elders.desktop", stale);
  fs::create_symlink(root / "elders.desktop", apps / "Tessaryn.desktop");
  write_text(apps / "Tessaryn" / "Tessaryn.desktop", stale);

  repair_shortcuts(places);

  EXPECT_EQ(read_text(desktop / "Tessaryn.desktop"), stale);
  EXPECT_TRUE(fs::is_symlink(apps / "Tessaryn.desktop"));
  // Neither the link nor the file behind it may change.
  EXPECT_EQ(read_text(root / "elders.desktop"), stale);
  // This launcher is the last of the candidates, so its repair shows that the two skipped ones
  // before it didn't end the run.
  EXPECT_EQ(platform::desktop_entry::find_value(read_text(apps / "Tessaryn" / "Tessaryn.desktop"), "Icon"),
            real_icon.string());
}

TEST_F(ShortcutRepair, WithoutTheIconNothingIsTouched) {
  fs::remove(real_icon);
  // With the icon present this launcher would be repaired, as its Exec leads to the program.
  // Without it even the Exec line stays, so there is no half repair.
  const std::string stale = "[Desktop Entry]\nExec=" + (root / "via-link" / "tessaryn").string() + "\nIcon=oud\n";
  write_text(desktop / "Tessaryn.desktop", stale);
  repair_shortcuts(places);
  EXPECT_EQ(read_text(desktop / "Tessaryn.desktop"), stale);
}

TEST_F(ShortcutRepair, LaunchersThatStartSomethingElseStayAsTheyAre) {
  // Each text fails to identify this program in a different way; the last two have no Exec at all
  // or have it outside the [Desktop Entry] group.
  const std::vector<std::string> others = {
      "[Desktop Entry]\nExec=tessaryn\nIcon=oud\n",                                   // a bare name
      "[Desktop Entry]\nExec=" + (root / "weg" / "tessaryn").string() + "\nIcon=oud\n",  // a program that is gone
      "[Desktop Entry]\nExec=\"" + real_program.string() + "\nIcon=oud\n",             // an open quote
      "[Desktop Entry]\nName=Geen opdracht\n",
      "[Iets Anders]\nExec=" + real_program.string() + "\n",
  };
  for (const auto& text : others) {
    write_text(desktop / "Tessaryn.desktop", text);
    repair_shortcuts(places);
    EXPECT_EQ(read_text(desktop / "Tessaryn.desktop"), text);
  }
}

TEST(ShortcutPlaces, FoldersOfThisUser) {
  char pattern[] = "/tmp/tessaryn-places-XXXXXX";
  const fs::path home = mkdtemp(pattern);
  // The value is copied into a string, because the pointer from getenv may no longer be valid
  // after the setenv calls below.
  const auto keep = [](const char* name) { const char* v = std::getenv(name); return v ? std::optional<std::string>(v) : std::nullopt; };
  const auto old_home = keep("HOME"), old_config = keep("XDG_CONFIG_HOME");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
  // The xdg-user-dir tool reads this file from the configuration folder, so XDG_CONFIG_HOME must
  // already point there.
  write_text(home / "cfg" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureaublad\"\n");

  auto places = shortcut_places("/opt/t/tessaryn", home.c_str(), "/data");
  const bool has_tool = ::system("command -v xdg-user-dir >/dev/null 2>&1") == 0;
  // The result depends on the machine: with the tool installed the configured folder is found,
  // without it the fallback is Desktop under the home folder.
  EXPECT_EQ(places.desktop_dir, has_tool ? home / "Bureaublad" : home / "Desktop");
  EXPECT_EQ(places.applications_dir, fs::path("/data/applications"));
  // A null data folder falls back to .local/share under the home folder.
  EXPECT_EQ(shortcut_places("/opt/t/tessaryn", home.c_str(), nullptr).applications_dir,
            home / ".local" / "share" / "applications");
  // The order is part of the check: desktop first, then the menu folder, then its Tessaryn
  // subfolder.
  EXPECT_EQ(shortcut_candidates(places),
            (std::vector<fs::path>{*places.desktop_dir / "Tessaryn.desktop", "/data/applications/Tessaryn.desktop",
                                   "/data/applications/Tessaryn/Tessaryn.desktop"}));

  // The environment is shared by the whole test process. A variable that was not set before is
  // removed again, not left empty.
  if (old_home) ::setenv("HOME", old_home->c_str(), 1); else ::unsetenv("HOME");
  if (old_config) ::setenv("XDG_CONFIG_HOME", old_config->c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(home);
}

}  // namespace
}  // namespace tessaryn::main
