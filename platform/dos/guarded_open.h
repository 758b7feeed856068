// Opening a file to create or append to it where other users may write.
//
// A door run as root that follows a link another user planted would write
// wherever that user chose (a root-only file, a new file anywhere).  So in a
// folder that a user other than the door's own user and root may write, a
// symbolic link at the file's name is never followed and the open is
// refused.  In a folder only the door's user or root can write, a link is the
// sysop's own doing (an ACTIVITY.LOG linked on purpose) and is followed.
#pragma once

#include <sys/types.h>

#include <string>

// true when a user other than the door's own user and root may write the
// folder: it belongs to another user, or its group or everyone may write it.
// A folder that cannot be looked at counts as such.
bool OthersMayWrite(const std::string& host_folder);

// open(2) of host with flags (O_CLOEXEC and O_NOCTTY added) and mode, with
// the rule above.  On failure returns -1 with errno set; a refused link
// gives ELOOP and *why says what was refused and why (else *why is "").
int OpenGuarded(const std::string& host, int flags, mode_t mode, std::string* why);
