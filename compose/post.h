// Posting a message file: the function that the T= keyword selects.
#pragma once
#include "compose/run.h"

namespace olvex {

// Sends the message text read from M= (run.messageText) from the FN= sender (the
// sysop when none was given) to the T= addressee, through the message writer.
void PostMessageFile(ComposeRun& run);

}  // namespace olvex
