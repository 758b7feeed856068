// The inside of the DOS file services, shared by their units: the files the
// door holds open, and the host path of a file or the error exit.
#pragma once

#include <string>

class DosTextFile;
class DosRecordFile;

void RegisterOpenFile(DosTextFile* file);
void ForgetOpenFile(DosTextFile* file);
void RegisterOpenFile(DosRecordFile* file);
void ForgetOpenFile(DosRecordFile* file);

// The host path of a file named by a DOS path; the error exit when it
// cannot be resolved (an unmapped drive letter: "drive not ready").
std::string HostFileOrFail(const std::string& dos_path);
