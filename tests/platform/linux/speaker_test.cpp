// The speaker's timing and its bell, over a recording tone output and a
// timebase that moves only when slept on.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/factories.h"
#include "platform/pc/tone_player.h"
#include "tests/fakes/fake_platform.h"

namespace {

// The tests run the tone player on a simulated clock, so lengths are exact differences and nothing
// really waits. Tone sleeps on the stepping timebase, the recording output stamps each start and
// stop with that same clock, and the fake display counts bells. A player given an output sounds on
// it; one given none rings the display's bell once per burst. The last test goes through the Linux
// factory instead.
class SteppingTimebase final : public Timebase {
 public:
  int64_t NowUs() override { return now; }
  void SleepUntilUs(int64_t when_us) override {
    ++sleeps;
    // A moment already past leaves the clock alone, so time never runs backwards; the call is
    // still counted in sleeps.
    if (when_us > now) now = when_us;
  }
  int64_t now = 5000000;
  int sleeps = 0;
};

// Records "start hz@time" and "stop@time".
class RecordingOutput final : public ToneOutput {
 public:
  RecordingOutput(std::vector<std::string>* log, Timebase* time) : log_(log), time_(time) {}
  void Start(int hz) override {
    log_->push_back("start " + std::to_string(hz) + "@" + std::to_string(time_->NowUs()));
  }
  void Stop() override { log_->push_back("stop@" + std::to_string(time_->NowUs())); }

 private:
  std::vector<std::string>* log_;
  Timebase* time_;
};

class SpeakerTest : public ::testing::Test {
 protected:
  std::unique_ptr<TonePlayer> WithDevice(bool on = true) {
    // The player owns the output, but the log, clock and display stay the fixture's. Destroying a
    // player can write to the log, so it must go before they do.
    return std::make_unique<TonePlayer>(std::make_unique<RecordingOutput>(&log, &time),
                                        &display, on, &time);
  }
  std::unique_ptr<TonePlayer> WithoutDevice(bool on = true) {
    return std::make_unique<TonePlayer>(nullptr, &display, on, &time);
  }
  // The page's burst: 15 pairs of one-tick tones.
  void Burst(Speaker& s) {
    for (int i = 0; i < 15; ++i) {
      s.Tone(523, 1);
      s.Tone(659, 1);
    }
  }

  SteppingTimebase time;
  FakeDisplay display;
  std::vector<std::string> log;
};

TEST_F(SpeakerTest, TicksAreEighteenPointTwoASecond) {
  EXPECT_EQ(TicksToUs(1), 54945);
  // Rounded once, from the whole count: 18 / 18.2 s is 989010.99 us, hence 989011, while 18 times
  // the one-tick 54945 would give 989010.
  EXPECT_EQ(TicksToUs(18), 989011);
  EXPECT_EQ(TicksToUs(30), 1648352);
  EXPECT_EQ(TicksToUs(0), 0);
  EXPECT_EQ(TicksToUs(-3), 0);
}

TEST_F(SpeakerTest, DeviceSoundsForTheToneAndStopsOnReturn) {
  auto speaker = WithDevice();
  speaker->Tone(523, 2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "start 523@5000000");
  // Two ticks are 109890 us, added to the clock's start of 5000000.
  EXPECT_EQ(log[1], "stop@5109890");
  EXPECT_EQ(time.now, 5109890);
  EXPECT_EQ(display.bells, 0);
}

TEST_F(SpeakerTest, BurstOnTheDeviceKeepsTheToneOrderAndLength) {
  auto speaker = WithDevice();
  Burst(*speaker);
  // 30 tones with a start and a stop each; starts sit at the even places, so 58 is the last
  // tone's.
  ASSERT_EQ(log.size(), 60u);
  EXPECT_EQ(log[0].rfind("start 523@", 0), 0u);
  EXPECT_EQ(log[2].rfind("start 659@", 0), 0u);
  EXPECT_EQ(log[58].rfind("start 659@", 0), 0u);
  // Each tone is rounded by itself: 30 * 54945 is 1648350, not the 1648352 of a single 30-tick
  // tone.
  EXPECT_EQ(time.now - 5000000, 30 * 54945);
  EXPECT_EQ(display.bells, 0);
}

TEST_F(SpeakerTest, WithoutDeviceOneBellPerBurstAndTheLengthWaited) {
  auto speaker = WithoutDevice();
  Burst(*speaker);
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(time.now - 5000000, 30 * 54945);
  time.now += 1000000;   // the page's one-second pass between two bursts
  Burst(*speaker);
  EXPECT_EQ(display.bells, 2);
}

TEST_F(SpeakerTest, ShortGapStaysInTheBurstLongGapStartsANewOne) {
  auto speaker = WithoutDevice();
  speaker->Tone(440, 1);
  time.now += kBurstGapUs;   // exactly the gap: still the same burst
  speaker->Tone(440, 1);
  EXPECT_EQ(display.bells, 1);
  // The gap counts from the end of the last tone, where Tone left the clock, and one microsecond
  // over it is enough for a new bell.
  time.now += kBurstGapUs + 1;
  speaker->Tone(440, 1);
  EXPECT_EQ(display.bells, 2);
}

TEST_F(SpeakerTest, SpeakerOffIsSilentButStillWaits) {
  for (bool device : {true, false}) {
    SCOPED_TRACE(device ? "with device" : "without device");
    // Drops whatever the previous round's player logged while being destroyed.
    log.clear();
    display.bells = 0;
    const int64_t before = time.now;
    auto speaker = device ? WithDevice(false) : WithoutDevice(false);
    Burst(*speaker);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(display.bells, 0);
    EXPECT_EQ(time.now - before, 30 * 54945);
  }
}

TEST_F(SpeakerTest, NoTicksReturnsAtOnce) {
  auto speaker = WithDevice();
  speaker->Tone(523, 0);
  EXPECT_TRUE(log.empty());
  // The clock alone would not show a sleep until the present moment; the count does.
  EXPECT_EQ(time.sleeps, 0);
  EXPECT_EQ(time.now, 5000000);
}

TEST_F(SpeakerTest, ZeroHertzIsARestWithoutBell) {
  auto silent = WithoutDevice();
  silent->Tone(0, 1);
  EXPECT_EQ(display.bells, 0);
  EXPECT_EQ(time.now - 5000000, 54945);
  auto sounding = WithDevice();
  sounding->Tone(0, 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(SpeakerTest, DestroyingThePlayerSilencesTheDevice) {
  auto speaker = WithDevice();
  speaker.reset();
  // The stop comes although no tone was ever played.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("stop@", 0), 0u);
}

TEST_F(SpeakerTest, LinuxSpeakerTurnedOffRingsNoBell) {
  HostConfig config;
  config.speaker_on = false;
  Speaker* speaker = NewLinuxSpeaker(config, &display);
  ASSERT_NE(speaker, nullptr);
  speaker->Tone(523, 1);
  EXPECT_EQ(display.bells, 0);
  delete speaker;
}

}  // namespace
