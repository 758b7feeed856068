// WRAPWORD: moving the unfinished word to the next chat line.
#pragma once

void WrapWord();
