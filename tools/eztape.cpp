/*
 * Restores the files named in a parameter file from a tape into a target directory. EztapeMain
 * checks the arguments, host setup, parameter file, target and tape, takes the tape lock, then
 * hands over to RestoreFromTape, which lists the tape once and looks up each wanted source in that
 * list. Each match is written under a hidden temporary name and renamed when complete, so a broken
 * restore does not leave a partial file under the real name. The temporary path also sits in a
 * global, which the signal handler reads to clean up.
 */
#include "tools/eztape.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tools/host_setup.h"
#include "tools/member_name.h"
#include "tools/tape_lock.h"

namespace {

// The temporary file being written, removed when a signal ends us midway.
char g_temp_path[PATH_MAX];

// Only unlink and _exit are used because both are allowed inside a signal handler; exit would
// flush stdio that the signal may have interrupted. The status follows the shell's way: SIGINT (2)
// gives 130.
void RemoveTempAndExit(int signal_number) {
  if (g_temp_path[0]) unlink(g_temp_path);
  _exit(128 + signal_number);
}

// Signals are held back during the copy, so the handler cannot run on a half-written path. An
// empty path means there is nothing to remove.
void SetTempPath(const std::string& path) {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  size_t n = path.size() < sizeof g_temp_path - 1 ? path.size() : sizeof g_temp_path - 1;
  std::memcpy(g_temp_path, path.data(), n);
  g_temp_path[n] = '\0';
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void InstallCleanup() {
  struct sigaction sa {};
  sa.sa_handler = RemoveTempAndExit;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGHUP, SIGINT, SIGTERM}) sigaction(s, &sa, nullptr);
}

const char* TypeWord(char type) {
  switch (type) {
    case 'd': return "a directory";
    case 'l': return "a symbolic link";
    case 'h': return "a hard link";
    case 'c': return "a character device";
    case 'b': return "a block device";
    case 'p': return "a pipe";
    default: return "not a plain file";
  }
}

bool SameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// TempFileName writes these and TempFileOwner reads them back, so a change here also stops older
// leftovers from being recognized. They must stay arrays: sizeof is used to get their lengths.
constexpr char kTempPrefix[] = ".eztape-";
constexpr char kTempSuffix[] = ".tmp";

}  // namespace

std::string TempFileName(pid_t pid, int n) {
  return kTempPrefix + std::to_string(pid) + "-" + std::to_string(n) + kTempSuffix;
}

// The reverse of TempFileName: ".eztape-1234-1.tmp" has the middle "1234-1", its dash is at 4, and
// the result is 1234. Any other shape gives 0, so a stranger's file is not taken for ours. At most
// nine digits are accepted before the dash, which keeps the number within a 32-bit pid_t.
pid_t TempFileOwner(const std::string& name) {
  const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kTempPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
    return 0;
  const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 9 || dash + 1 == middle.size() ||
      middle.find_first_not_of("0123456789-") != std::string::npos ||
      middle.find('-', dash + 1) != std::string::npos)
    return 0;
  return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

