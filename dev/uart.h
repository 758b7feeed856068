// The 8250 view of the line: which port lives where, and the divisor and
// line-control values that ComSetLine works out.  The Linux line takes its
// termios settings from these same values, so the two never disagree.
#pragma once

#include <cstdint>

#include "platform/services.h"

struct UartPort {
  uint16_t base_address;
  uint16_t vector;   // IRQ + 8
  uint8_t irq_bit;   // the port's bit in the interrupt controller's mask
};

// COM1 (index 0) and COM2 (index 1); false for any other index.
bool UartPortFor(int16_t port_index, UartPort* port);

// 115200 / speed for the speeds the UART's clock gives, else 0.
uint16_t UartDivisor(uint32_t speed);

// 0x18 (parity on, even) with parity 1, plus data bits - 5; one stop bit.
uint8_t UartLineControl(int16_t parity, int16_t data_bits);

// Speed, data bits, parity and stop bits that a divisor and a line-control
// value stand for.
LineSettings UartLineSettings(uint16_t divisor, uint8_t line_control);
