/*
 * Tests that TapeLock lets one holder at a time use a tape, whether an archive file or a device.
 * One helper plays the other node by taking flock on the path LockPathFor gives, then watches a
 * second thread wait in Acquire and get the lock after the release. The remaining test covers a
 * free tape and a missing one.
 */
#include "tools/tape_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/tools/tool_fixture.h"

namespace {

class TapeLockTest : public ScratchDirTest {};

// Another node holds the tape: the second restore says so, waits, and goes
// on once the tape is free.
void ExpectWaitsForTheHolder(const std::string& tape, bool is_device) {
  // A flock belongs to the open file, not the process, so this separate open conflicts with the
  // one in Acquire even inside one program.
  int holder = open(TapeLock::LockPathFor(tape, is_device).c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  // A promise can be set only once, so Acquire must report waiting no more than once.
  std::promise<void> waiting;
  std::future<void> said_waiting = waiting.get_future();
  std::promise<bool> acquired;
  std::future<bool> got_it = acquired.get_future();
  std::thread second([&] {
    TapeLock lock;
    std::string error;
    acquired.set_value(lock.Acquire(tape, is_device, [&] { waiting.set_value(); }, &error));
  });
  ASSERT_EQ(said_waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(got_it.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // Closing the only descriptor of this open file drops the lock.
  close(holder);
  ASSERT_EQ(got_it.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(got_it.get());
  second.join();
}

TEST_F(TapeLockTest, AnArchiveIsLockedItself) {
  WriteFile("tape.tar", "x");
  EXPECT_EQ(TapeLock::LockPathFor(Path("tape.tar"), false), Path("tape.tar"));
  ExpectWaitsForTheHolder(Path("tape.tar"), false);
}

TEST_F(TapeLockTest, ADeviceIsLockedThroughALockFile) {
  EXPECT_EQ(TapeLock::LockPathFor("/dev/nst0", true), "/run/lock/eztape_dev_nst0.lock");
  // The process id keeps test runs at the same time off each other's lock file.
  std::string device = "/dev/lumo-test-" + std::to_string(getpid());
  ExpectWaitsForTheHolder(device, true);
  unlink(TapeLock::LockPathFor(device, true).c_str());
}

TEST_F(TapeLockTest, AFreeTapeIsTakenAtOnce) {
  WriteFile("tape.tar", "x");
  TapeLock lock;
  std::string error;
  bool waited = false;
  EXPECT_TRUE(lock.Acquire(Path("tape.tar"), false, [&] { waited = true; }, &error));
  EXPECT_FALSE(waited);
  TapeLock missing;
  EXPECT_FALSE(missing.Acquire(Path("none.tar"), false, nullptr, &error));
}

}  // namespace
