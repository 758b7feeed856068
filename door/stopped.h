// The way out when the machine stops the door (SIGTERM, SIGHUP): not a
// sign-off and not a hang-up, so it ends with status 1 and says so locally.
#pragma once

[[noreturn]] void StoppedBySystem();
