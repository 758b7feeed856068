// The serial port driver: one port at a time, a 1200-byte receive ring filled
// by the receive handler, output with CTS flow control, and a carrier test on
// every send and every byte taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct ComStateRecord {
  int16_t PortIndex = 0;        // 0 = COM1, 1 = COM2
  uint32_t Speed = 0;           // bits per second, as given to ComOpen
  uint16_t BaseAddress = 0;     // 0x3F8 or 0x2F8
  uint16_t Vector = 0;          // IRQ + 8
  uint8_t UnmaskValue = 0;
  uint8_t MaskBit = 0;
  uint8_t Installed = 0;
  static constexpr int kRingSize = 1200;
  uint8_t ReceiveRing[kRingSize] = {};
  int ReadIndex = 0;
  int WriteIndex = 0;
  // ComSetLine's working values, kept for tests and the status of the line.
  uint8_t Parity = 0;
  uint8_t DataBits = 0;
  uint8_t LineControl = 0;
  uint16_t Divisor = 0;
};

extern ComStateRecord ComState;

// The results of ComOpen and ComSetLine.
constexpr int16_t kComDone = 0;
constexpr int16_t kComNoPort = 1;       // a port index other than 0 or 1, or no UART there
constexpr int16_t kComBadSetting = 2;   // ComSetLine: a bad argument or an unsupported speed
// ComSetLine's parity flag.
constexpr int16_t kComNoParity = 0;
constexpr int16_t kComEvenParity = 1;

int16_t ComOpen(int16_t port_index, uint32_t speed);
int16_t ComSetLine(int16_t parity, int16_t data_bits);
void ComClose();
void ComSendByte(uint8_t byte);
void ComSendString(const std::string& text);
int16_t ComReadByte();
int16_t ComRxEmpty();
int16_t ComPeek();

// The receive handler: moves received bytes into the ring (runs on the
// serial line's receive thread).
void ComReceiveHandler(const uint8_t* bytes, size_t count);

// Hands over what the sends gathered (on a line that gathers them, see
// SerialLine::GathersSends).  Called before every wait: for a key, the
// clock, a tone or a child program, so the caller has everything first.
void ComFlushOutput();

// Returns when what was sent has left the port, so that a wait for the
// caller's answer starts when the caller can see the question; ends the
// door through CarrierLost when the carrier goes meanwhile.
void ComDrainOutput();
// Throws away what was sent and has not left the port yet: the caller
// stopped a display, and the rest of it must not keep arriving.
void ComDiscardOutput();

// The speed the line runs at: ComState.Speed, or the nearest lower one that
// a real port has when it lacks that one.
uint32_t ComSpeedInUse();

// Throws away everything received so far: what the device holds and the ring.
void ComDiscardInput();

// The routine the driver calls when it finds the carrier gone.  The door
// library sets it to CarrierLost; it must not return.
using CarrierLostHook = std::function<void()>;
void SetCarrierLostHook(CarrierLostHook hook);
// Tests the carrier and calls the hook when it has dropped (open port only).
void ComCheckCarrier();

// A caller who has taken no byte of a send for this long counts as gone:
// the carrier-lost hook ends the call.
constexpr int kStalledCallerMs = 240000;
// What the door does while a send is held back because the caller takes no
// bytes: called about once a second from inside the send, it looks after
// what must go on without the caller (the sysop's keys, the time limit) and
// may end the door.  What it sends itself is not held back: what does not
// fit is dropped.
using SendHeldHook = std::function<void()>;
void SetSendHeldHook(SendHeldHook hook);
