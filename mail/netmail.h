// Netmail import and export: moving netmail between the mailer's netmail folder and the
// netmail boards of the message base (one board per own address).
#pragma once
#include <cstdint>
#include <functional>

#include "compose/run.h"

namespace olvex {

// Imports every stored message of the netmail folder addressed to one of the own addresses
// (by net and node) into the netmail board of that address, and deletes it from the folder
// once its copy in the base is on the disk. Messages with a TOPT line (for one of our
// points) stay in the folder. Error 11 when an own address in use has board 255.
void ImportNetmail(ComposeRun& run);

// Called with a stored message's number at the steps of its import: afterCopy once its copy
// is in the base (not yet flushed, the next message not yet read), beforeDelete once the
// copies of its batch are flushed and it is about to be deleted.
using ImportStepObserver = std::function<void(uint32_t number)>;
void ImportNetmail(ComposeRun& run, const ImportStepObserver& afterCopy, const ImportStepObserver& beforeDelete);

// Exports the unsent netmail that users wrote on the netmail boards into the netmail folder
// through the message writer, and marks each one sent (or deleted when it was to be killed
// after sending). The nothing-sent flag is true afterwards when nothing was exported.
void ExportNetmail(ComposeRun& run);

}  // namespace olvex
