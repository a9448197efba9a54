// Status reports to the nodes.
#include "filemgr/status_report.h"

#include "config/address.h"
#include "config/output.h"
#include "config/text.h"
#include "filemgr/manager.h"
#include "filemgr/tic_out.h"

namespace olvex {
namespace {

// Used by SendStatusReports when no report text was loaded. The first entry becomes the subject,
// because SendManagerMessage takes the first body line as that. The %SHOW lines are swapped for
// lists by StatusReportText, while %sysname and %BoardName stay in the text for the writer.
const char* const kBuiltInReport[] = {
    "Olvex file manager status report",
    "This message contains a list of all connected magic files",
    "and file areas. Please check it against your list to see if",
    "there are any errors.",
    "",
    "  %sysname, sysop of %BoardName.",
    "",
    "Connected magic files:",
    "%SHOWCONNECTEDFILES",
    "",
    "Available magic files:",
    "%SHOWAVAILABLEFILES",
    "",
    "Connected file areas:",
    "%SHOWCONNECTEDAREAS",
    "",
    "Available fileareas:",
    "%SHOWAVAILABLEAREAS",
    "",
    "Files/Areas marked with a + are connected.",
    "Flow is in estimated KiloBytes per month.",
};

}  // namespace

LineList StatusReportText(ComposeRun& run, const LineList& report, const NodeRecord& node,
                          const MagicDatabase& magics, const AreaDatabase& areas) {
  const NetAddress address = node.Address();
  const GroupSet groups = node.Groups();
  LineList text;
  for (const MessageLine& line : report) {
    // The upper-case copy serves only the search; an ordinary line is passed on unchanged, so its
    // letter case and macros survive.
    const std::string upper = UpperCase(line.text);
    const bool connectedFiles = upper.find("%SHOWCONNECTEDFILES") != std::string::npos;
    const bool availableFiles = upper.find("%SHOWAVAILABLEFILES") != std::string::npos;
    const bool connectedAreas = upper.find("%SHOWCONNECTEDAREAS") != std::string::npos;
    const bool availableAreas = upper.find("%SHOWAVAILABLEAREAS") != std::string::npos;
    if (!(connectedFiles || availableFiles || connectedAreas || availableAreas)) {
      text.push_back(line);
      continue;
    }
    // The whole line is dropped, including other text around the macro. The order is fixed here,
    // not by the line: "%SHOWAVAILABLEAREAS %SHOWCONNECTEDFILES" yields the connected magic files
    // first.
    if (connectedFiles) ListConnectedMagics(run, magics, address, text);
    if (availableFiles) ListAvailableMagics(run, magics, address, groups, text);
    if (connectedAreas) ListConnectedAreas(run, areas, address, text);
    if (availableAreas) ListAvailableAreas(run, areas, address, groups, text);
  }
  return text;
}

void SendStatusReports(ComposeRun& run) {
  ScreenLine(run, Marked("Send status report to nodes..."));
  Log(run, 1, "Sending notification messages.");
  // A reference, so the built-in text is filled into the run's own report and the clear at the end
  // empties that too; a later call then starts from the built-in text unless another is loaded.
  LineList& report = run.statusReportText;
  if (report.empty()) {
    run.expand = true;
    run.hardReturn = true;
    for (const char* line : kBuiltInReport) AppendLine(run, report, line);
  }
  RunOptions& o = run.opts;
  o.runSet.Add(kMemNetmail);
  MagicDatabase magics;
  AreaDatabase areas;
  NodeDatabase nodes;
  LoadManagerDatabases(run, magics, areas, nodes);

  const std::string& target = o.listSelection;
  const std::string savedPassword = run.macros.password;
  for (const NodeRecord& node : nodes.records) {
    // "All" must match exactly and takes just the nodes with the Notify switch. An address selects
    // its node whether or not the switch is set.
    const bool selected = (target == "All" && node.Flag(kNodeNotify)) ||
                          AddressText(node.Address(), true) == target;
    if (!selected) continue;
    // Must be set before the send, since %PW is expanded only when the writer handles this node's
    // message.
    run.macros.password = node.Password();
    const LineList text = StatusReportText(run, report, node, magics, areas);
    SendManagerMessage(run, NodeAddresseeText(node) + "PK", node.UseAka(), text);
  }
  // No node's password stays behind for a later message of the pass.
  run.macros.password = savedPassword;

  // Connections were only read, so the databases are freed without being saved.
  report.clear();
  FreeMagicDatabase(run, magics);
  FreeAreaDatabase(run, areas);
  FreeNodeDatabase(run, nodes);
}

}  // namespace olvex
