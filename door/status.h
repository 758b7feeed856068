// STATUS: the sysop's two status rows.
#pragma once

#include <cstdint>

void StatusLine(int16_t mode);
