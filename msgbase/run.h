// The run as msgbase/ sees it: the configuration layer's run and the state of the message
// bases and the netmail folder (line settings, the text buffer, message numbering).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config/run.h"
#include "platform/files.h"

namespace olvex {

class HeldMessages;  // stored.h

struct MessageRun : ConfigRun {
  bool hardReturn = true;       // hard-return setting of new lines
  bool expand = true;           // expand setting of new lines
  uint32_t messageNumber = 0;   // last stored message written
  // Highest stored-message number of a folder as last seen, and the folder's stamp then:
  // numbering rescans the folder only when the stamp changed.
  struct FolderNumberCache {
    std::string folder;
    DirectoryStamp stamp;
    int64_t takenNs = 0;  // real time when the stamp was taken
    uint32_t highest = 0;
    bool valid = false;
  } folderCache;
  std::vector<char> textBuffer;  // the TextBuffer while a text file is read
  bool nothingSent = true;       // no message written since the options were reset
  // Set while a group of work holds its stored messages back (HeldMessages, stored.h).
  HeldMessages* heldMessages = nullptr;
};

}  // namespace olvex