namespace {

// An eztape killed outright (SIGKILL, a crash, the power) left its member
// half written under a hidden name: once its process is gone, nothing will
// finish or remove it but us.  Files of a process that still runs (another
// node's eztape) stay.
void RemoveLeftovers(const std::string& target_dir, FILE* out) {
  DIR* dir = opendir(target_dir.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const pid_t owner = TempFileOwner(name);
    // Zero must be skipped before kill, where it would mean our own process group.
    if (owner <= 0 || owner == getpid()) continue;
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH proves it gone;
    // EPERM means it runs under another user, so its file stays.
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    if (unlinkat(dirfd(dir), name.c_str(), 0) == 0)
      std::fprintf(out, "eztape: removed %s, left by an eztape that ended midway\n", name.c_str());
  }
  closedir(dir);
}

// The words for a write that failed: a full disk is said to be one.
std::string WriteFailure(int error_number, const std::string& target_dir) {
  if (error_number == ENOSPC || error_number == EDQUOT) return "the disk of " + target_dir + " is full";
  return std::string("cannot write it: ") + std::strerror(error_number);
}

// Pulls one member into a temporary file of the target directory and gives
// it its name only when every byte is there.
// *stamp: what the file is once it has its name.
bool RestoreOne(TapeArchive* tape, const TapeMember& member, int occurrence,
                const std::string& target_dir, const std::string& name, FileStamp* stamp,
                std::string* error) {
  static int counter = 0;
  std::string temp = target_dir + "/" + TempFileName(getpid(), ++counter);
  std::string final_path = target_dir + "/" + name;
  // Set before open, so that a signal arriving right after the file is created still finds its
  // name. If the file is not there yet, the handler's unlink simply fails.
  SetTempPath(temp);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot write in " + target_dir + ": " + std::strerror(errno);
    SetTempPath("");
    return false;
  }
  bool ok = tape->Extract(member.name, occurrence, fd, error);
  if (!ok && *error == kTapeDiskFull) *error = WriteFailure(ENOSPC, target_dir);
  struct stat st {};
  if (ok && (fstat(fd, &st) != 0 || st.st_size != member.size)) {
    *error = "the tape gave " + std::to_string(st.st_size) + " bytes of " +
             std::to_string(member.size);
    ok = false;
  }
  // Forces the data out before the rename, so a late write error is caught while the file still
  // has its temporary name.
  if (ok && fsync(fd) != 0) {
    *error = WriteFailure(errno, target_dir);
    ok = false;
  }
  // Every byte is written: the stamp the file keeps under its name.
  if (ok && !FileStampOfDescriptor(fd, stamp)) {
    *error = std::string("cannot look at it: ") + std::strerror(errno);
    ok = false;
  }
  // close comes first in the test so that it runs after an earlier failure too; its own error is
  // reported only when there is no earlier one to hide.
  if (close(fd) != 0 && ok) {
    *error = WriteFailure(errno, target_dir);
    ok = false;
  }
  // rename replaces whatever has the name, a link too, never writing
  // through it.
  if (ok && rename(temp.c_str(), final_path.c_str()) != 0) {
    *error = "cannot name it " + final_path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  SetTempPath("");
  return ok;
}

}  // namespace

// The last acceptable match wins, so of several copies the one furthest along the tape is chosen.
// With matches at 0, 3 and 5, and 5 badly named, it returns 3 with refusal filled in; refusal
// therefore matters only when the result is -1. folded_key must already be folded.
int FindMember(const std::vector<TapeMember>& members, const std::string& folded_key,
               std::string* refusal) {
  int found = -1;
  refusal->clear();
  for (size_t i = 0; i < members.size(); ++i) {
    if (!SameMember(FoldMemberName(members[i].name), folded_key)) continue;
    std::string why;
    if (!CheckMemberName(members[i].name, &why)) {
      *refusal = "the tape holds it as \"" + members[i].name + "\", " + why;
      continue;
    }
    found = static_cast<int>(i);
  }
  return found;
}

int RestoreFromTape(TapeArchive* tape, const RestoreParams& params, const std::string& target_dir,
                    FILE* out, FILE* err, const RestoreRecord& record) {
  std::vector<TapeMember> members;
  std::string error;
  RemoveLeftovers(target_dir, out);
  if (!tape->List(&members, &error)) {
    std::fprintf(err, "eztape: %s\n", error.c_str());
    return kEztapeFailed;
  }
  // A damaged tape: what can be read whole is restored all the same.
  const bool damaged = !tape->damage().empty();
  if (damaged) std::fprintf(out, "eztape: %s\n", tape->damage().c_str());
  size_t restored = 0;
  // Each source stands alone: a refusal or failure is reported and the loop goes on, and only the
  // final count shows it.
  for (const std::string& source : params.sources) {
    std::string name = ListNameOf(source);
    std::string why;
    if (!CheckSource(source, &why)) {
      std::fprintf(out, "eztape: \"%s\" refused: %s\n", source.c_str(), why.c_str());
      continue;
    }
    int index = FindMember(members, SourceToMemberName(source), &why);
    if (index < 0) {
      if (!why.empty()) std::fprintf(out, "eztape: %s refused: %s\n", name.c_str(), why.c_str());
      if (damaged) {
        std::fprintf(out, "eztape: %s not restored: it is not on the part of the tape that can be read\n",
                     name.c_str());
      } else {
        std::fprintf(out, "eztape: %s is not on the tape\n", name.c_str());
      }
      continue;
    }
    const TapeMember& member = members[static_cast<size_t>(index)];
    if (member.type != '-') {
      std::fprintf(out, "eztape: %s refused: on the tape it is %s\n", name.c_str(),
                   TypeWord(member.type));
      continue;
    }
    // Extract is told which copy of an exact name to take, counting from 1. If A.ZIP is at 0 and 2
    // and index is 2, occurrence is 2. Names that match only after folding are not counted.
    int occurrence = 0;
    for (int i = 0; i <= index; ++i)
      if (members[static_cast<size_t>(i)].name == member.name) ++occurrence;
    FileStamp stamp;
    if (!RestoreOne(tape, member, occurrence, target_dir, name, &stamp, &error)) {
      std::fprintf(out, "eztape: %s not restored: %s\n", name.c_str(), error.c_str());
      continue;
    }
    // Noted only after the rename succeeded, so the record gets no file that failed.
    record.Note(name, stamp);
    ++restored;
    std::fprintf(out, "eztape: %s restored (%lld bytes)\n", name.c_str(), member.size);
    std::fflush(out);
  }
  std::fprintf(out, "eztape: %zu of %zu files restored\n", restored, params.sources.size());
  std::fflush(out);
  // An empty source list counts as all restored, since 0 equals 0.
  return restored == params.sources.size() ? kEztapeAllRestored : kEztapeSomeMissing;
}

