// CARRIER: the way out when the caller hangs up.
#pragma once

[[noreturn]] void CarrierLost();
