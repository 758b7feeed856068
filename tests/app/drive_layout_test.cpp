// The whole typical call (A, F, C, R, D, !) from start-up to sign-off, on
// boards whose directories lie on several drive letters: every file lands,
// and is removed, only where it belongs.  The command interpreter is the
// fake; it runs the batch files' drive and CD lines through the DOS layer as
// the built-in one does, and stands in for EZTAPE and DSZ.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/door_config.h"
#include "app/startup.h"
#include "dev/console.h"
#include "dev/serial.h"
#include "door/door.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/file_stamp.h"
#include "platform/pc/text_screen.h"
#include "platform/shell/batch_parser.h"
#include "tests/fixtures/fake_platform_test.h"

namespace {

namespace fs = std::filesystem;

// Where each directory of LUMODISK.CNF lies.  C:, D: and E: are three
// separate host folders; the door is started in C:\DOOR.
struct Layout {
  const char* name;
  const char* door_sys_dir;
  const char* files_drive;
  const char* tape_program_dir;
  const char* restore_dir;
  const char* work_dir;
  const char* user_info_dir;
  bool started_outside = false;   // in a folder that no drive letter holds
  const char* work_dir_written = nullptr;  // line 8 as the sysop wrote it, when not work_dir
};

const Layout kLayouts[] = {
    {"AllOnC", "C:\\BBS", "C:", "C:\\TAPE", "C:\\RESTORE", "C:\\WORK", "C:\\BBS"},
    {"AreasOnD", "C:\\BBS", "D:", "C:\\TAPE", "C:\\RESTORE", "C:\\WORK", "C:\\BBS"},
    {"RestoreDirOnE", "C:\\BBS", "C:", "C:\\TAPE", "E:\\RESTORE", "C:\\WORK", "C:\\BBS"},
    {"DoorSysOnD", "D:\\BBS", "C:", "C:\\TAPE", "C:\\RESTORE", "C:\\WORK", "C:\\BBS"},
    {"TapeProgramDirOnD", "C:\\BBS", "C:", "D:\\TAPE", "C:\\RESTORE", "C:\\WORK", "C:\\BBS"},
    {"AllOnDStartedOnC", "D:\\BBS", "D:", "D:\\TAPE", "D:\\RESTORE", "D:\\WORK", "D:\\BBS"},
    {"StartedOutsideEveryDrive", "C:\\BBS", "D:", "C:\\TAPE", "C:\\RESTORE", "C:\\WORK", "C:\\BBS",
     true},
    // Rooted without a drive: the drive current when LUMODISK.CNF is read,
    // whichever drive the areas make current later.
    {"WorkDirWithoutADriveAreasOnD", "C:\\BBS", "D:", "C:\\TAPE", "C:\\RESTORE", "C:\\WORK",
     "C:\\BBS", false, "\\WORK"},
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

const char kArea[] = "\\FILES\\GAMES";
const char kListing[] = "GAME.ZIP   A fine game\r\n";

class DriveLayoutTest : public FakePlatformTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    char pattern[] = "/tmp/lumo-layout-XXXXXX";
    root = fs::canonical(mkdtemp(pattern));
    for (char d : {'c', 'd', 'e'}) fs::create_directories(root / std::string(1, d));
    const Layout& l = GetParam();
    for (const char* dir : {l.door_sys_dir, l.tape_program_dir, l.restore_dir, l.work_dir,
                            l.user_info_dir, "C:\\DOOR"})
      fs::create_directories(Host(dir));
    fs::create_directories(Host(std::string(l.files_drive) + kArea));
    fs::create_directories(root / "tape/BBS/FILES/GAMES");

    fs::create_directories(root / "outside");
    const fs::path start = l.started_outside ? root / "outside" : Host("C:\\DOOR");
    Write(start / "LUMODISK.CNF", CnfText(l));
    Put(std::string(l.door_sys_dir) + "\\DOOR.SYS", DropFileText());
    Put(std::string(l.user_info_dir) + "\\USERINFO.DAT", UserInfoText());
    Put(std::string(l.files_drive) + kArea + "\\files.bbs", kListing);
    Write(root / "tape/BBS/FILES/GAMES/GAME.ZIP", "game bytes");
    before_call = Tree();

    for (char d : {'C', 'D', 'E'}) config[d - 'A'] = (root / std::string(1, static_cast<char>(d + 32))).string();
    fs::current_path(start);
    DosInitDrives(config);
    interpreter.on_batch = [this](const std::string& name) { RunBatch(name); };
  }

