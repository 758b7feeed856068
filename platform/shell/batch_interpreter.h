// The DOS batch semantics: a batch file's lines run one by one, drive and
// directory changes, ECHO, CALL and chaining, and the search for the
// program a line names.  Programs are started through a ProgramLauncher;
// nothing here starts a process or reaches a shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/shell/program_launcher.h"

class BatchInterpreter {
 public:
  // `say` shows one line of the interpreter's own ("Bad command or file
  // name") on the local screen; the line end is added there.
  using SayLine = std::function<void(const std::string& line)>;
  BatchInterpreter(ProgramLauncher* launcher, SayLine say);

  // As CommandInterpreter::RunBatch, RefuseProgramsFrom and ProgramFor.
  BatchOutcome RunBatch(const std::string& dos_path);
  bool RefuseProgramsFrom(const std::string& dos_dir);
  std::string ProgramFor(const std::string& command) const;

 private:
  void Say(const std::string& text) const;
  void NotFound(const std::string& text);
  void RunBatchFile(std::string host_path, int depth);
  std::string RunLines(const std::vector<std::string>& lines, int depth);
  void ChangeDir(const std::string& path);
  std::string Locate(const std::string& command) const;
  std::string RefusedHostDir() const;
  bool Refused(const std::string& program) const;
  std::string RunCommand(const std::string& text, int depth, bool call);
  void Launch(const std::string& program, const std::vector<std::string>& argv);

  ProgramLauncher* launcher_;
  SayLine say_;
  std::string refused_dir_;  // DOS path; callers' files land there
  BatchOutcome outcome_;     // of the batch file that runs now
};
