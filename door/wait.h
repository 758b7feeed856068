// WAIT: the MORE pager and the press-any-key pause.
#pragma once

void MoreCheck();
void PressAnyKey();