  void TearDown() override {
    ComClose();
    ActivityLog.Close();
    DosCloseAllFiles();
    fs::current_path("/");
    fs::remove_all(root);
    FakePlatformTest::TearDown();
  }

  // The host path of a DOS path on this board (C:, D:, E: only).
  fs::path Host(const std::string& dos) const {
    fs::path p = root / std::string(1, static_cast<char>(dos[0] | 0x20));
    std::stringstream rest(dos.substr(2));
    for (std::string part; std::getline(rest, part, '\\');)
      if (!part.empty()) p /= part;
    return p;
  }
  void Put(const std::string& dos, const std::string& text) const { Write(Host(dos), text); }
  static void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every file of the board, by its path under root.
  std::set<std::string> Tree() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
  }
  std::string Rel(const std::string& dos) const { return fs::relative(Host(dos), root).string(); }

  static std::string CnfText(const Layout& l) {
    std::vector<std::string> lines = {
        l.door_sys_dir,
        "TEST BBS",
        "1",
        l.files_drive,
        l.tape_program_dir,
        l.restore_dir,
        "BBS",
        l.work_dir_written != nullptr ? l.work_dir_written : l.work_dir,
        l.user_info_dir,
        kArea};
    for (int i = 0; i < 9; ++i) lines.push_back("DO NOT REMOVE THIS LINE");
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }
  static std::string DropFileText() {
    std::vector<std::string> lines = {
        "COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "JOHN SMITH",
        "SPRINGFIELD, IL", "555-123-4567", "555-765-4321", "SECRET", "10", "42",
        "12-01-2026", "3600", "60", "NG", "23", "N", "1,2,3,4,5,6,7", "7",
        "12-31-2027", "1", "0", "5", "17", "0", "9999", "0", "C:\\BBS", "BBS",
        "SYSOP JONES"};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }
  static std::string UserInfoText() {
    std::string text = "JOHN SMITH\r\n2400\r\n";
    for (int i = 3; i <= 18; ++i) text += "x\r\n";
    return text;
  }

  // The batch file as the built-in interpreter runs it: its drive and CD
  // lines change the DOS layer's drives; EZTAPE copies the listed members
  // from the tape folder into the /t directory; DSZ notes what it sends.
  void RunBatch(const std::string& name) {
    DosError error = DosError::kNone;
    const std::string batch = DosHostPath(name, &error);
    ASSERT_EQ(error, DosError::kNone) << name;
    for (const std::string& text : SplitBatchLines(Read(batch))) {
      const BatchLine line = ClassifyBatchLine(text);
      if (line.kind == BatchLineKind::kDrive) {
        ASSERT_TRUE(DosSelectDrive(line.drive)) << text;
      } else if (line.kind == BatchLineKind::kChangeDir) {
        ASSERT_EQ(DosTryChDir(line.text), DosError::kNone) << text;
      } else if (line.kind == BatchLineKind::kCommand) {
        const std::vector<std::string> args = SplitDosArguments(line.text);
        if (args[0] == "EZTAPE") Restore(args.back());
        if (args[0] == "DSZ") Send(args.back());
      }
    }
  }
  void Restore(const std::string& rpf_path) {
    DosError error = DosError::kNone;
    const std::string rpf = DosHostPath(rpf_path, &error);
    ASSERT_EQ(error, DosError::kNone) << rpf_path;
    std::string target;
    for (const std::string& text : SplitBatchLines(Read(rpf))) {
      std::vector<std::string> words = SplitDosArguments(text);
      if (words.size() >= 2 && words[0] == "/t") target = words[1];
      if (words.size() < 4 || words[2] != "rhs") continue;
      fs::path member = root / "tape";
      std::stringstream source(words[4].substr(3));   // after 1:\ .
      std::string part, last;
      for (; std::getline(source, part, '\\');)
        if (!part.empty()) member /= (last = part);
      const std::string out = DosHostPath(target + "\\" + last, &error);
      ASSERT_EQ(error, DosError::kNone) << target;
      fs::copy_file(member, out, fs::copy_options::overwrite_existing);
      // Noted in the door's record beside the parameter file, as eztape does.
      FileStamp stamp;
      ASSERT_TRUE(DosFileStampOf(target + "\\" + last, &stamp));
      std::ofstream(fs::path(rpf).parent_path() / "CALLER.DAT", std::ios::binary | std::ios::app)
          << FileStampLine(last, stamp) << "\r\n";
    }
  }
  void Send(const std::string& path) {
    DosError error = DosError::kNone;
    const std::string file = DosHostPath(path, &error);
    ASSERT_EQ(error, DosError::kNone) << path;
    EXPECT_EQ(Read(file), "game bytes") << path;
    sent.push_back(fs::relative(file, root).string());
    // The list and its copy are still there while the transfer runs.
    const std::string work = GetParam().work_dir;
    EXPECT_TRUE(fs::exists(Host(work + "\\FILES.DAT")));
    EXPECT_TRUE(fs::exists(Host(work + "\\TEMP.DAT")));
  }

  std::string ScreenText() const {
    std::string text;
    for (int row = 0; row < 25; ++row) text += ScreenRowText(row) + "\n";
    return text;
  }

  fs::path root;
  DriveRoots config{};
  std::set<std::string> before_call;
  std::vector<std::string> sent;
};

