// Reading a batch file as the DOS command interpreter reads it: lines, what
// each line asks for, and the arguments of a command.  Pure functions, no
// file or process is touched here.
#pragma once

#include <string>
#include <vector>

enum class BatchLineKind {
  kNothing,     // empty, REM, a label, ECHO OFF / ON, a line that was only "@"
  kDrive,       // "C:" alone: select the drive
  kChangeDir,   // CD / CHDIR; an empty path shows the current directory
  kEcho,        // ECHO text (ECHO. for an empty line)
  kCall,        // CALL command: a batch file run this way returns here
  kCommand,     // anything else: an external command or a batch file
};

struct BatchLine {
  BatchLineKind kind = BatchLineKind::kNothing;
  int drive = -1;       // kDrive: 0 = A
  std::string text;     // kChangeDir: the path; kEcho: the text;
                        // kCall, kCommand: the command and its arguments
};

// The lines of a batch file: each ends in CR LF or LF alone, a last line
// without a line end counts, and a Ctrl-Z ends the file as it did on DOS.
std::vector<std::string> SplitBatchLines(const std::string& contents);

// What one line asks for.  A leading "@" (which only hides the line) and the
// blanks and tabs around the line do not matter.
BatchLine ClassifyBatchLine(const std::string& raw);

// Splits a command line as DOS programs split theirs: blanks and tabs
// separate words, double quotes group blanks into a word and are removed
// ("" is an empty word).  Nothing else is special: ; | > $( ` & stay as they
// are, so no caller's text can become anything but a word.
std::vector<std::string> SplitDosArguments(const std::string& text);
