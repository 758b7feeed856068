// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/carrier.h"
#include "platform/services.h"
void CarrierLost() { EndProgram(0); }
