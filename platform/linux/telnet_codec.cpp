#include "platform/linux/telnet_codec.h"

#include <libtelnet.h>

#include <array>
#include <string>

namespace {

// What the door agrees to.  ECHO: we echo, the caller's side does not.
// SGA both ways.  BINARY both ways whenever the other end asks (a transfer).
// Every other option is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// Takes every subnegotiation out of what arrives before libtelnet sees it.
// None of the options the door agrees to has one, and libtelnet acts on
// some whatever was agreed: "IAC SB COMPRESS2 IAC SE" from the other end
// would have it inflate everything after it.  What passes holds no IAC SB,
// so libtelnet's parser only ever meets data, commands and negotiations,
// which this one follows byte for byte; a subnegotiation's body is dropped
// as it comes, so its length costs nothing.
class SubnegotiationFilter {
 public:
  void Filter(const uint8_t* bytes, size_t count, std::string* kept) {
    for (size_t i = 0; i < count; ++i) Step(bytes[i], kept);
  }

 private:
  enum class State { kData, kIac, kOption, kSbOption, kSb, kSbIac };

  void Step(uint8_t b, std::string* kept) {
    switch (state_) {
      case State::kData:
        // An IAC waits until the byte after it says whether it starts a
        // subnegotiation.
        if (b == TELNET_IAC)
          state_ = State::kIac;
        else
          kept->push_back(static_cast<char>(b));
        break;
      case State::kIac:
        AfterIac(b, kept);
        break;
      case State::kOption:
        kept->push_back(static_cast<char>(b));
        state_ = State::kData;
        break;
      case State::kSbOption:
        state_ = State::kSb;
        break;
      case State::kSb:
        if (b == TELNET_IAC) state_ = State::kSbIac;
        break;
      case State::kSbIac:
        if (b == TELNET_SE)
          state_ = State::kData;
        else if (b == TELNET_IAC)
          state_ = State::kSb;  // a doubled IAC inside the body
        else
          AfterIac(b, kept);  // the body ends unfinished; b is a command, as libtelnet takes it
        break;
    }
  }

  void AfterIac(uint8_t b, std::string* kept) {
    if (b == TELNET_SB) {
      state_ = State::kSbOption;
      return;
    }
    kept->push_back(static_cast<char>(TELNET_IAC));
    kept->push_back(static_cast<char>(b));
    const bool negotiation =
        b == TELNET_WILL || b == TELNET_WONT || b == TELNET_DO || b == TELNET_DONT;
    state_ = negotiation ? State::kOption : State::kData;
  }

  State state_ = State::kData;
};

// The answers owed to the other end's negotiations, one per option and
// side: an answer about our side (WILL, WONT) or the other's (DO, DONT)
// replaces the one before it.  An end that asks the same thing over and
// over while it reads nothing is owed one answer, the last.
class OwedAnswers {
 public:
  // false for bytes that are no negotiation (libtelnet sends none while it
  // reads, but what it might is not kept).
  bool Add(const char* bytes, size_t size) {
    if (size != 3 || static_cast<uint8_t>(bytes[0]) != TELNET_IAC) return false;
    const auto command = static_cast<uint8_t>(bytes[1]);
    const auto option = static_cast<uint8_t>(bytes[2]);
    size_t side;
    if (command == TELNET_WILL || command == TELNET_WONT)
      side = 0;
    else if (command == TELNET_DO || command == TELNET_DONT)
      side = 1;
    else
      return false;
    uint8_t& slot = owed_[side * 256 + option];
    if (slot == 0) ++count_;
    slot = command;
    return true;
  }
  bool Any() const { return count_ > 0; }
  std::string Take() {
    std::string wire;
    for (size_t i = 0; i < owed_.size() && count_ > 0; ++i) {
      if (owed_[i] == 0) continue;
      wire.push_back(static_cast<char>(TELNET_IAC));
      wire.push_back(static_cast<char>(owed_[i]));
      wire.push_back(static_cast<char>(i % 256));
      owed_[i] = 0;
      --count_;
    }
    return wire;
  }

 private:
  std::array<uint8_t, size_t{2} * 256> owed_{};
  size_t count_ = 0;
};

class TelnetCodec final : public LineCodec {
 public:
  explicit TelnetCodec(bool binary)
      : binary_(binary), telnet_(telnet_init(kOptions, &TelnetCodec::Event, 0, this)) {}
  ~TelnetCodec() override {
    if (telnet_ != nullptr) telnet_free(telnet_);
  }
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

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

  void Decode(const uint8_t* bytes, size_t count, std::string* data) override {
    std::string kept;
    filter_.Filter(bytes, count, &kept);
    data_ = data;
    decoding_ = true;
    telnet_recv(telnet_, kept.data(), kept.size());
    decoding_ = false;
    data_ = nullptr;
  }

  bool OwesReplies() const override { return owed_.Any(); }
  std::string TakeReplies() override { return owed_.Take(); }

 private:
  static void Event(telnet_t* /*telnet*/, telnet_event_t* event, void* user) {
    auto* self = static_cast<TelnetCodec*>(user);
    switch (event->type) {
      case TELNET_EV_SEND:
        if (self->decoding_)
          self->owed_.Add(event->data.buffer, event->data.size);
        else if (self->sink_ != nullptr)
          self->sink_->append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_DATA:
        self->TakeData(event->data.buffer, event->data.size);
        break;
      default:
        // Commands, negotiations (libtelnet answers them) and warnings:
        // nothing of them is the caller's keys.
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
  SubnegotiationFilter filter_;
  OwedAnswers owed_;
  std::string* sink_ = nullptr;
  std::string* data_ = nullptr;
  bool decoding_ = false;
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
