// The download job: TEMP.DAT and DOWNLOAD.BAT for the Zmodem program.
#pragma once

#include <string>

void DownloadJob();
// The port number text for DOOR.SYS line 1: "local", "1", "2" or empty.
std::string PortNumberFor(const std::string& door_sys_line1);
// One DOWNLOAD.BAT line.
std::string DownloadLine(const std::string& port, const std::string& speed, const std::string& name);
// The name between the quotes of a TEMP.DAT line.
std::string QuotedField(const std::string& line);
