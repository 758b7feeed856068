#include "platform/linux/serial_termios.h"

namespace {

struct SpeedCode {
  long speed;
  speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},     {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
    {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// A queue is looked at again after at most this long.
constexpr int kDrainStepMaxMs = 50;
constexpr long kBitsPerByte = 10;   // start, 8 data, stop
// A queue that has not shrunk for this long is held back by the caller's
// side (CTS off: a frozen terminal): the drain gives up, and the door's wait
// for an answer, with its own limits, begins.
constexpr int kDrainHeldMs = 10000;

bool SpeedCodeFor(long speed, speed_t* code) {
  for (const SpeedCode& entry : kSpeeds) {
    if (entry.speed == speed) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

bool SizeFlagFor(int data_bits, tcflag_t* flag) {
  switch (data_bits) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
    default: return false;
  }
}

}  // namespace

void MakeRawBytes(termios* t) {
  cfmakeraw(t);
  // cfmakeraw leaves these: parity checking would turn line noise into
  // marked bytes, and software flow control would eat bytes 17 and 19.
  t->c_iflag &= ~tcflag_t{INPCK | IXOFF | IXANY | IXON};
  t->c_cflag |= CREAD;
  t->c_cflag &= ~tcflag_t{HUPCL};
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

void MakeRawLine(termios* t, bool modem_lines) {
  MakeRawBytes(t);
  t->c_cflag |= CLOCAL;
  if (modem_lines)
    t->c_cflag |= CRTSCTS;
  else
    t->c_cflag &= ~CRTSCTS;
}

bool SetLineFraming(termios* t, const LineSettings& settings) {
  speed_t code;
  tcflag_t size;
  if (!SpeedCodeFor(settings.speed, &code) || !SizeFlagFor(settings.data_bits, &size))
    return false;
  if (settings.parity < 0 || settings.parity > 1) return false;
  if (settings.stop_bits != 1 && settings.stop_bits != 2) return false;
  termios next = *t;
  next.c_cflag &= ~tcflag_t{CSIZE | PARENB | PARODD | CMSPAR | CSTOPB};
  next.c_cflag |= size;
  if (settings.parity == 1) next.c_cflag |= PARENB;   // even: PARODD stays clear
  if (settings.stop_bits == 2) next.c_cflag |= CSTOPB;
  if (cfsetispeed(&next, code) != 0 || cfsetospeed(&next, code) != 0) return false;
  *t = next;
  return true;
}

long NearestLineSpeed(long speed) {
  long best = 0;
  for (const SpeedCode& entry : kSpeeds)
    if (entry.speed <= speed) best = entry.speed;
  return best;
}

bool DrainOutputQueue(const DrainSteps& steps, long speed) {
  int last = -1;
  long held_ms = 0;
  for (;;) {
    if (!steps.carrier()) return false;
    const int queued = steps.queued();
    if (queued <= 0 || steps.stop()) return true;
    if (last >= 0 && queued < last) held_ms = 0;
    if (held_ms >= kDrainHeldMs) return true;
    last = queued;
    long ms = speed > 0 ? queued * kBitsPerByte * 1000 / speed : kDrainStepMaxMs;
    if (ms < 1) ms = 1;
    if (ms > kDrainStepMaxMs) ms = kDrainStepMaxMs;
    steps.sleep_ms(static_cast<int>(ms));
    held_ms += ms;
  }
}
