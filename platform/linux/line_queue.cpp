#include "platform/linux/line_queue.h"

#include <algorithm>

namespace {

// How much one write is offered at a time.
constexpr size_t kWriteSize = size_t{64} * 1024;

}  // namespace

bool LineQueue::HasRoom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size() - front_ < room_;
}

void LineQueue::Put(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (codec_ == nullptr)
    pending_.append(reinterpret_cast<const char*>(bytes), count);
  else
    codec_->Encode(bytes, count, &pending_);
}

void LineQueue::PutWire(const std::string& wire) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ += wire;
}

void LineQueue::Received(const uint8_t* bytes, size_t count, std::string* data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (codec_ == nullptr)
    data->append(reinterpret_cast<const char*>(bytes), count);
  else
    codec_->Decode(bytes, count, data);
}

bool LineQueue::RepliesHeld() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return codec_ != nullptr && codec_->OwesReplies();
}

bool LineQueue::Flush(const Writer& write) {
  for (;;) {
    std::string piece;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Replies go only where the bytes before them end: never inside an
      // encoded sequence the line took half of.
      if (front_ == pending_.size()) {
        pending_.clear();
        front_ = 0;
        if (codec_ != nullptr && codec_->OwesReplies()) pending_ = codec_->TakeReplies();
      }
      if (pending_.empty()) return true;
      piece.assign(pending_, front_, std::min(pending_.size() - front_, kWriteSize));
    }
    // The lock is not held while the line writes: the other thread may put
    // or receive meanwhile, at the end of what waits.
    const size_t taken = std::min(
        write(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()), piece.size());
    std::lock_guard<std::mutex> lock(mutex_);
    // What went is counted off the front, and only taken out of the string
    // now and then, so that the rest is not moved up after every write.
    front_ += taken;
    if (front_ >= kWriteSize * 4 && front_ * 2 >= pending_.size()) {
      pending_.erase(0, front_);
      front_ = 0;
    }
    if (taken < piece.size()) return false;
  }
}

bool LineQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return front_ == pending_.size() && (codec_ == nullptr || !codec_->OwesReplies());
}

size_t LineQueue::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size() - front_;
}

void LineQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.clear();
  front_ = 0;
  if (codec_ != nullptr) codec_->TakeReplies();
}
