// Posting a message file.
#include "compose/post.h"

#include "compose/writer.h"
#include "config/output.h"

namespace olvex {

void PostMessageFile(ComposeRun& run) {
  const std::string sender =
      run.opts.senderName.empty() ? run.cfg.SysopName() : run.opts.senderName;
  // A netmail needs somewhere to go: an addressee without an address, or with one that does
  // not read as one (net and node both 0), is refused before any of the messages is written.
  // An address without a zone ("Sysop,280/5") is the sysop's choice and stays as it is.
  if (IsNetmail(run) && IsSendDay(run)) {
    for (const std::string& text : AddresseeTexts(run)) {
      const NetAddress to = AddresseeDestination(text);
      if (to.net == 0 && to.node == 0)
        ReportError(run, text, kErrNoNetmailAddress,
                    "A netmail addressee is written name,zone:net/node, as in Sysop,2:280/1");
    }
  }
  SendMessage(run, sender, run.messageText);
}

}  // namespace olvex
