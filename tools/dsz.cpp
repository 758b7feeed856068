#include "tools/dsz.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/child_process.h"
#include "platform/linux/telnet_codec.h"
#include "tools/host_setup.h"
#include "tools/progress_batcher.h"
#include "tools/zmodem_relay.h"

namespace {

// How long sz has to end after the relay is over before it is stopped.
constexpr int kSzEndMs = 10000;

bool IsKeyword(const char* word) {
  return strcasecmp(word, "port") == 0 || strcasecmp(word, "speed") == 0 ||
         strcasecmp(word, "sz") == 0;
}

// The line as the relay wants it: raw bytes, 8 bits, the speed asked for,
// CTS flow on a real port, no modem-control hang-up, and no DTR drop when
// it is closed (the BBS keeps the caller).
int OpenLine(const std::string& device, long speed, termios* saved, std::string* error) {
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open the line " + device + ": " + std::strerror(errno);
    return -1;
  }
  if (tcgetattr(fd, saved) != 0) {
    *error = device + " is not a serial line: " + std::strerror(errno);
    close(fd);
    return -1;
  }
  termios t = *saved;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD | CRTSCTS;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (unsigned code = LineSpeedCode(speed)) {
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
  }
  if (tcsetattr(fd, TCSADRAIN, &t) != 0) {
    *error = "cannot set up the line " + device + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

// Gives the line back as we found it, except that it never gains HUPCL.
void CloseLine(int fd, termios saved) {
  saved.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  tcsetattr(fd, TCSADRAIN, &saved);
  close(fd);
}

}  // namespace

unsigned LineSpeedCode(long speed) {
  switch (speed) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
  }
}

bool ParseDszArgs(int argc, char** argv, DszArgs* args, std::string* error) {
  *args = DszArgs{};
  const char* usage = "usage: dsz port <1|2> speed <bit/s> sz <file>";
  std::string port;
  bool have_port = false, have_speed = false;
  int i = 1;
  while (i < argc) {
    const char* word = argv[i++];
    if (strcasecmp(word, "sz") == 0) {
      while (i < argc) args->files.emplace_back(argv[i++]);
      break;
    }
    bool is_port = strcasecmp(word, "port") == 0;
    if (!is_port && strcasecmp(word, "speed") != 0) {
      *error = std::string("\"") + word + "\" is not understood; " + usage;
      return false;
    }
    // The door writes "port  speed" when the caller is on no port it knows.
    std::string value = (i < argc && !IsKeyword(argv[i])) ? argv[i++] : "";
    if (is_port) {
      port = value;
      have_port = true;
    } else {
      args->speed = value;
      have_speed = true;
    }
  }
  if (!have_port || port.empty()) {
    *error = "no port number: the caller is not on COM1 or COM2; " + std::string(usage);
    return false;
  }
  if (port != "1" && port != "2") {
    *error = "port " + port + " is not COM1 or COM2";
    return false;
  }
  args->port = port[0] - '0';
  if (!have_speed || args->speed.empty() ||
      args->speed.find_first_not_of("0123456789") != std::string::npos) {
    *error = "no line speed (speed <bit/s>); " + std::string(usage);
    return false;
  }
  if (args->files.empty()) {
    *error = std::string("no file to send; ") + usage;
    return false;
  }
  return true;
}

namespace {

// A descriptor number as the door writes it: digits only.
bool DescriptorNumber(const std::string& text, int* fd) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *fd = std::stoi(text);
  return fcntl(*fd, F_GETFL) >= 0;
}

}  // namespace

bool DszLineFrom(const std::string& value, const std::string& port_device, DszLine* line,
                 std::string* error) {
  *line = DszLine{};
  if (value.rfind("fd:", 0) != 0) {
    line->device = value.empty() ? port_device : value;
    return true;
  }
  const std::string fds = value.substr(3);
  const size_t comma = fds.find(',');
  const std::string in = fds.substr(0, comma);
  const std::string out = comma == std::string::npos ? in : fds.substr(comma + 1);
  if (!DescriptorNumber(in, &line->in) || !DescriptorNumber(out, &line->out)) {
    *line = DszLine{};
    *error = "LUMODISK_LINE=" + value + " names no open line";
    return false;
  }
  return true;
}

int SendWithSz(const std::string& device, long speed, const std::vector<std::string>& files,
               std::string* error, int progress_fd) {
  DszLine line;
  line.device = device;
  return SendOverLine(line, speed, files, error, progress_fd);
}

