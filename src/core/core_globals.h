// State shared by every player of the process (pixel-format tables and the like), counted
// by the players that use it: the first player initialises it, the last one releases it.
#pragma once

namespace vesper {

void AcquireCoreGlobals();
void ReleaseCoreGlobals();
// How many players hold the core globals now.
int CoreGlobalsUsers();

}  // namespace vesper
