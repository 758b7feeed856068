#include "app/download.h"

#include "app/door_config.h"
#include "app/restore_list.h"
#include "dev/serial.h"
#include "door/door.h"
#include "platform/services.h"

namespace {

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

void WriteTempList() {
  DosTextFile list;
  list.OpenReadOwn("FILES.DAT");
  DosTextFile temp;
  temp.CreateOwn("TEMP.DAT");
  while (!list.Eof()) {
    std::string name = TrimField(list.ReadLine());
    // Only plain file names go on to the batch file, whatever FILES.DAT holds.
    if (IsPlainFileName(name)) temp.WriteLine("\"" + name + "\"");
  }
  list.Close();
  temp.Close();
}

void WriteDownloadBatch(const LineOfCall& line) {
  DosTextFile temp;
  temp.OpenReadOwn("TEMP.DAT");
  DosTextFile batch;
  batch.CreateOwn("DOWNLOAD.BAT");
  while (!temp.Eof()) {
    std::string name = QuotedField(temp.ReadLine());
    if (IsPlainFileName(name)) batch.WriteLine(DownloadLine(line.port, line.speed, name));
  }
  temp.Close();
  batch.Close();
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
    PrintLine("            You haven't RESTORED any files yet!", kRingBell, kNewLine);
    PressAnyKey();
    return;
  }
  WriteTempList();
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
    WriteDownloadBatch(line);
    ClearScreen();
    const ActivityScope sending(Activity::kDownloadRunning);
    RunBatchFile("download.bat");
    // The tail of the transfer must not arrive as the caller's keys.
    ComDiscardInput();
    DosEnterDir(DoorConfig.WorkDir);
    LogEntry(std::string(kLogIndent) + "Ended DOWNLOAD process at :" + TimeText());
  } else {
    LogEntry(std::string(kLogIndent) + "DOWNLOAD process [Aborted] by caller");
    PrintLine("I changed my mind I'd like the main menu, so...  ", kNoBell, kNewLine);
    PressAnyKey();
  }
}
