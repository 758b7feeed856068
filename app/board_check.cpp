/*
 * Looks over the board's set-up and writes one counted ok or problem line per check. CheckBoard
 * drives the run: HOST.CNF sets up the drives, LUMODISK.CNF fills DoorConfig, the drop file fills
 * DoorState, and the later checks read those shared globals. The door's own readers run inside
 * Attempt, which turns their error exit into a message. FolderFault goes back to the saved
 * starting drives and then stays in the folder it entered, and later steps of the same check rely
 * on that. A failure in either CNF file ends the run early; after other problems the remaining
 * checks still go on.
 */
#include "app/board_check.h"

#include <cctype>
#include <iterator>
#include <memory>
#include <vector>

#include "app/caller_separation.h"
#include "app/door_config.h"
#include "app/startup.h"
#include "door/door.h"
#include "platform/failure_report.h"
#include "platform/host_config.h"
#include "platform/log_text.h"

namespace {

// The readers end in the error exit when a file fails them, as in a call.
// Here the exit comes back to the check that called the reader.
struct ReaderFailed {
  DosError error;
};
// CheckBoard installs this as the error exit. An error exit may not return to the reader that
// failed, so it leaves by throwing, and Attempt catches it. A reader that can end in the error
// exit therefore has to be called inside Attempt.
[[noreturn]] void ReturnToTheCheck(DosError error) { throw ReaderFailed{error}; }

// Runs a reader; "" when it got through, else the cause its failure noted.
template <typename Step>
std::string Attempt(Step step) {
  // The noted cause is shared state. Without this, a reader that fails without noting a cause
  // would be reported with the cause left by an earlier check.
  ClearFailure();
  try {
    step();
    return std::string();
  } catch (const ReaderFailed& failed) {
    const std::string cause = FailureCause();
    // A noted cause says more than the bare error code, so the code's text is used only when
    // nothing was noted.
    return cause.empty() ? DosErrorText(failed.error) : cause;
  }
}

// Counts and prints the results. Ok and Problem both end in Line, which counts the check, and
// Problem adds to the second count as well: three ok lines and one problem end as "1 of 4 checks
// found a problem" and status 1.
class Report {
 public:
  explicit Report(FILE* out) : out_(out) {}
  void Ok(const std::string& what) { Line("ok: " + what); }
  void Problem(const std::string& what) {
    ++problems_;
    Line("problem: " + what);
  }
  // One check: ok with `what`, or the problem `why`.
  void Check(const std::string& what, const std::string& why) {
    if (why.empty()) {
      Ok(what);
    } else {
      Problem(why);
    }
  }
  int Finish() {
    if (problems_ == 0) {
      std::fprintf(out_, "lumodisk --check: all %d checks passed\n", checks_);
    } else {
      std::fprintf(out_, "lumodisk --check: %d of %d checks found a problem\n", problems_, checks_);
    }
    std::fflush(out_);
    return problems_ == 0 ? 0 : 1;
  }

