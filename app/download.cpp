#include "app/download.h"

#include <vector>

#include "app/activities.h"
#include "app/caller_record.h"
#include "app/door_config.h"
#include "app/restore_list.h"
#include "dev/serial.h"
#include "door/door.h"
#include "platform/services.h"

namespace {

// How long the line must be quiet after a transfer before the menu, and the
// longest the door waits for that.
constexpr int kTailQuietMs = 500;
constexpr int kTailLongestMs = 3000;

struct LineOfCall {
  std::string port, speed;
};

LineOfCall ReadPortAndSpeed() {
  // A DOOR32.SYS was read whole at start-up, --line's rule applied to it.
  if (DoorState.Door32 != 0)
    return {DoorState.ComPort == 0 ? "local" : "1", std::to_string(DoorState.BaudRate)};
  LineOfCall line;
  // A drop file named on the command line is read where it is.
  if (DoorState.DropFile.empty()) DosEnterDir(DoorConfig.DoorSysDir);
  DosTextFile door_sys;
  OpenDropFile(door_sys, DoorState.DropFile.empty() ? "DOOR.SYS" : DoorState.DropFile);
  line.port = PortNumberFor(door_sys.ReadLine());
  line.speed = door_sys.ReadLine();
  door_sys.Close();
  // --line says where the caller is, whatever the drop file's line 1 says;
  // dsz finds that line through what the door hands its batch programs.
  if (DoorState.LineGiven == 2) line.port = "local";
  if (DoorState.LineGiven == 1 && (line.port == "local" || line.port.empty())) {
    line.port = std::string(1, '1');
  }
  return line;
}

// The names of the list that a restore for this caller brought back, still
// as it left them; the caller is told of each of the others.  Only plain
// file names count, whatever FILES.DAT holds.
std::vector<std::string> RestoredNamesOfTheList() {
  const CallerRecord record = ReadCallerRecord();
  std::vector<std::string> names, missing;
  DosTextFile list;
  list.OpenReadOwn("FILES.DAT");
  while (!list.Eof()) {
    std::string name = TrimField(list.ReadLine());
    if (!IsPlainFileName(name)) continue;
    (StillAsRestored(record, name) ? names : missing).push_back(name);
  }
  list.Close();
  if (!names.empty()) {
    for (const std::string& name : missing)
      PrintLine(name + " was not restored", kNoBell, kNewLine);
  }
  return names;
}

void WriteTempList(const std::vector<std::string>& names) {
  DosTextFile temp;
  temp.CreateOwn("TEMP.DAT");
  for (const std::string& name : names) temp.WriteLine("\"" + name + "\"");
  temp.Close();
}

// Gives the number of files the batch file sends.
int WriteDownloadBatch(const LineOfCall& line) {
  int files = 0;
  DosTextFile temp;
  temp.OpenReadOwn("TEMP.DAT");
  DosTextFile batch;
  batch.CreateOwn("DOWNLOAD.BAT");
  while (!temp.Eof()) {
    std::string name = QuotedField(temp.ReadLine());
    if (!IsPlainFileName(name)) continue;
    batch.WriteLine(DownloadLine(line.port, line.speed, name));
    ++files;
  }
  temp.Close();
  batch.Close();
  return files;
}

// A transfer program that failed is told to the caller before the menu
// comes back, and the log keeps how many files went; a download that went
// well says nothing more.
// The tail of the transfer must not arrive as the caller's keys.  rz can
// still answer a sender that has ended: where control bytes are escaped,
// lrzsz answers some headers twice, and the last answers come after sz has
// gone.  What arrives until the line has been quiet a moment is that tail;
// the wait is bounded, so a caller whose side keeps sending still gets the
// menu.  The tail keeps the transfer programs' own time, which no test clock
// makes faster: the quiet and the bound are real time, on the door's clock
// as many times longer as it runs faster.
void DiscardTransferTail() {
  const int64_t pace = Sys.clock->Pace();
  const int64_t quiet_ms = kTailQuietMs * pace;
  const int64_t longest_ms = kTailLongestMs * pace;
  const int64_t start = Sys.clock->MonotonicMs();
  int64_t quiet_since = start;
  ComDiscardInput();
  for (;;) {
    const int64_t now = Sys.clock->MonotonicMs();
    if (now - quiet_since >= quiet_ms || now - start >= longest_ms) return;
    Sys.idle->Wait(Sys.clock->RealMs(static_cast<int>(quiet_ms - (now - quiet_since))));
    if (ComRxEmpty() == 0) {
      ComDiscardInput();
      quiet_since = Sys.clock->MonotonicMs();
    }
  }
}

void ReportDownload(int files, const BatchOutcome& outcome) {
  if (outcome.failed == 0) return;
  const int sent = outcome.succeeded < files ? outcome.succeeded : files;
  const std::string count = std::to_string(sent) + " of " + std::to_string(files) + " files sent";
  LogEntry(std::string(kLogIndent) + count);
  NewLines(1);
  AnsiPrint("\x1b[0;1;31m");
  PrintLine(count, kRingBell, kNewLine);
  NewLines(1);
  PressAnyKey();
}

void HaveNotRestored() {
  PrintLine("            You haven't RESTORED any files yet!", kRingBell, kNewLine);
  PressAnyKey();
}

}  // namespace

