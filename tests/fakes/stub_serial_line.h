// Serial lines for tests, fuzz targets and benchmarks to build on, so that a
// change to the line's interface is made here once and not in every stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/services.h"

// A line that is always there and takes every byte at once: each duty of a
// line stubbed, for a stand-in to override only what it watches.
class StubSerialLine : public SerialLine {
 public:
  bool Open(int /*port_index*/, Receiver /*receiver*/) override { return open = true; }
  bool IsOpen() const override { return open; }
  bool Apply(const LineSettings& /*settings*/) override { return true; }
  size_t Write(const uint8_t* /*bytes*/, size_t count, int /*hold_ms*/) override { return count; }
  bool Carrier() override { return true; }
  void PauseReceive() override {}
  void ResumeReceive() override {}
  void DiscardInput() override {}
  void Close() override { open = false; }

  bool open = true;
};

// Hands each duty of a line on to another line, so that a stand-in that
// counts or catches some of the calls overrides those alone.  What a line
// may leave out (its wake-up, its gathering of sends, ...) keeps the
// interface's defaults unless the stand-in hands it on too.
class RelayingSerialLine : public SerialLine {
 public:
  explicit RelayingSerialLine(SerialLine* line) : line_(line) {}
  bool Open(int port_index, Receiver receiver) override {
    return line_->Open(port_index, receiver);
  }
  bool IsOpen() const override { return line_->IsOpen(); }
  bool Apply(const LineSettings& settings) override { return line_->Apply(settings); }
  size_t Write(const uint8_t* bytes, size_t count, int hold_ms) override {
    return line_->Write(bytes, count, hold_ms);
  }
  bool Carrier() override { return line_->Carrier(); }
  void PauseReceive() override { line_->PauseReceive(); }
  void ResumeReceive() override { line_->ResumeReceive(); }
  void DiscardInput() override { line_->DiscardInput(); }
  void Close() override { line_->Close(); }

 protected:
  SerialLine* relayed() const { return line_; }

 private:
  SerialLine* line_;
};