 private:
  void Line(const std::string& text) {
    ++checks_;
    // The sysop's own files may hold any byte: none reaches the terminal
    // as a control byte.
    std::fprintf(out_, "%s\n", OneLogLine(text).c_str());
  }
  FILE* out_;
  int checks_ = 0;
  int problems_ = 0;
};

// Each folder is looked at from where the door starts, as a call would.
DosDriveState g_start;
// Set by CheckBoard before the first check and not owned here; the check functions use it without
// testing for null.
MachineProbe* g_probe = nullptr;

std::string CnfLine(int number) { return "LUMODISK.CNF line " + std::to_string(number) + ": "; }

// For messages only: when the DOS path has no host path, the DOS path itself is shown, so a
// message can still be built for a folder that is at fault.
std::string HostPathOf(const std::string& dos_path) {
  DosError error = DosError::kNone;
  const std::string host = DosHostPath(dos_path, &error);
  return error == DosError::kNone ? host : dos_path;
}

// "" when the door can change to the folder, else why not.
std::string FolderFault(const std::string& dos_dir) {
  // An earlier check may have left the door in another folder or on another drive. Going back to
  // the start first makes a relative path mean the same thing whatever was checked before. On
  // success the door stays in dos_dir, which CheckUserInfo and CheckBatchProgram need.
  DosRestoreDrives(g_start);
  const DosError error = DosTryEnterDir(dos_dir);
  if (error == DosError::kNone) return std::string();
  return DosFolderFailure(dos_dir, error);
}

// A folder the door writes in: there, and writable by the door's user.
bool CheckWritableFolder(Report& r, int line, const std::string& name, const std::string& dir,
                         const std::string& writer) {
  const std::string head = CnfLine(line) + name + " ";
  std::string why = FolderFault(dir);
  if (!why.empty()) {
    r.Problem(head + why);
    return false;
  }
  // Asked only once the folder has been entered, so a missing folder gives one problem line and
  // not a second one about writing. The result tells the caller whether checks that depend on the
  // folder are worth making.
  why = DosWhyNotWritable(dir);
  r.Check(head + dir + " (" + HostPathOf(dir) + "): " + writer + " can write there",
          why.empty()
              ? why
              : head + why + ": " + writer + " cannot write there as " + g_probe->UserName());
  return why.empty();
}

// --- HOST.CNF and LUMODISK.CNF ---------------------------------------------

bool CheckHostConfig(Report& r) {
  std::string error;
  if (!ReadHostConfig("HOST.CNF", &Host, &error)) {
    r.Problem(error + " (nothing more is checked until HOST.CNF reads)");
    return false;
  }
  // The drives come from HOST.CNF, so they are set up only after it has been read. The snapshot on
  // the next line has to follow at once, while the door is still where it started, because the
  // folder checks return to it.
  DosInitDrives(Host.drive);
  g_start = DosSaveDrives();
  r.Ok(Host.path.empty() ? "HOST.CNF: none here, so C: is / and the rest as by default"
                         : "HOST.CNF: " + Host.path);
  return true;
}

bool CheckLumodiskConfig(Report& r) {
  // Asked before the readers run, so that a file that cannot be opened is told apart from one
  // whose contents a reader refuses.
  const std::string missing = DosWhyNotReadable("LUMODISK.CNF");
  if (!missing.empty()) {
    r.Problem(missing + " (nothing more is checked without it)");
    return false;
  }
  // Both readers share one Attempt: if the first fails, the second does not run, and a single
  // cause is reported for the file.
  const std::string why = Attempt([] {
    ReadDoorConfig("LUMODISK.CNF");
    ReadLumodiskConfig("LUMODISK.CNF");
  });
  if (!why.empty()) {
    r.Problem("LUMODISK.CNF: " + why + " (nothing more is checked until it reads)");
    return false;
  }
  r.Ok("LUMODISK.CNF: 19 lines in " + HostPathOf("LUMODISK.CNF"));
  // Lines 2 and 3 are a name and a number, not folders.
  const struct {
    // The number is the line in LUMODISK.CNF, counted from 1, so that a message points the sysop
    // at the line to edit. The text is a reference into DoorConfig, which the readers above have
    // just filled.
    int number;
    const std::string& text;
  } folders[] = {{1, DoorConfig.DoorSysDir},     {4, DoorConfig.FilesDrive},
                 {5, DoorConfig.TapeProgramDir}, {6, DoorConfig.RestoreDir},
                 {7, DoorConfig.TapeBaseDir},    {8, DoorConfig.WorkDir},
                 {9, DoorConfig.UserInfoDir}};
  bool clean = true;
  // Prints one problem for each faulty line, but nothing for a good one; a single ok line covers
  // them all when clean is still true.
  auto look = [&](int number, const std::string& text) {
    const std::string fault = ConfigLineFault(text);
    if (fault.empty()) return;
    r.Problem(CnfLine(number) + "\"" + text + "\": " + fault);
    clean = false;
  };
  for (const auto& folder : folders) look(folder.number, folder.text);
  for (size_t i = 0; i < std::size(DoorConfig.AreaPath); ++i) {
    look(static_cast<int>(i) + 10, DoorConfig.AreaPath[i]);
  }
  if (clean) r.Ok("LUMODISK.CNF: every folder line as the door takes it, whole");
  // A faulty folder line does not stop the run: the file did read, and the folder checks that
  // follow show what the fault leads to.
  return true;
}

// --- the drop file and the line --------------------------------------------

void CheckDevice(Report& r, const std::string& what, const std::string& device) {
  const std::string why = g_probe->WhyNoLineDevice(device);
  r.Check(what + ": " + device, why.empty() ? why : what + ": " + device + ": " + why);
}

// The line a call on this drop file would have, as the door picks it.
void CheckLine(Report& r, const std::string& line) {
  // A value of "local" goes on to the drop file's cases below; any other value given replaces the
  // drop file's line, so the function returns here.
  if (!line.empty() && line != "local") {
    // rfind with position 0 tests for a prefix. "fd:5" and "tcp:" values exist only once a call is
    // there, so they are accepted unopened, while a value such as "/dev/ttyS0" is looked at as a
    // device.
    const bool device = line != "stdio" && line.rfind("fd:", 0) != 0 && line.rfind("tcp:", 0) != 0;
    if (device) {
      CheckDevice(r, "--line", line);
    } else {
      r.Ok("--line " + line + ": the BBS's to give, at the call");
    }
    return;
  }
  if (DoorState.LocalMode != 0) {
    r.Ok("the line: none, a local call");
    return;
  }
  if (DoorState.Door32 != 0) {
    Door32Fields fields;
    std::vector<std::string> lines;
    Attempt([&] { lines = ReadDropLines(DoorState.DropFile); });
    if (ParseDoor32(lines, &fields).empty()) {
      const std::string error = g_probe->WhyNoHandedLine(fields.handle);
      r.Check("the line: the DOOR32.SYS handle " + lines[1] + ", open here",
              error.empty()
                  ? error
                  : DoorState.DropFile + " line 2: " + lines[1] + ": " + error +
                        " (the BBS hands the door its caller's line open, or --line names it)");
    }
    return;
  }
  // This test also guards the array index below: only 1 and 2 pass, giving Host.com[0] for COM1
  // and Host.com[1] for COM2.
  if (DoorState.ComPort != 1 && DoorState.ComPort != 2) {
    r.Problem("DOOR.SYS line 1: COM" + std::to_string(DoorState.ComPort) +
              " is no port of this door (COM1 or COM2)");
    return;
  }
  const std::string com = "COM" + std::to_string(DoorState.ComPort);
  CheckDevice(r, "DOOR.SYS line 1: " + com + ", HOST.CNF " + com, Host.com[DoorState.ComPort - 1]);
}

void CheckSpeeds(Report& r) {
  if (DoorState.LocalMode != 0) return;
  const bool door32 = DoorState.Door32 != 0;
  const std::string file = door32 ? "DOOR32.SYS" : "DOOR.SYS";
  const std::string port = file + (door32 ? " line 3" : " line 5");
  const std::string connect = file + (door32 ? " line 3" : " line 2");
  std::string why;
  if (DoorState.PortSpeed <= 0) {
    why = port + ": the port does not run at " + std::to_string(DoorState.PortSpeed) + " bit/s";
  } else if (DoorState.BaudRate <= 0) {
    why = connect + ": the download cannot be sent at " + std::to_string(DoorState.BaudRate) +
          " bit/s";
  }
  r.Check("speeds: the port at " + std::to_string(DoorState.PortSpeed) + " bit/s (" + port +
              "), the download at " + std::to_string(DoorState.BaudRate) + " (" + connect + ")",
          why);
}

bool CheckDropFile(Report& r, const std::string& line) {
  // --line decides where the caller is, as in a call.
  if (!line.empty()) DoorState.LineGiven = line == "local" ? 2 : 1;
  if (DoorState.DropFile.empty()) {
    const std::string why = FolderFault(DoorConfig.DoorSysDir);
    r.Check(CnfLine(1) + "folder of DOOR.SYS " + DoorConfig.DoorSysDir + " (" +
                HostPathOf(DoorConfig.DoorSysDir) + ")",
            why.empty() ? why : CnfLine(1) + why);
    if (!why.empty()) return false;
  }
  DosRestoreDrives(g_start);
  int16_t result = 1;
  // The reader can fail in two ways: through the error exit, which Attempt reports, or by
  // returning a non-zero result, whose cause is then fetched from the failure note.
  std::string why = Attempt([&] { result = ReadDropFile(); });
  if (why.empty() && result != 0) why = FailureCause();
  if (!why.empty()) {
    // The hint about the BBS fits only a DOOR.SYS looked for in the configured folder, not a file
    // the sysop named.
    const bool missing =
        DoorState.DropFile.empty() && why.find("no such file") != std::string::npos;
    r.Problem(why + (missing ? ": the BBS writes it before each call (copy the sample's "
                               "local/DOOR.SYS there to test)"
                             : std::string()));
    return false;
  }
  r.Ok("drop file " + HostPathOf(DropFilePath()) + ": " + DoorState.UserName + ", " +
       (DoorState.LocalMode != 0 ? "local" : std::to_string(DoorState.BaudRate) + " bit/s"));
  CheckLine(r, line);
  CheckSpeeds(r);
  return true;
}

// --- the door's folders and files ------------------------------------------

void CheckRestoreDir(Report& r, CommandInterpreter* interpreter) {
  // Returns early when the folder is missing or not writable, as that problem has been reported
  // already.
  if (!CheckWritableFolder(r, 6, "RestoreDir", DoorConfig.RestoreDir, "the tape restore")) return;
  std::string why = RestoreDirConflict();
  // Asked only when there is no conflict with the other folders. The call also tells this
  // interpreter to refuse programs from RestoreDir, so it comes before CheckPrograms looks
  // programs up with the same interpreter.
  if (why.empty() && !interpreter->RefuseProgramsFrom(DoorConfig.RestoreDir)) {
    why = CnfLine(6) + "RestoreDir " + DoorConfig.RestoreDir +
          " is a folder on the PATH: restored files would be run in place of the door's programs";
  }
  r.Check(CnfLine(6) + "RestoreDir apart from WorkDir, TapeProgramDir and the PATH", why);
}

// A display file: the plain form must be there; the colour form, when
// missing, leaves ANSI callers the plain one.
void CheckDisplayFile(Report& r, const std::string& where, const std::string& dir,
                      const std::string& name) {
  DosRestoreDrives(g_start);
  // The names below carry no folder, so they are looked for in the one entered here. Callers have
  // already checked that folder, and the result is not tested again.
  DosTryEnterDir(dir);
  const std::string plain = DosWhyNotReadable(name);
  const std::string colour = DosWhyNotReadable(name + "G");
  if (!plain.empty()) {
    // Only a colour file that is missing is harmless. One that exists but cannot be read falls
    // through to the last branch and is a problem.
    r.Problem(where + plain + ": callers would see nothing");
  } else if (!colour.empty() && colour.find("no such file") != std::string::npos) {
    r.Ok(where + name + " (no " + name + "G: ANSI callers see the plain one)");
  } else {
    r.Check(where + name + " and " + name + "G", colour.empty() ? colour : where + colour);
  }
}

void CheckWorkDir(Report& r) {
  if (!CheckWritableFolder(r, 8, "WorkDir", DoorConfig.WorkDir, "the door")) return;
  for (const char* menu : {"MAIN", "AREAMEN"}) {
    CheckDisplayFile(r, CnfLine(8) + "WorkDir: ", DoorConfig.WorkDir, menu);
  }
}

void CheckUserInfo(Report& r) {
  UserInfo info;
  DosRestoreDrives(g_start);
  // When the drop file supplies the caller's details there is no USERINFO.DAT to read, so its
  // folder is not checked.
  if (UserInfoFromDropFile(&info)) {
    r.Ok(CnfLine(9) + "no USERINFO.DAT: the login line takes the caller from the drop file");
    return;
  }
  std::string why = FolderFault(DoorConfig.UserInfoDir);
  // ReadUserInfo takes no path and works in the current folder, which FolderFault has just
  // entered.
  if (why.empty()) why = Attempt([] { ReadUserInfo(); });
  r.Check(CnfLine(9) + "USERINFO.DAT in " + HostPathOf(DoorConfig.UserInfoDir),
          why.empty() ? why : CnfLine(9) + why);
}

std::string AreaName(size_t index) {
  return "area " + std::string(1, static_cast<char>('A' + index)) + ", LUMODISK.CNF lines 4 and " +
         std::to_string(10 + index) + ": ";
}

bool Offered(const std::string& area) { return area != kAreaNotOffered; }

// The areas whose folder is there: only these are looked for on the tape,
// so a typo in an area's line is one problem, not two.
bool g_area_found[std::size(DoorConfig.AreaPath)] = {};

void CheckAreas(Report& r) {
  int offered = 0;
  for (size_t i = 0; i < std::size(DoorConfig.AreaPath); ++i) {
    const std::string& area = DoorConfig.AreaPath[i];
    if (!Offered(area)) continue;
    ++offered;
    // The two are joined as they stand, with no separator added.
    const std::string folder = DoorConfig.FilesDrive + area;
    const std::string why = FolderFault(folder);
    if (!why.empty()) {
      r.Problem(AreaName(i) + why);
      continue;
    }
    // CheckTape reads these marks, so CheckAreas has to run before it. A missing display file does
    // not clear the mark, since the folder itself is there.
    g_area_found[i] = true;
    CheckDisplayFile(r, AreaName(i) + folder + " (" + HostPathOf(folder) + "): ", folder,
                     "files.bbs");
  }
  if (offered == 0) r.Problem("LUMODISK.CNF lines 10 to 19: no area is offered");
}

// --- programs and the tape -------------------------------------------------

// A batch line's program, looked for in the folder the batch file runs in
// (LUMODISK.CNF line `line`).
void CheckBatchProgram(Report& r, CommandInterpreter* interpreter, int line, const std::string& dir,
                       const std::string& command, const std::string& batch) {
  const std::string why = FolderFault(dir);
  if (!why.empty()) {
    // WorkDir's own check has said so already.
    if (line != 8) r.Problem(CnfLine(line) + why + ": " + batch + " runs " + command + " there");
    return;
  }
  // The lookup includes the current folder, which FolderFault has just made the one the batch file
  // runs in.
  const std::string program = interpreter->ProgramFor(command);
  r.Check(batch + " runs " + command + ": " + program,
          program.empty() ? batch + " runs " + command + " in " + HostPathOf(dir) +
                                ": not found there, on the PATH or beside lumodisk"
                          : std::string());
}

void CheckHelper(Report& r, const std::string& name, const std::string& comes_with) {
  const std::string program = g_probe->FindHelper(name);
  r.Check(name + ": " + program,
          program.empty() ? name + ": not found on the PATH (it comes with " + comes_with + ")"
                          : std::string());
}

void CheckTape(Report& r) {
  if (Host.tape.empty()) {
    r.Problem("HOST.CNF has no TAPE: a restore has no tape to read");
    return;
  }
  size_t members = 0;
  bool device = false;
  std::string why;
  const bool listed = g_probe->ListTape(Host.tape, &members, &device, &why);
  // The device flag is used even when the listing failed, so that a missing mt is reported next to
  // the tape's own problem. A tape kept as a plain file does not need mt.
  if (device) CheckHelper(r, "mt", "mt-st");
  if (!listed) {
    r.Problem("HOST.CNF TAPE: " + why);
    return;
  }
  r.Ok("HOST.CNF TAPE: " + Host.tape + ", a tar archive of " + std::to_string(members) +
       " members");
  for (size_t i = 0; i < std::size(DoorConfig.AreaPath); ++i) {
    if (!g_area_found[i]) continue;
    // The folder RESTORE.RPF names the area's files under.
    const std::string source = "1:\\" + DoorConfig.TapeBaseDir + "\\" + DoorConfig.AreaPath[i];
    std::string folder;
    // Counts in the tape listed last, so it depends on the successful ListTape above. No files
    // under an area's folder is a problem, because a restore from that area would find nothing.
    const int files = g_probe->TapeFilesUnder(source, &folder);
    const std::string head = "area " + std::string(1, static_cast<char>('A' + i)) +
                             ", LUMODISK.CNF lines 7 and " + std::to_string(10 + i) + ": ";
    r.Check(head + std::to_string(files) + (files == 1 ? " file" : " files") +
                " on the tape under " + folder,
            files > 0 ? std::string() : head + "no file on the tape under " + folder);
  }
}

void CheckPrograms(Report& r, CommandInterpreter* interpreter) {
  CheckBatchProgram(r, interpreter, 5, TapeProgramFolder(), "EZTAPE", "RESTORE.BAT");
  CheckBatchProgram(r, interpreter, 8, DoorConfig.WorkDir, "DSZ", "DOWNLOAD.BAT");
  CheckHelper(r, "tar", "GNU tar");
  CheckHelper(r, "sz", "lrzsz");
}

// --- what HOST.CNF adds: the monitor and the log ---------------------------

void CheckMonitor(Report& r) {
  if (!Host.monitor_on) {
    r.Ok("HOST.CNF MONITOR: off");
    return;
  }
  std::string why;
  const std::string folder = g_probe->MonitorFolder(Host, &why);
  r.Check("monitor folder: " + folder, folder.empty()
                                           ? "monitor folder (HOST.CNF MONITOR): " + why +
                                                 ": calls go on, but no sysop can watch them"
                                           : std::string());
}

void CheckLog(Report& r) {
  // With no log configured there is nothing to check, so no line is written and the total stays as
  // it is.
  if (Host.log.empty()) return;
  const std::string why = g_probe->WhyNotAppendable(Host.log);
  r.Check("HOST.CNF LOG: " + Host.log,
          why.empty() ? why : "HOST.CNF LOG: " + Host.log + ": " + why);
}

}  // namespace

