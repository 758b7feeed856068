// SYSPAGE: paging the sysop.
#pragma once

void PageSysop();
