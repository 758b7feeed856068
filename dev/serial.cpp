// The serial port driver over the platform's serial line.  The line's
// receive thread plays the part of the receive interrupt: it calls
// ComReceiveHandler, and RingLock stands for "interrupts disabled", so that
// the main line takes a byte as one step with respect to the handler.
#include "dev/serial.h"

#include <mutex>
#include <string>
#include <utility>

#include "dev/console.h"
#include "dev/receive_ring.h"
#include "dev/uart.h"
#include "platform/services.h"

ComStateRecord ComState;

namespace {

std::mutex RingLock;
// The last byte the handler stored was a CR (guarded by RingLock).
bool AfterCr = false;
CarrierLostHook CarrierHook = nullptr;
SendHeldHook HeldHook = nullptr;
// The held hook is running: its own sends wait for nothing.
bool InHeldHook = false;

// Sends gathered for one write on a line that takes them as fast as the
// machine goes (a pty, a socket, a pipe): a listing's lines cost one
// write() per batch instead of one each.  Main line only.
std::string Gathered;
// Big enough that the write's cost is spread over many lines, small enough
// to stay within what a pty or a socket takes at once.
constexpr size_t kGatherBytes = 16384;

// Marks the held hook as running for as long as it does, also when it ends
// the program by an exception (as the test fakes do).
struct HeldHookRun {
  HeldHookRun() { InHeldHook = true; }
  ~HeldHookRun() { InHeldHook = false; }
  HeldHookRun(const HeldHookRun&) = delete;
  HeldHookRun& operator=(const HeldHookRun&) = delete;
};

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kNul = 0;

// Enter arrives as CR NUL from telnet bridges and as CR LF from many
// terminals: the byte after a CR is then part of the same key, not a key of
// its own (a NUL at the head of the ring would hide what is behind it from
// ComPeek).  Runs of kept bytes go into the ring as they are.
void StoreReceived(const uint8_t* bytes, size_t count) {
  size_t run = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    const bool follows_cr = AfterCr && (b == kNul || b == kLf);
    AfterCr = b == kCr;
    if (!follows_cr) continue;
    if (i > run) RingStore(ComState, bytes + run, i - run);
    run = i + 1;
  }
  if (count > run) RingStore(ComState, bytes + run, count - run);
}

bool LinePresent() { return Sys.serial != nullptr && Sys.serial->IsOpen(); }

// How long one write waits for the line to take a byte before the door
// looks at its other duties.
constexpr int kHeldCheckMs = 1000;

int64_t NowMs() { return Sys.clock->MonotonicMs(); }

[[noreturn]] void CallerGone() {
  if (CarrierHook != nullptr) CarrierHook();
  EndProgram(0);
}

// Hands the bytes to the line.  A caller who stops reading (a stalled TCP
// window, a frozen terminal, CTS held off) holds the send back: meanwhile
// the door's held hook runs about once a second, the carrier is tested, and
// a caller who has taken no byte for kStalledCallerMs counts as gone.  A
// send made by the hook itself does not wait: what does not fit is dropped,
// as is the rest of any send once the door has been told to stop.
void Send(const uint8_t* bytes, size_t count) {
  int64_t taken_at = NowMs();
  while (count > 0) {
    const int hold_ms = InHeldHook || StopSignal() != 0 ? 0 : kHeldCheckMs;
    const size_t n = Sys.serial->Write(bytes, count, Sys.clock->RealMs(hold_ms));
    bytes += n;
    count -= n;
    if (count == 0 || hold_ms == 0) return;
    ComCheckCarrier();
    // The line took its last byte, then nothing for hold_ms.
    if (n > 0) taken_at = NowMs() - hold_ms;
    if (NowMs() - taken_at >= kStalledCallerMs) {
      DiagnosticLine("the caller took no byte for " + std::to_string(kStalledCallerMs / 1000) +
                     " seconds");
      CallerGone();
    }
    if (HeldHook != nullptr) {
      HeldHookRun running;
      HeldHook();
    }
    if (ComState.Installed == 0) return;
  }
}

}  // namespace

int16_t ComOpen(int16_t port_index, uint32_t speed) {
  ComState.PortIndex = port_index;
  ComState.Speed = speed;
  {
    std::lock_guard<std::mutex> off(RingLock);
    RingClear(ComState);
    AfterCr = false;
  }
  UartPort port;
  if (!UartPortFor(port_index, &port)) return kComNoPort;
  ComState.BaseAddress = port.base_address;
  ComState.Vector = port.vector;
  ComState.MaskBit = port.irq_bit;
  ComState.UnmaskValue = static_cast<uint8_t>(~port.irq_bit);
  // A device that cannot be opened is the "no UART at the address" case.
  if (Sys.serial == nullptr || !Sys.serial->Open(port_index, ComReceiveHandler)) return kComNoPort;
  ComState.Installed = 1;
  return kComDone;
}

