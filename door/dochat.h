// DOCHAT: the sysop chat.
#pragma once

#include <cstdint>

void SysopChat();
void ChatChar(int16_t& c);
