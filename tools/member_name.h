// Names on the tape.  A restore list names a file as the door wrote it,
// "1:\BASE\AREA\FILE.ZIP"; the archive holds "BASE/AREA/FILE.ZIP", or
// "./base/area/file.zip" when another tool wrote it.  Both are folded into
// one form and compared ignoring case, as DOS compares names.
#pragma once

#include <string>
#include <string_view>

// "\" becomes "/", repeated separators become one, leading "/" and "./"
// (and "." components anywhere) are dropped, as is a trailing "/".
std::string FoldMemberName(std::string_view name);

// A restore list's source path as a member name: the volume prefix ("1:")
// dropped, then folded.
std::string SourceToMemberName(std::string_view source);

// The name the restored file takes: the source path's last component, the
// name as the list wrote it (and the name the door will send).
std::string ListNameOf(std::string_view source);

// false, with the reason, when a source cannot be restored safely: its
// name is empty, "." or "..", or holds a "/", or its path climbs with "..".
bool CheckSource(std::string_view source, std::string* why);

// false, with the reason, when an archive member's stored name must not be
// taken: absolute, or holding a ".." component.
bool CheckMemberName(std::string_view raw, std::string* why);

// Folded names compared ignoring the case of ASCII letters.
bool SameMember(std::string_view a, std::string_view b);
