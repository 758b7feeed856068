// The 8250 values: port table, divisors, line control and what they mean
// for the line.
#include "dev/uart.h"

#include <gtest/gtest.h>

namespace {

// Checks the pure functions that turn speed and framing into 8250 register values and back, and
// the table of the two known ports. No state is shared, so the tests can run in any order.
TEST(SerialUartTest, DivisorIs115200OverTheSpeed) {
  const std::pair<uint32_t, uint16_t> table[] = {{300, 384},  {1200, 96}, {2400, 48},
                                                 {4800, 24},  {9600, 12}, {19200, 6},
                                                 {38400, 3},  {57600, 2}, {115200, 1}};
  for (const auto& [speed, divisor] : table) {
    EXPECT_EQ(UartDivisor(speed), divisor) << speed;
    // Going back must give the exact speed, which works because each listed speed divides 115200
    // evenly: 115200 / 384 = 300.
    EXPECT_EQ(UartLineSettings(divisor, 0x03).speed, speed);
  }
}

TEST(SerialUartTest, OnlyTheTableSpeeds) {
  // 600 and 14400 would divide evenly too, but a speed outside the list gives 0.
  for (uint32_t speed : {0u, 600u, 14400u, 110u, 115u, 230400u, 4000000u})
    EXPECT_EQ(UartDivisor(speed), 0) << speed;
}

TEST(SerialUartTest, LineControlAndBack) {
  EXPECT_EQ(UartLineControl(0, 8), 0x03);
  EXPECT_EQ(UartLineControl(1, 7), 0x1A);
  EXPECT_EQ(UartLineControl(0, 5), 0x00);
  EXPECT_EQ(UartLineControl(1, 8), 0x1B);
  const LineSettings even7 = UartLineSettings(384, 0x1A);
  EXPECT_EQ(even7.speed, 300);
  EXPECT_EQ(even7.data_bits, 7);
  EXPECT_EQ(even7.parity, 1);
  EXPECT_EQ(even7.stop_bits, 1);
  // Bit 0x04 on top of 0x03 means two stop bits with eight data bits.
  EXPECT_EQ(UartLineSettings(3, 0x07).stop_bits, 2);
}

TEST(SerialUartTest, PortTable) {
  UartPort port{};
  ASSERT_TRUE(UartPortFor(0, &port));
  EXPECT_EQ(port.base_address, 0x3F8);
  EXPECT_EQ(port.vector, 0x0C);
  EXPECT_EQ(port.irq_bit, 0x10);
  ASSERT_TRUE(UartPortFor(1, &port));
  EXPECT_EQ(port.base_address, 0x2F8);
  EXPECT_EQ(port.vector, 0x0B);
  EXPECT_EQ(port.irq_bit, 0x08);
  EXPECT_FALSE(UartPortFor(2, &port));
  EXPECT_FALSE(UartPortFor(3, &port));
  EXPECT_FALSE(UartPortFor(-1, &port));
}

}  // namespace
