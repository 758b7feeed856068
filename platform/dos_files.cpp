// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "platform/dos_files.h"
#include <cstdlib>
HostConfig Host;
static ErrorExitHandler g_exit = nullptr;
void InstallErrorExit(ErrorExitHandler h) { g_exit = h; }
// The handler runs first; when none is installed, or when it returns, the process ends with status
// 1, so control never comes back to the caller. _Exit skips atexit handlers and static
// destructors.
void DosFail(int n) { if (g_exit) g_exit(n); std::_Exit(1); }
int DosErrorFromErrno(int) { return kErrDeviceIo; }
// Leaves the configuration and the error text as the caller passed them.
bool ReadHostConfig(const std::string&, HostConfig*, std::string*) { return true; }
void DosInitDrives(const HostConfig&) {}
// The path comes back unchanged and the error argument is not written, so a caller that reads it
// must set it beforehand.
std::string DosHostPath(const std::string& p, int*) { return p; }
// Drives count from 0 for A:, so 2 is C:.
int DosCurrentDrive() { return 2; }
bool DosSelectDrive(int) { return true; }
bool DosCurrentDir(int, std::string* d) { d->clear(); return true; }
void DosChDir(const std::string&) {}
int DosTryChDir(const std::string&) { return 0; }
bool DosCanOpenForRead(const std::string&) { return false; }
void DosDelete(const std::string&) {}
void DosCloseAllFiles() {}
DosTextFile::DosTextFile() {}
DosTextFile::~DosTextFile() {}
void DosTextFile::OpenRead(const std::string&) {}
void DosTextFile::Create(const std::string&) {}
void DosTextFile::Append(const std::string&) {}
// Reports the end at once, so a loop that tests Eof() before ReadLine() runs zero times.
bool DosTextFile::Eof() { return true; }
std::string DosTextFile::ReadLine() { return {}; }
void DosTextFile::WriteLine(const std::string&) {}
void DosTextFile::Write(const std::string&) {}
void DosTextFile::Close() {}
bool DosTextFile::Fill() { return false; }
DosRecordFile::DosRecordFile() {}
DosRecordFile::~DosRecordFile() {}
void DosRecordFile::Open(const std::string&, bool) {}
long DosRecordFile::Size() { return 0; }
size_t DosRecordFile::ReadRecord(long, uint8_t*) { return 0; }
void DosRecordFile::Close() {}
