// The PC speaker's timing and the bell that stands in for it.
#include "platform/pc/tone_player.h"

#include <cmath>
#include <utility>

int64_t TicksToUs(int ticks) {
  if (ticks <= 0) return 0;
  return std::llround(ticks * 1e6 / 18.2);
}

TonePlayer::TonePlayer(std::unique_ptr<ToneOutput> output, Display* display, bool sound_on,
                       Timebase* time)
    : output_(std::move(output)), display_(display), sound_on_(sound_on), time_(time) {}

TonePlayer::~TonePlayer() {
  if (output_) output_->Stop();
}

void TonePlayer::Tone(int hz, int ticks) {
  const int64_t length = TicksToUs(ticks);
  if (length == 0) return;
  const int64_t start = time_->NowUs();
  const int64_t end = start + length;

  const bool sounding = sound_on_ && hz > 0 && output_;
  if (sounding) {
    output_->Start(hz);
  } else if (sound_on_ && hz > 0) {
    // No speaker to reach: one bell on the sysop's terminal for the burst,
    // not one per tone, which would only be noise.
    if (display_ != nullptr && (!played_ || start - last_end_us_ > kBurstGapUs))
      display_->Bell();
  }
  time_->SleepUntilUs(end);
  if (sounding) output_->Stop();
  played_ = true;
  last_end_us_ = time_->NowUs();
}