std::string ConfigLineFault(const std::string& text) {
  if (text.empty()) return std::string();
  if (text.front() == ' ' || text.front() == '\t') return "starts with a blank";
  if (text.back() == ' ' || text.back() == '\t') return "ends in a blank";
  std::string upper = text;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 would be where char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (text != kAreaNotOffered && upper.find("NOT REMOVE") != std::string::npos)
    return std::string("an area not offered says exactly \"") + kAreaNotOffered + "\"";
  // A root ("\", "D:\") is a whole folder name of its own.
  const bool root = text.size() == 1 || (text.size() == 3 && text[1] == ':');
  if ((text.back() == '\\' || text.back() == '/') && !root)
    return "ends in \"" + std::string(1, text.back()) + "\": the door adds its own";
  return std::string();
}

int CheckBoard(const std::string& line, MachineProbe* probe, FILE* out) {
  InstallErrorExit(ReturnToTheCheck);
  g_probe = probe;
  Report r(out);
  if (!CheckHostConfig(r) || !CheckLumodiskConfig(r)) return r.Finish();
  const std::unique_ptr<CommandInterpreter> interpreter(probe->NewInterpreter(Host));
  // The result is ignored on purpose: the folders, programs and tape come from the two CNF files
  // and can be checked without a usable drop file.
  CheckDropFile(r, line);
  CheckRestoreDir(r, interpreter.get());
  CheckWorkDir(r);
  CheckUserInfo(r);
  CheckAreas(r);
  CheckPrograms(r, interpreter.get());
  CheckTape(r);
  CheckMonitor(r);
  CheckLog(r);
  return r.Finish();
}
