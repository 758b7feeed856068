// The door library, whole.
#pragma once

#include "door/access.h"
#include "door/carrier.h"
#include "door/dochat.h"
#include "door/door_state.h"
#include "door/doorkit.h"
#include "door/drive.h"
#include "door/gettime.h"
#include "door/initdoor.h"
#include "door/keycodes.h"
#include "door/leave.h"
#include "door/showfile.h"
#include "door/status.h"
#include "door/syspage.h"
#include "door/timcred.h"
#include "door/wait.h"
#include "door/wrapword.h"
