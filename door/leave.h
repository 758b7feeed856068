// LEAVE: the normal way out.
#pragma once

[[noreturn]] void LeaveDoor();
