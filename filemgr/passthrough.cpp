// The passthrough check.
#include "filemgr/passthrough.h"

#include "config/address.h"
#include "config/output.h"
#include "filemgr/manager.h"
#include "msgbase/lines.h"

namespace olvex {
namespace {

// "-AREA" or "+AREA" to the uplink's file manager; false when the writer skipped it.
bool RequestAtUplink(ComposeRun& run, const NodeRecord& uplink, const std::string& request) {
  LineList body;
  run.hardReturn = true;
  run.expand = false;  // the password and the areatag are sent as they stand
  AppendLine(run, body, uplink.Password());
  AppendLine(run, body, request);
  run.expand = true;
  return SendManagerMessage(run, RecipientText(uplink.ManagerName(), uplink.Address(), uplink.Flags()) + "PK",
                            uplink.UseAka(), body);
}

void LogChange(ComposeRun& run, const std::string& text) {
  if (run.cfg.LogLevel() > 0 || run.Debug()) WriteLog(run, run.logFile, text);
}

}  // namespace

void CheckPassthroughAreas(ComposeRun& run, NodeDatabase& nodes, AreaDatabase& areas) {
  ScreenLine(run, Marked("Checking passthrough areas..."));
  run.opts.runSet.Add(kMemNetmail);
  for (const NodeRecord& uplink : nodes.records) {
    if (!uplink.Flag(kNodeUplink)) continue;
    const NetAddress address = uplink.Address();
    for (TicAreaRecord& area : areas.records) {
      if (!area.Option(kAreaPassthrough)) continue;
      const std::string tag = area.Areatag();
      const bool released = area.Option(kAreaDisconnected);
      if (!released && area.nodes.size() == 1 && area.nodes[0].address == address) {
        if (!RequestAtUplink(run, uplink, "-" + tag)) continue;
        area.SetOption(kAreaDisconnected, true);
        LogChange(run, tag + " disconnected from uplink.");
      } else if (released && area.nodes.size() > 1 && FindNodeEntry(area.nodes, address)) {
        // Requested back only at the uplink the area has: another uplink may not carry it.
        if (!RequestAtUplink(run, uplink, "+" + tag)) continue;
        area.SetOption(kAreaDisconnected, false);
        LogChange(run, tag + " requested at uplink.");
      }
    }
  }
}

}  // namespace olvex
