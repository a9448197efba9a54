// Status reports: which nodes get one, the built-in report, templates with report macros.
#include <gtest/gtest.h>

#include "filemgr/status_report.h"
#include "manager_fixture.h"

namespace olvex::test {
namespace {

class StatusReportTest : public ManagerTest {
 protected:
  // Tests change the nodes in memory first and call this last: it writes the databases to disk,
  // runs the reports for the given target and reads back the messages. A change made after the
  // call has no effect on what was sent.
  std::vector<Attach> Report(const std::string& target) {
    run.opts.listSelection = target;
    WriteDatabases();
    SendStatusReports(run);
    return Messages();
  }
  // Adds lines to the run's report text, which replaces the built-in report. Call it before
  // Report, and again for a further report, since sending empties the text.
  void Template(std::initializer_list<const char*> lines) {
    for (const char* l : lines) AppendLine(run, run.statusReportText, l);
  }
};

TEST_F(StatusReportTest, AllGoesToTheNodesWithNotify) {
  nodes.records[0].SetFlag(kNodeNotify, true);
  nodes.records[2].SetFlag(kNodeNotify, true);
  const std::vector<Attach> sent = Report("All");
  // The second node has no Notify switch and is passed over; the other two come in the order of
  // their records.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].to, "Bob Node");
  EXPECT_EQ(sent[0].destination, (NetAddress{2, 280, 5, 0}));
  EXPECT_EQ(sent[1].to, "Dave");
  // The mask tests bits 0 and 7 only, so other attribute bits may be set without failing the test.
  EXPECT_EQ(sent[1].attribute & 0x81, 0x81) << "private, kill/sent";
  EXPECT_TRUE(run.statusReportText.empty()) << "the report text is freed";
  EXPECT_NE(Log().find("Sending notification messages."), std::string::npos);
}

TEST_F(StatusReportTest, AllWithoutNotifyNodesSendsNothing) {
  EXPECT_TRUE(Report("All").empty());
  // With nobody to write to, the run has to report that nothing went out, and the target "All" is
  // no error.
  EXPECT_TRUE(run.nothingSent);
}

// A named node gets its report whatever its switches; its address is written without a
// point part, so ".0" names nobody.
TEST_F(StatusReportTest, NamedNodeByItsExactAddressText) {
  // No Notify switch is set here, and no template is given, so the built-in text is used. The node
  // is connected to nothing: both connected lists say "None", and no line of the available lists
  // carries a +.
  const std::vector<Attach> sent = Report("2:280/6");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, "Carol");
  EXPECT_EQ(sent[0].subject, "Olvex file manager status report");
  EXPECT_EQ(TextLines(sent[0].text),
            (std::vector<std::string>{
                "This message contains a list of all connected magic files",
                "and file areas. Please check it against your list to see if",
                "there are any errors.", "", "  John Sysop, sysop of Olvex Test BBS.", "",
                "Connected magic files:", "None", "",
                "Available magic files:", "",
                "Nodelists                     ",
                " NODELIST             Weekly nodelist                                (  300 K)", "",
                "Connected file areas:", "None", "",
                "Available fileareas:", "",
                "Nodelists                     ",
                " NODEDIFF             Nodelist differences                           (No flow)",
                " FROMUP               Files from our uplink                          (No flow)",
                " Z2-DIFF              Zone 2 differences                             (No flow)", "",
                "Files/Areas marked with a + are connected.",
                "Flow is in estimated KiloBytes per month."}));
}

TEST_F(StatusReportTest, PointZeroNamesNoNode) {
  EXPECT_TRUE(Report("2:280/6.0").empty());
}

// A line with two report macros gives way to both lists, in the fixed order; the other
// lines keep their macros for the writer (%PW: the node's password).
TEST_F(StatusReportTest, TemplateWithTwoReportMacrosOnOneLine) {
  // The first line becomes the subject and is not repeated in the body. Macro names count in any
  // mix of case. On the third line "xx" and "yy" vanish with the macros, and the connected files
  // come first although the line names them second.
  Template({"Your areas at %BoardName", "Password: %Pw", "xx %showavailableareas yy %SHOWCONNECTEDFILES",
            "End of report"});
  const std::vector<Attach> sent = Report("2:280/5");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subject, "Your areas at Olvex Test BBS");
  EXPECT_EQ(TextLines(sent[0].text),
            (std::vector<std::string>{
                "Password: SECRET", "",
                "Nodelists                     ",
                " NODELIST             Weekly nodelist", "",
                "Nodelists                     ",
                " NODEDIFF             Nodelist differences                           (No flow)",
                "+Z2-DIFF              Zone 2 differences                             (No flow)", "",
                "Utilities                     ",
                " PUBLIC               Everybody uploads here                         (No flow)",
                "End of report"}));
  // The password macro is filled for the node being written to, so a value left over could reach
  // text written later in the run.
  EXPECT_TRUE(run.macros.password.empty()) << "no node's password stays behind";
}

TEST_F(StatusReportTest, TemplateWithoutReportMacrosGoesUnchangedToEveryNode) {
  // Several recipients are needed here: the template has to be expanded afresh for each one. If
  // the first expansion overwrote the lines, the second and third node would get the first node's
  // password.
  for (NodeRecord& n : nodes.records) n.SetFlag(kNodeNotify, true);
  Template({"Status of %ToName", "Your password is %PW."});
  const std::vector<Attach> sent = Report("All");
  ASSERT_EQ(sent.size(), 3u);
  // The checks look at the second and third message, where a value kept from an earlier node would
  // show.
  EXPECT_EQ(sent[1].subject, "Status of Carol");
  EXPECT_EQ(TextLines(sent[1].text), (std::vector<std::string>{"Your password is CAROLPW."}));
  EXPECT_EQ(TextLines(sent[2].text), (std::vector<std::string>{"Your password is DAVEPW."}));
}

}  // namespace
}  // namespace olvex::test
