// MSGID serial numbers that never repeat on one configuration: across runs, runs within the
// same second and runs that were killed. A serial is the run clock's seconds count unless
// an earlier run got further. "Olvex.Ser" in the configuration directory records how far
// serials have been handed out: a block ahead, written (and flushed) before the first
// serial of the block is used, so that one write serves many messages and a run that is
// killed, or a machine that loses power, has always recorded more than was used. The next
// run starts after the recorded block; the serials of a block that a run did not use are
// never used.
#pragma once
#include <cstdint>
#include <string>

#include "compose/run.h"

namespace olvex {

// Serials recorded ahead of use by the first write of the serial file in a run. Each
// further write of the same run records twice as many, up to kSerialBlockLimit, so that a
// run that writes thousands of messages (a TIC toss's attaches) writes the file a few times.
constexpr uint32_t kSerialBlock = 64;
constexpr uint32_t kSerialBlockLimit = 4096;

// "Olvex.Ser" in the configuration directory: a line for each block recorded, eight
// hexadecimal digits and a line feed, the highest serial of the block; the last line is the
// record. A block's line is appended and flushed (one flush, where replacing the file takes
// two); a file that reached kSerialFileLimit bytes, or that is not in that form, is replaced
// whole by the one line. A crash during an append leaves a last line that is not whole or
// not a serial: the line before it still stands, and no serial of that block was used.
constexpr size_t kSerialFileLimit = 4096;
std::string SerialFileName(const ComposeRun& run);

// The serial for the next MSGID: one more than the last one handed out on this
// configuration, and never less than the run clock's seconds count.
uint32_t NextMessageSerial(ComposeRun& run);

}  // namespace olvex
