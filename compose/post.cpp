// Posting a message file.
#include "compose/post.h"

#include "compose/writer.h"

namespace olvex {

void PostMessageFile(ComposeRun& run) {
  const std::string sender =
      run.opts.senderName.empty() ? run.cfg.SysopName() : run.opts.senderName;
  SendMessage(run, sender, run.messageText);
}

}  // namespace olvex
