#include "platform/linux/telnet_codec.h"

#include <libtelnet.h>

#include <string>

namespace {

// What the door agrees to.  ECHO: we echo, the caller's side does not.
// SGA both ways.  BINARY both ways whenever the other end asks (a transfer).
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

class TelnetCodec final : public LineCodec {
 public:
  explicit TelnetCodec(bool binary)
      : binary_(binary), telnet_(telnet_init(kOptions, &TelnetCodec::Event, 0, this)) {}
  ~TelnetCodec() override {
    if (telnet_ != nullptr) telnet_free(telnet_);
  }

  std::string Greeting() override {
    std::string wire;
    sink_ = &wire;
    if (binary_) {
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
      telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    } else {
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    }
    sink_ = nullptr;
    return wire;
  }

  void Encode(const uint8_t* bytes, size_t count, std::string* wire) override {
    sink_ = wire;
    telnet_send(telnet_, reinterpret_cast<const char*>(bytes), count);
    sink_ = nullptr;
  }

  void Decode(const uint8_t* bytes, size_t count, std::string* data, std::string* reply) override {
    sink_ = reply;
    data_ = data;
    telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), count);
    sink_ = nullptr;
    data_ = nullptr;
  }

 private:
  static void Event(telnet_t* /*telnet*/, telnet_event_t* event, void* user) {
    auto* self = static_cast<TelnetCodec*>(user);
    switch (event->type) {
      case TELNET_EV_SEND:
        if (self->sink_ != nullptr) self->sink_->append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_DATA:
        self->TakeData(event->data.buffer, event->data.size);
        break;
      default:
        // Commands, negotiations (libtelnet answers them), subnegotiations
        // and warnings: nothing of them is the caller's keys.
        break;
    }
  }

  // The Enter key comes as CR NUL or CR LF from a telnet client that is not
  // in BINARY mode; the door wants the CR alone.  A transfer wants every byte.
  void TakeData(const char* bytes, size_t size) {
    if (data_ == nullptr) return;
    if (binary_) {
      data_->append(bytes, size);
      return;
    }
    for (size_t i = 0; i < size; ++i) {
      const char c = bytes[i];
      if (after_cr_ && (c == '\0' || c == '\n')) {
        after_cr_ = false;
        continue;
      }
      after_cr_ = c == '\r';
      data_->push_back(c);
    }
  }

  const bool binary_;
  telnet_t* telnet_;
  std::string* sink_ = nullptr;
  std::string* data_ = nullptr;
  bool after_cr_ = false;
};

}  // namespace

std::unique_ptr<LineCodec> NewTelnetCodec(bool binary) {
  return std::make_unique<TelnetCodec>(binary);
}

std::string TelnetEndBinary() {
  const char bytes[] = {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_WONT),
                        static_cast<char>(TELNET_TELOPT_BINARY), static_cast<char>(TELNET_IAC),
                        static_cast<char>(TELNET_DONT), static_cast<char>(TELNET_TELOPT_BINARY)};
  return std::string(bytes, sizeof bytes);
}
