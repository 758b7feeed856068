// The PC speaker's behaviour over whatever this machine can sound: a tone
// device when there is one, else the length of the tone waited out and the
// sysop's terminal bell rung once per burst.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/services.h"

// Something that sounds a tone until told to stop.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  virtual void Start(int hz) = 0;
  virtual void Stop() = 0;
};

// A monotonic time in microseconds and a sleep until a point of it.
class Timebase {
 public:
  virtual ~Timebase() = default;
  virtual int64_t NowUs() = 0;
  virtual void SleepUntilUs(int64_t when_us) = 0;
};

// Length of a number of PC clock ticks (18.2 a second), in microseconds.
int64_t TicksToUs(int ticks);

// Tones closer together than this belong to one burst.
constexpr int64_t kBurstGapUs = 200000;

class TonePlayer final : public Speaker {
 public:
  // output may be null (no tone device: bell instead); with sound_on false
  // the player only waits.
  TonePlayer(std::unique_ptr<ToneOutput> output, Display* display, bool sound_on,
             Timebase* time);
  ~TonePlayer() override;
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  void Tone(int hz, int ticks) override;

 private:
  std::unique_ptr<ToneOutput> output_;
  Display* display_;
  bool sound_on_;
  Timebase* time_;
  bool played_ = false;
  int64_t last_end_us_ = 0;
};