int SendOverLine(const DszLine& how, long speed, const std::vector<std::string>& files,
                 std::string* error, int progress_fd) {
  const std::string sz = FindProgram("sz");
  if (sz.empty()) {
    *error = "sz is not installed (not found on PATH; it comes with lrzsz)";
    return kDszFailed;
  }
  termios saved{};
  int line = how.in, line_out = how.out;
  if (!how.device.empty()) {
    line = line_out = OpenLine(how.device, speed, &saved, error);
    if (line < 0) return kDszFailed;
  }
  // A device is ours to close; descriptors handed down are the door's.
  auto give_back = [&] {
    if (!how.device.empty()) CloseLine(line, saved);
  };
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    *error = std::string("cannot make a socket pair: ") + std::strerror(errno);
    give_back();
    return kDszFailed;
  }
  ChildSpec spec;
  spec.program = sz;
  // -v alone: sz still says what fails (its retries, a file it cannot
  // open, an incomplete transfer) but makes no report after every block;
  // the relay's count stands in for that.  -e: every control byte escaped,
  // for a host that rewrites some on the way (an LF that becomes CR LF).
  spec.argv = how.escape ? std::vector<std::string>{"sz", "-v", "-e", "--"}
                         : std::vector<std::string>{"sz", "-v", "--"};
  spec.argv.insert(spec.argv.end(), files.begin(), files.end());
  spec.env = ChildEnvironment({});
  spec.in = pair[1];
  spec.out = pair[1];
  ProgressBatcher progress(progress_fd >= 0 ? progress_fd : STDERR_FILENO);
  spec.err = progress.WriteFd() >= 0 ? progress.WriteFd() : progress_fd;
  ChildProcess child(spec);
  close(pair[1]);
  progress.Started();
  if (!child.Started()) {
    *error = "cannot start sz: " + child.error().Text();
    close(pair[0]);
    give_back();
    return kDszFailed;
  }
  // Over telnet the transfer runs in BINARY both ways, asked for first and
  // given up after the last byte, so the door's line is as it was.
  std::unique_ptr<LineCodec> codec = how.telnet ? NewTelnetCodec(true) : nullptr;
  RelayOutcome outcome =
      RelayZmodem(line, line_out, pair[0], codec.get(),
                  how.telnet ? TelnetEndBinary() : std::string(), progress.Sent());
  // Closing our end tells an sz whose line failed that it is over.
  close(pair[0]);
  const int status = child.WaitFor(kSzEndMs) ? child.Status() : child.Stop();
  progress.Finish();
  give_back();
  if (!outcome.line_ok) {
    *error = outcome.error;
    return status != 0 ? status : 1;
  }
  return status;
}

int DszMain(int argc, char** argv, FILE* err) {
  // A caller who hangs up must not end us by SIGPIPE before sz is reaped.
  signal(SIGPIPE, SIG_IGN);
  DszArgs args;
  HostConfig config;
  std::string error;
  if (!ParseDszArgs(argc, argv, &args, &error) || !SetUpHost("dsz", &config, &error)) {
    std::fprintf(err, "dsz: %s\n", error.c_str());
    return kDszFailed;
  }
  std::vector<std::string> files;
  for (const std::string& dos : args.files) {
    std::string host;
    struct stat st;
    if (!ToHostPath(dos, &host, &error) || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(err, "dsz: %s: no such file\n", dos.c_str());
      return kDszFailed;
    }
    files.push_back(host);
  }
  long speed = std::strtol(args.speed.c_str(), nullptr, 10);
  if (LineSpeedCode(speed) == 0)
    std::fprintf(err, "dsz: %s bit/s is not a line speed; the line keeps its own\n",
                 args.speed.c_str());
  DszLine line;
  const char* handed = std::getenv("LUMODISK_LINE");
  if (!DszLineFrom(handed != nullptr ? handed : "", config.com[args.port - 1], &line, &error)) {
    std::fprintf(err, "dsz: %s\n", error.c_str());
    return kDszFailed;
  }
  const char* telnet = std::getenv("LUMODISK_TELNET");
  line.telnet = telnet != nullptr && std::strcmp(telnet, "yes") == 0;
  line.escape = config.zmodem_escape;
  int status = SendOverLine(line, speed, files, &error);
  if (!error.empty()) std::fprintf(err, "dsz: %s\n", error.c_str());
  return status;
}