TEST_P(DriveLayoutTest, TheTypicalCallKeepsEveryFileWhereItBelongs) {
  const Layout& l = GetParam();
  // A, area A, F (the listing, then a key), C with one name, R and yes,
  // D and yes, then !.  Each answer is typed when the door waits for one:
  // keys typed during a listing are dropped, as on the real line.
  std::vector<std::string> answers = {"a\r", "a\r", "f\r", "x", "c\r", "game.zip\r", "\r",
                                      "n\r", "r\r", "y\r", "d\r", "y\r", "!\r"};
  size_t next = 0;
  serial.on_drain = [&] {
    if (keyboard.keys.empty() && next < answers.size()) keyboard.PushText(answers[next++]);
  };
  EXPECT_EQ(ExpectEnd([] { RunDoor(); }), 0);

  EXPECT_NE(serial.sent.find("GAME.ZIP   A fine game"), std::string::npos) << "the listing";
  EXPECT_EQ(serial.sent.find("Error in Module"), std::string::npos) << serial.sent;
  EXPECT_EQ(sent, std::vector<std::string>{Rel(std::string(l.restore_dir) + "\\GAME.ZIP")});
  ASSERT_EQ(interpreter.batches, (std::vector<std::string>{"restore.bat", "download.bat"}));

  std::set<std::string> expected = before_call;
  const std::string work = l.work_dir;
  expected.insert(Rel(work + "\\ACTIVITY.LOG"));
  expected.insert(Rel(work + "\\CALLER.DAT"));
  expected.insert(Rel(work + "\\DOWNLOAD.BAT"));
  expected.insert(Rel(std::string(l.restore_dir) + "\\GAME.ZIP"));
  EXPECT_EQ(Tree(), expected);
  const std::string log = Read(Host(work + "\\ACTIVITY.LOG"));
  EXPECT_NE(log.find("Viewed available files for [\\FILES\\GAMES]"), std::string::npos);
  EXPECT_NE(log.find("<GAME.ZIP> was selected for restore"), std::string::npos);
  EXPECT_NE(log.find("Signed off NORMALLY."), std::string::npos);
}

// "!" at the area menu leaves one blank as the area; "F" then lists the
// files drive's current directory (nothing here) and the call goes on.
TEST_P(DriveLayoutTest, AListingAfterLeavingTheAreaMenuGoesOn) {
  std::vector<std::string> answers = {"a\r", "!\r", "f\r", "x", "!\r"};
  size_t next = 0;
  serial.on_drain = [&] {
    if (keyboard.keys.empty() && next < answers.size()) keyboard.PushText(answers[next++]);
  };
  EXPECT_EQ(ExpectEnd([] { RunDoor(); }), 0);
  EXPECT_EQ(next, answers.size());
  EXPECT_EQ(serial.sent.find("Error in Module"), std::string::npos);
  const std::string log = Read(Host(std::string(GetParam().work_dir) + "\\ACTIVITY.LOG"));
  EXPECT_NE(log.find("Viewed available files for [ ]"), std::string::npos);
  EXPECT_NE(log.find("Signed off NORMALLY."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Boards, DriveLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