int EztapeMain(int argc, char** argv, FILE* out, FILE* err) {
  InstallCleanup();
  const char* usage = "usage: eztape RESTORE /w <volume> /f <parameter file>\n";
  if (argc < 2 || !SameText(argv[1], "RESTORE")) {
    std::fputs(argc < 2 ? usage : "eztape: only RESTORE is done here\n", err);
    return kEztapeFailed;
  }
  std::string rpf_dos;
  // Words other than /f and its value are passed over, and the last /f wins. A /f with nothing
  // after it leaves the path empty and brings up the usage line.
  for (int i = 2; i < argc; ++i)
    if (SameText(argv[i], "/f") && i + 1 < argc) rpf_dos = argv[++i];
  if (rpf_dos.empty()) {
    std::fputs(usage, err);
    return kEztapeFailed;
  }

  HostConfig config;
  std::string error, rpf_path, target_dir;
  RestoreParams params;
  if (!SetUpHost("eztape", &config, &error) || !ToHostPath(rpf_dos, &rpf_path, &error)) {
    std::fprintf(err, "eztape: %s\n", error.c_str());
    return kEztapeFailed;
  }
  if (!ReadRpfFile(rpf_path, &params, &error)) {
    std::fprintf(err, "eztape: cannot read the parameter file %s: %s\n", rpf_dos.c_str(),
                 error.c_str());
    return kEztapeFailed;
  }
  struct stat st;
  if (!ToHostPath(params.target, &target_dir, &error) || stat(target_dir.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    std::fprintf(err, "eztape: the target directory %s is not there\n", params.target.c_str());
    return kEztapeFailed;
  }
  if (config.tape.empty()) {
    std::fputs("eztape: no tape: HOST.CNF names none (TAPE = /dev/nst0 or an archive)\n", err);
    return kEztapeFailed;
  }

  TapeArchive tape(config.tape);
  // Stays in scope until RestoreFromTape returns, so listing and extracting both happen after the
  // lock is taken.
  TapeLock lock;
  if (!tape.Check(&error) ||
      !lock.Acquire(tape.path(), tape.is_device(),
                    [out] {
                      std::fputs("eztape: tape in use by another node, waiting...\n", out);
                      std::fflush(out);
                    },
                    &error)) {
    std::fprintf(err, "eztape: %s\n", error.c_str());
    return kEztapeFailed;
  }
  std::fprintf(out, "eztape: restoring %zu files from %s into %s\n", params.sources.size(),
               tape.path().c_str(), target_dir.c_str());
  std::fflush(out);
  // The door's record is looked for only now: a restore that never began
  // has nothing to note.
  std::string record_path;
  // Without a usable record path the restore still goes ahead, with an empty path given to
  // RestoreRecord.
  if (!ToHostPath(RecordBeside(rpf_dos), &record_path, &error)) record_path.clear();
  return RestoreFromTape(&tape, params, target_dir, out, err, RestoreRecord(record_path));
}
