#include "app/machine_probe.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/factories.h"
#include "platform/linux/monitor_folder.h"
#include "tools/member_name.h"
#include "tools/tape_archive.h"

namespace {

class LinuxMachineProbe final : public MachineProbe {
 public:
  // A board without a BOARD name in HOST.CNF is known by its start
  // directory, as main() names it, before the check moves elsewhere.
  LinuxMachineProbe() {
    std::error_code ignored;
    start_dir_ = std::filesystem::current_path(ignored).string();
  }

  CommandInterpreter* NewInterpreter(const HostConfig& config) override {
    return NewLinuxCommandInterpreter(config, nullptr, nullptr, nullptr);
  }

  std::string UserName() override {
    const passwd* user = getpwuid(getuid());
    const std::string uid = "uid " + std::to_string(getuid());
    return user != nullptr ? std::string(user->pw_name) + " (" + uid + ")" : uid;
  }

  // As eztape and dsz run them: on the PATH they inherit from the door.
  std::string FindHelper(const std::string& name) override { return FindProgram(name); }

  // Only looked at: opening a port that a modem is on could drop its line.
  std::string WhyNoLineDevice(const std::string& path) override {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISCHR(st.st_mode)) return "not a serial device or pty";
    if (access(path.c_str(), R_OK | W_OK) != 0) return Refused(errno);
    return std::string();
  }

  // The test the door makes of a handed-down descriptor before it uses it.
  std::string WhyNoHandedLine(int fd) override {
    std::string error;
    const std::unique_ptr<SerialLine> line(NewInheritedLine(fd, &error));
    return line ? std::string() : error;
  }

  // The board's place under the first folder a door may use, both made as
  // the door's monitor makes them.
  std::string MonitorFolder(const HostConfig& config, std::string* why) override {
    const std::string place = BoardPlace(config.board.empty() ? start_dir_ : config.board);
    for (const std::string& folder : MonitorFolders(config)) {
      std::string wrong = PrepareMonitorFolder(folder);
      std::string board_dir = folder + "/" + place;
      if (wrong.empty()) wrong = PrepareMonitorFolder(board_dir);
      if (wrong.empty()) return board_dir;
      *why += (why->empty() ? "" : "; ") + folder + ": " + wrong;
    }
    return std::string();
  }

  std::string WhyNotAppendable(const std::string& host_path) override {
    // A log not there yet is made in its folder.
    const std::string target = access(host_path.c_str(), F_OK) == 0
                                   ? host_path
                                   : host_path.substr(0, host_path.rfind('/') + 1);
    if (access(target.c_str(), W_OK) == 0) return std::string();
    return Refused(errno);
  }

  bool ListTape(const std::string& tape, size_t* members, bool* device, std::string* why) override {
    TapeArchive archive(tape);
    members_.clear();
    const bool there = archive.Check(why);
    *device = archive.is_device();
    if (!there || !archive.List(&members_, why)) return false;
    *members = members_.size();
    // A tape cut short lists what comes before the cut: a restore of a file
    // after it would fail.
    *why = archive.damage();
    return why->empty();
  }

  int TapeFilesUnder(const std::string& source, std::string* folder) override {
    *folder = SourceToMemberName(source);
    const std::string prefix = *folder + "/";
    int count = 0;
    for (const TapeMember& member : members_) {
      const std::string name = FoldMemberName(member.name);
      if (member.type == '-' && name.size() > prefix.size() &&
          SameMember(name.substr(0, prefix.size()), prefix))
        ++count;
    }
    return count;
  }

 private:
  // The system's reason, taken before the user's name is looked up (which
  // may change errno), and who was refused.
  std::string Refused(int error) { return std::strerror(error) + (" for " + UserName()); }

  std::string start_dir_;
  std::vector<TapeMember> members_;
};

}  // namespace

MachineProbe* NewLinuxMachineProbe() { return new LinuxMachineProbe(); }
