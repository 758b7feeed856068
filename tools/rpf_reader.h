// The restore parameter file (RESTORE.RPF) that the door writes for the tape
// program:
//
//   /t C:\BBS\RESTORE /p 1 /k 0 /u 1 /m 0 /o 0
//   (one blank)
//   /b /b rhs /s "1:\BACKUP\AREA1\FILE.ZIP"
//
// /t names the target directory, each /s one file on tape volume 1.  Every
// other option is the tape program's business and is accepted and ignored.
#pragma once

#include <string>
#include <vector>

struct RestoreParams {
  std::string target;                // as written: a DOS or a host path
  std::vector<std::string> sources;  // "1:\base\area\name", in file order
};

// Reads the text of an RPF.  Lines end in CR LF or LF; quotes group blanks
// into one value.  false with the reason in *error (naming the line) when
// the file has no /t, an option without its value, an open quote, or a NUL.
bool ParseRpf(const std::string& text, RestoreParams* params, std::string* error);

// Reads and parses the RPF at a host path.
bool ReadRpfFile(const std::string& host_path, RestoreParams* params, std::string* error);