int16_t ComSetLine(int16_t parity, int16_t data_bits) {
  // Below 5 data bits the line-control sum would spill into the DLAB and
  // parity bits, so those are refused with the rest of the bad arguments.
  if (parity < kComNoParity || parity > kComEvenParity || data_bits < 5 || data_bits > 8) {
    return kComBadSetting;
  }
  if (!LinePresent()) return kComNoPort;
  if (ComState.Speed == 0) return kComBadSetting;
  const uint8_t line_control = UartLineControl(parity, data_bits);
  // Speeds past the 8250's (telnet nodes write 115200 or more) have no
  // divisor: the line takes them as given, a pty as they are and a real
  // port at the nearest speed it has.
  const uint16_t divisor = UartDivisor(ComState.Speed);
  ComState.Parity = static_cast<uint8_t>(parity);
  ComState.DataBits = static_cast<uint8_t>(data_bits);
  ComState.LineControl = line_control;
  ComState.Divisor = divisor;
  LineSettings settings = UartLineSettings(divisor, line_control);
  settings.speed = static_cast<long>(ComState.Speed);
  return Sys.serial->Apply(settings) ? kComDone : kComNoPort;
}

void ComClose() {
  if (ComState.Installed == 0) return;
  // The farewell is the caller's too, unless the caller has gone.
  if (Sys.serial != nullptr && Sys.serial->Carrier()) ComFlushOutput();
  Gathered.clear();
  ComState.Installed = 0;
  // The line keeps DTR and RTS up on close: the BBS takes the call back.
  if (Sys.serial != nullptr) Sys.serial->Close();
}

namespace {

// Gathers the bytes when the line allows it (each real port's send goes to
// its queue as it comes, so the caller sees it paced as before), else sends
// them now.
void SendOrGather(const uint8_t* bytes, size_t count) {
  if (!Sys.serial->GathersSends()) {
    Send(bytes, count);
    return;
  }
  Gathered.append(reinterpret_cast<const char*>(bytes), count);
  if (Gathered.size() >= kGatherBytes) ComFlushOutput();
}

}  // namespace

void ComSendByte(uint8_t byte) {
  if (ComState.Installed == 0) return;
  ComCheckCarrier();
  SendOrGather(&byte, 1);
}

void ComSendString(const std::string& text) {
  if (ComState.Installed == 0) return;
  ComCheckCarrier();   // once, before the first byte, even for no bytes at all
  if (text.empty()) return;
  SendOrGather(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void ComFlushOutput() {
  if (Gathered.empty()) return;
  if (ComState.Installed == 0) {
    Gathered.clear();
    return;
  }
  // Taken out first: what the held hook sends meanwhile, or a lost carrier's
  // way out through ComClose, meets a fresh batch, not this one again.
  std::string batch;
  batch.swap(Gathered);
  Send(reinterpret_cast<const uint8_t*>(batch.data()), batch.size());
  // The buffer serves the next batch: a long listing allocates once.
  if (Gathered.empty()) {
    batch.clear();
    Gathered.swap(batch);
  }
}

int16_t ComReadByte() {
  if (ComState.Installed == 0) return -1;
  // Before looking at the ring: a caller who has gone gets no more keys.
  ComCheckCarrier();
  std::lock_guard<std::mutex> off(RingLock);
  return static_cast<int16_t>(RingTake(ComState));
}

int16_t ComRxEmpty() {
  if (ComState.Installed == 0) return 1;
  std::lock_guard<std::mutex> off(RingLock);
  return RingIsEmpty(ComState) ? 1 : 0;
}

int16_t ComPeek() {
  const uint16_t key = Sys.keyboard != nullptr ? Sys.keyboard->KeyWaiting() : 0;
  if (key != 0) return KeyCodeOfWord(key);
  if (ComState.Installed == 0) return 0;
  std::lock_guard<std::mutex> off(RingLock);
  const int byte = RingPeek(ComState);
  return static_cast<int16_t>(byte < 0 ? 0 : byte);
}

void ComReceiveHandler(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> off(RingLock);
  StoreReceived(bytes, count);
}

void ComDrainOutput() {
  if (ComState.Installed == 0) return;
  ComFlushOutput();
  if (!Sys.serial->DrainOutput()) ComCheckCarrier();
}

void ComDiscardOutput() {
  if (ComState.Installed == 0) return;
  // Only a real port throws queued bytes away, and it gathers nothing; on
  // any other line the caller gets what an ungathered send would have given.
  ComFlushOutput();
  Sys.serial->DiscardOutput();
}

uint32_t ComSpeedInUse() {
  if (ComState.Installed == 0) return ComState.Speed;
  const long in_use = Sys.serial->SpeedInUse();
  return in_use > 0 ? static_cast<uint32_t>(in_use) : ComState.Speed;
}

void ComDiscardInput() {
  if (ComState.Installed != 0) Sys.serial->DiscardInput();
  std::lock_guard<std::mutex> off(RingLock);
  RingClear(ComState);
  AfterCr = false;
}

void SetCarrierLostHook(CarrierLostHook hook) { CarrierHook = std::move(hook); }

void SetSendHeldHook(SendHeldHook hook) { HeldHook = std::move(hook); }

void ComCheckCarrier() {
  if (ComState.Installed == 0 || Sys.serial->Carrier()) return;
  // The hook never returns; should it, the caller is still gone and the
  // door must not go on talking to a dead line.
  CallerGone();
}
