// The caller on a TCP connection the door makes (--line tcp:HOST:PORT): the
// BBS listens there and hands the caller to whoever connects.  The door owns
// this connection and closes it at the end.  The BBS's SIGHUP, which may
// come before it closes its end, is the caller hanging up.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure_report.h"
#include "platform/linux/descriptor_line.h"
#include "platform/linux/factories.h"
#include "platform/linux/termination_signals.h"

namespace {

class TcpLine final : public DescriptorLine {
 public:
  TcpLine(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {
    TakeHangUpAsCallers(WakeFd());
  }
  ~TcpLine() override {
    CloseBeforeDestruction();
    TakeHangUpAsCallers(-1);  // the wake-up closes with the line
  }

 protected:
  bool Attach(int /*port_index*/, int* in_fd, int* out_fd) override {
    const int fd = Connect();
    if (fd < 0) return false;
    *in_fd = fd;
    *out_fd = fd;
    return true;
  }
  void Detach(int in_fd, int /*out_fd*/) override { close(in_fd); }
  bool SignalCarrier(int /*fd*/) override { return !CallerHangUpSignalled(); }
  std::string LineName() const override { return "tcp:" + host_ + ":" + port_; }

 private:
  int Connect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found);
    if (gai != 0) {
      NoteFailure("--line tcp:" + host_ + ":" + port_ + ": " + gai_strerror(gai));
      return -1;
    }
    int fd = -1, error = 0;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
      fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) {
        error = errno;
        continue;
      }
      if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        error = errno;
        close(fd);
        fd = -1;
      }
    }
    freeaddrinfo(found);
    if (fd < 0) {
      NoteFailure("--line tcp:" + host_ + ":" + port_ + ": cannot connect: " + std::strerror(error));
      return -1;
    }
    // The caller's keys and the echo go out at once, not after 40 ms.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
  }

  const std::string host_;
  const std::string port_;
};

}  // namespace

SerialLine* NewTcpLine(const std::string& host, const std::string& port) {
  return new TcpLine(host, port);
}
