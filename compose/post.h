// Posting a message file: the function that the T= keyword selects.
#pragma once
#include "config/run.h"

namespace olvex {

// Sends the message text read from M= (run.opts.messageText) from the FN= sender (the
// sysop when none was given) to the T= addressee, through the message writer.
void PostMessageFile(Run& run);

}  // namespace olvex
