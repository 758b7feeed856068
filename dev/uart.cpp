/*
 * Converts between line settings and 8250 register values with fixed tables and bit arithmetic,
 * keeping no state. UartLineSettings decodes what UartDivisor and UartLineControl encode.
 */
#include "dev/uart.h"

namespace {

constexpr long kUartClockDivided = 115200;   // 1.8432 MHz / 16

constexpr UartPort kPorts[2] = {
    {0x3F8, 0x0C, 0x10},   // COM1, IRQ 4
    {0x2F8, 0x0B, 0x08},   // COM2, IRQ 3
};

struct SpeedDivisor {
  uint32_t speed;
  uint16_t divisor;
};

// The modem speeds, and the two above them that the 1.8432 MHz clock
// still divides to.
constexpr SpeedDivisor kSpeeds[] = {
    {300, 384}, {1200, 96}, {2400, 48}, {4800, 24}, {9600, 12}, {19200, 6}, {38400, 3},
    {57600, 2}, {115200, 1},
};

constexpr uint8_t kParityEven = 0x18;   // bit 3 parity enable, bit 4 even
constexpr uint8_t kTwoStopBits = 0x04;
constexpr uint8_t kParityEnable = 0x08;

}  // namespace

bool UartPortFor(int16_t port_index, UartPort* port) {
  // On false, *port is left untouched.
  if (port_index != 0 && port_index != 1) return false;
  *port = kPorts[port_index];
  return true;
}

uint16_t UartDivisor(uint32_t speed) {
  // Only an exact match counts: 38400 gives 3, 38401 gives 0.
  for (const SpeedDivisor& entry : kSpeeds)
    if (entry.speed == speed) return entry.divisor;
  return 0;
}

uint8_t UartLineControl(int16_t parity, int16_t data_bits) {
  const uint8_t parity_bits = parity == 1 ? kParityEven : 0;
  // Even parity with 8 data bits gives 0x18 + 3 = 0x1B; the mask keeps the length within its two
  // bits.
  return static_cast<uint8_t>(parity_bits + ((data_bits - 5) & 0x03));
}

LineSettings UartLineSettings(uint16_t divisor, uint8_t line_control) {
  LineSettings settings;
  // Divisor 0 means no table speed, so it must not reach the division.
  settings.speed = divisor == 0 ? 0 : kUartClockDivided / divisor;
  settings.data_bits = (line_control & 0x03) + 5;
  settings.parity = (line_control & kParityEnable) != 0 ? 1 : 0;
  settings.stop_bits = (line_control & kTwoStopBits) != 0 ? 2 : 1;
  return settings;
}
