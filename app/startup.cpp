/*
 * Takes the door from its configuration files to the main command loop, and holds the error exit
 * for failures on the way. RunDoor() sets the order: error exit, configuration, door set-up,
 * title, then the login entry in ACTIVITY.LOG. The caller's details for that entry come from the
 * drop file or from USERINFO.DAT.
 */
#include "app/startup.h"

#include "app/caller_separation.h"
#include "app/door_config.h"
#include "app/main_loop.h"
#include "app/screens.h"
#include "dev/console.h"
#include "dev/serial.h"
#include "door/door.h"
#include "door/failure.h"
#include "door/initdoor.h"
#include "platform/failure_report.h"
#include "platform/services.h"

namespace {

const char kCrlf[] = "\r\n";

}  // namespace

UserInfo ReadUserInfo() {
  DosTextFile file;
  OpenDropFile(file, "USERINFO.DAT");
  FailureContext need("18 lines needed");
  UserInfo info;
  // All 18 lines are read though three are kept, so a shorter file fails here under the "18 lines
  // needed" context.
  for (int line = 1; line <= 18; ++line) {
    std::string text = file.ReadLine();
    if (line == 1) info.caller = text;
    if (line == 2) info.speed = text;
    if (line == 12) info.line12 = text;
  }
  file.Close();
  return info;
}

namespace {

// Folds ASCII letters to capitals and drops trailing blanks and tabs, so "Jane Doe  " matches
// "JANE DOE". Leading blanks still count.
std::string Folded(const std::string& text) {
  std::string folded;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    folded += c;
  }
  const size_t end = folded.find_last_not_of(" \t");
  return end == std::string::npos ? std::string() : folded.substr(0, end + 1);
}

// Whether the USERINFO.DAT in the folder names the caller of the drop file.
// One left behind (by a local test call, or for an earlier caller) must not
// make this caller someone else.
bool UserInfoNamesTheCaller(const std::string& path) {
  DosTextFile file;
  OpenDropFile(file, path);
  // An empty file gives an empty name instead of a read past its end.
  const std::string first = file.Eof() ? std::string() : file.ReadLine();
  file.Close();
  return Folded(first) == Folded(DoorState.UserName);
}

}  // namespace

bool UserInfoFromDropFile(UserInfo* info) {
  if (DoorState.DropFile.empty()) return false;
  const std::string path = DoorConfig.UserInfoDir + "\\USERINFO.DAT";
  // False sends RunDoor() to ReadUserInfo(), as the file present belongs to this caller.
  if (FileMissing(path) == 0 && UserInfoNamesTheCaller(path)) return false;
  info->caller = DoorState.UserName;
  // LoginLine() tests for this exact word to leave out date and speed.
  info->speed = DoorState.LocalMode != 0 ? "LOCAL" : std::to_string(DoorState.BaudRate);
  info->line12 = DoorState.CallingFrom;
  info->has_city = DoorState.Door32 == 0;
  return true;
}

std::string LoginLine(const std::string& time, const std::string& date, const std::string& caller,
                      const std::string& speed, const std::string& line12, bool with_city) {
  std::string head = time + " " + caller;
  if (with_city) head += "  [" + line12 + "]";
  head += " - logged into Lumodisk";
  if (speed == "LOCAL") return head + ": LOCALLY ";
  return head + " on: " + date + " at " + speed + "bps";
}

void ErrorExit(DosError error) {
  // A failure inside the error exit itself (the port, the screen) must not
  // start it again; it just ends the program.
  static bool running = false;
  if (running) EndProgram(1);
  // Clears the flag even when an exception leaves the function, so a later error is reported in
  // full.
  struct Guard {
    Guard() { running = true; }
    ~Guard() { running = false; }
  } guard;
  const int error_number = DosErrorNumber(error);
  std::string number = std::to_string(error_number);
  // A number that is not negative gets a blank in the sign's place: 53 becomes " 53", while -1
  // stays "-1".
  if (error_number >= 0) number.insert(number.begin(), ' ');
  const std::string texts[] = {
      std::string(kCrlf) + kCrlf + "Error in Module DOORKIT. Error # = " + number + kCrlf + kCrlf,
      std::string(kCrlf) + kCrlf +
          "Please write the error # down somewhere and notify the sysop, Thank you",
      std::string(kCrlf) + kCrlf +
          "Also, inform the sysop as to what the program was doing at the time of error"};
  for (const std::string& text : texts) DoorPrint(text);
  ShowFailureCause(texts[0] + texts[1] + texts[2], DosErrorText(error));
  Delay(5);
  if (DoorState.LocalMode == 0) ComClose();
  EndProgram(1);
}

void RunDoor() {
  // Installed before the first configuration file is read, so that a failure there already has its
  // exit.
  InstallErrorExit(ErrorExit);
  ReadDoorConfig("LUMODISK.CNF");
  InitDoor();
  CheckTimeLeft();
  ReadLumodiskConfig("LUMODISK.CNF");
  GuardRestoreDir();
  LockWorkDir();
  TitleScreen();
  ShowLineSpeedNote();
  Delay(2);

  UserInfo info;
  if (!UserInfoFromDropFile(&info)) {
    FailureContext where("LUMODISK.CNF line 9");
    DosEnterDir(DoorConfig.UserInfoDir);
    info = ReadUserInfo();
  }
  {
    FailureContext where("LUMODISK.CNF line 8");
    DosEnterDir(DoorConfig.WorkDir);
    ActivityLog.Append("ACTIVITY.LOG");
  }
  LogEntry("");
  LogEntry(LoginLine(TimeText(), DateText(), info.caller, info.speed, info.line12, info.has_city));

  MainCommandLoop();
  EndProgram(0);
}
