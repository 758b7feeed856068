#include "app/caller_record.h"

#include <cctype>

#include "app/door_config.h"
#include "app/restore_list.h"
#include "door/door.h"

namespace {

// More than any restore list asks for; a record grown past it was not
// written by the door or its tape program.
constexpr size_t kMostNotes = 64;

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string InRestoreDir(const std::string& name) { return DoorConfig.RestoreDir + "\\" + name; }

bool Unchanged(const RestoredFile& file) {
  FileStamp now;
  return DosFileStampOf(InRestoreDir(file.name), &now) && now == file.stamp;
}

}  // namespace

CallerRecord ReadCallerRecord() {
  CallerRecord record;
  // A link or a device at its name is no record of the door's.
  if (FileMissing(kCallerRecord) != 0 || !DosIsPlainFile(kCallerRecord)) return record;
  DosTextFile file;
  file.OpenReadOwn(kCallerRecord);
  record.present = true;
  if (!file.Eof()) record.user = file.ReadLine();
  if (!file.Eof()) record.node = file.ReadLine();
  while (!file.Eof() && record.restored.size() < kMostNotes) {
    RestoredFile note;
    if (ParseFileStampLine(file.ReadLine(), &note.name, &note.stamp) && IsPlainFileName(note.name))
      record.restored.push_back(note);
  }
  file.Close();
  return record;
}

void WriteCallerRecord(const CallerRecord& record) {
  DosTextFile file;
  file.CreateOwn(kCallerRecord);
  file.WriteLine(record.user);
  file.WriteLine(record.node);
  for (const RestoredFile& note : record.restored)
    file.WriteLine(FileStampLine(note.name, note.stamp));
  file.Close();
}

bool StillAsRestored(const CallerRecord& record, const std::string& name) {
  // The last note of a name is the file a later restore put in its place.
  for (auto note = record.restored.rbegin(); note != record.restored.rend(); ++note) {
    if (SameName(note->name, name)) return Unchanged(*note);
  }
  return false;
}

void RemoveRestoredFiles(CallerRecord* record) {
  for (const RestoredFile& note : record->restored)
    DosDeleteIfStamped(InRestoreDir(note.name), note.stamp);
  record->restored.clear();
}

void ForgetChangedFiles(CallerRecord* record) {
  std::vector<RestoredFile> kept;
  for (const RestoredFile& note : record->restored) {
    if (Unchanged(note)) kept.push_back(note);
  }
  record->restored = kept;
}
