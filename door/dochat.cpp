// PLACEHOLDER: stands in until this unit is written; the owner replaces the whole file.
#include "door/dochat.h"
void SysopChat() {}
void ChatChar(int16_t&) {}
