// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "dev/serial.h"
ComStateRecord ComState;
int16_t ComOpen(int16_t, uint16_t) { return 1; }
int16_t ComSetLine(int16_t, int16_t) { return 1; }
void ComClose() {}
void ComSendByte(uint8_t) {}
void ComSendString(const std::string&) {}
int16_t ComReadByte() { return -1; }
int16_t ComRxEmpty() { return 1; }
int16_t ComPeek() { return 0; }
void ComReceiveHandler(const uint8_t*, size_t) {}
void ComDiscardInput() {}
void SetCarrierLostHook(CarrierLostHook) {}
void ComCheckCarrier() {}