std::string PortNumberFor(const std::string& line1) {
  if (line1 == "COM0:") return "local";
  if (line1 == "COM1:") return "1";
  if (line1 == "COM2:") return "2";
  return "";
}

std::string DownloadLine(const std::string& port, const std::string& speed, const std::string& name) {
  return "DSZ port " + port + " speed " + speed + " sz " + DoorConfig.RestoreDir + "\\" + name;
}

std::string QuotedField(const std::string& line) {
  size_t open = line.find('"');
  if (open == std::string::npos) return "";
  size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return "";
  return line.substr(open + 1, close - open - 1);
}

void DownloadJob() {
  LineOfCall line = ReadPortAndSpeed();
  DosEnterDir(DoorConfig.WorkDir);
  if (FileMissing("FILES.DAT") != 0) {
    HaveNotRestored();
    return;
  }
  // Only what a restore for this caller wrote is ever sent: never a file
  // that merely has a listed name (an earlier caller's, a sysop's).
  const std::vector<std::string> names = RestoredNamesOfTheList();
  if (names.empty()) {
    HaveNotRestored();
    return;
  }
  WriteTempList(names);
  if (line.port == "local") {
    LogEntry(std::string(kLogIndent) + "Attempted to DOWNLOAD in LOCAL mode - Aborted!");
    PrintLine("You cannot download in local mode", kRingBell, kNewLine);
    PressAnyKey();
    return;
  }
  PrintLine("Are you ready to Download ? (Y/N) : ", kNoBell, kSameLine);
  std::string answer(3, ' ');
  InputLine(answer);
  if (!answer.empty() && answer[0] == 'Y') {
    PrintLine("Starting the download process!....", kRingBell, kNewLine);
    LogEntry(std::string(kLogIndent) + "Started DOWNLOAD process at : " + TimeText());
    const int files = WriteDownloadBatch(line);
    ClearScreen();
    BatchOutcome outcome;
    {
      const ActivityScope sending(kDownloadRunningActivity);
      outcome = RunBatchFile("download.bat");
    }
    DiscardTransferTail();
    DosEnterDir(DoorConfig.WorkDir);
    LogEntry(std::string(kLogIndent) + "Ended DOWNLOAD process at :" + TimeText());
    ReportDownload(files, outcome);
  } else {
    LogEntry(std::string(kLogIndent) + "DOWNLOAD process [Aborted] by caller");
    PrintLine("I changed my mind I'd like the main menu, so...  ", kNoBell, kNewLine);
    PressAnyKey();
  }
}
