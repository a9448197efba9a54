// `olvex -R` end to end: requests posted into the message base, the real binary run in a
// temporary tree, the replies read back as stored netmails and base messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/search_tree.h"

namespace olvex::test {
namespace {

// Runs the search request mode of the real binary against a throwaway tree and checks the replies,
// the marks on the requests, the exit code, the screen and the log. A test first changes the
// configuration and posts its requests, then calls Run, and only then reads netmails, base
// messages and log back. Expected replies come from NetReply, built on DefaultBody and Subject,
// and ExpectReplies compares them with the stored ones. The base lists the requests first and the
// replies after them, so tests find a reply by counting past the requests.
struct Request {
  std::string subject;
  std::string from = "Jane User";
  // Decides the way back: with an address here the reply is a netmail to it, with an empty string
  // it goes into the message base.
  std::string msgid = "2:280/5";
  // Message attribute bits as stored in the base: the cases use 1 for deleted, 16 for received and
  // 64 for local.
  uint8_t attr = 0;
};

// The body of the default reply for a mask and the lines of its file list.
std::vector<std::string> DefaultBody(const std::string& mask, int count,
                                     const std::vector<std::string>& files) {
  // These three lines, the last one blank, come before the list, so the first list line is
  // body[3].
  std::vector<std::string> body = {
      "On Olvex Test BBS, I found the following " + std::to_string(count) + " file(s)",
      "which match your searchmask: " + mask, ""};
  // With no files the reply ends in "No files found.", two blank lines and the greeting: one blank
  // is added here, the other below for both forms.
  if (files.empty()) {
    body.push_back("No files found.");
    body.push_back("");
  }
  body.insert(body.end(), files.begin(), files.end());
  body.push_back("");
  body.push_back("Greetings John Sysop.");
  return body;
}

std::string Subject(const std::string& mask) {
  return "Reply to your request for a search for " + mask + ".";
}

// A netmail reply to Jane User at 2:280/5: private, kill when sent, local.
Reply NetReply(const std::string& mask, int count, const std::vector<std::string>& files) {
  Reply r;
  r.netmail = true;
  r.to = "Jane User";
  r.from = "John Sysop";
  r.subject = Subject(mask);
  r.destination = {2, 280, 5, 0};
  // 385 in all: 256 local, 128 kill when sent, 1 private.
  r.attribute = 256 + 128 + 1;
  r.body = DefaultBody(mask, count, files);
  return r;
}

void ExpectReplies(const std::vector<Reply>& got, const std::vector<Reply>& want,
                   const std::string& where) {
  // Stops before got[i] could run past its end. A fatal assertion leaves only this helper, so the
  // calling test goes on with its next check.
  ASSERT_EQ(got.size(), want.size()) << where;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].to, want[i].to) << where << " " << i;
    EXPECT_EQ(got[i].from, want[i].from) << where << " " << i;
    EXPECT_EQ(got[i].subject, want[i].subject) << where << " " << i;
    EXPECT_EQ(got[i].attribute, want[i].attribute) << where << " " << i;
    EXPECT_EQ(got[i].body, want[i].body) << where << " " << i;
    // Only a netmail carries an address worth comparing; a reply in the base is identified by its
    // board instead.
    if (want[i].netmail) {
      EXPECT_EQ(got[i].destination, want[i].destination) << where << " " << i;
    } else {
      EXPECT_EQ(got[i].board, want[i].board) << where << " " << i;
    }
  }
}

// The list lines of the fixture's files.
const std::string kDoom = "DOOM.ZIP     Doom shareware, the games classic";
const std::string kDoom1 = "DOOM1        Doom level one";
const std::string kDoom2 = "DOOM2.ZIP    Doom II";
const std::string kDoomEd = "DOOMED.ARJ   Doom level editor";
// GAMES is in capitals here and in small letters in kDoom; a search for GAMES must find both,
// which shows that case is ignored.
const std::string kQuake = "QUAKE.ZIP    Quake GAMES demo";

// In the "%1 %3" reply format a file-name search reports a file as its list line (name and
// description); a description search has the whole list line as the description.
std::string ByDescription(const std::string& listLine) {
  // For kDoom this takes "DOOM.ZIP", pads it to 13 columns and appends the whole line, so the name
  // appears twice: "DOOM.ZIP     DOOM.ZIP     Doom shareware, the games classic".
  std::string name = listLine.substr(0, listLine.find(' '));
  name.resize(13, ' ');
  return name + listLine;
}

TEST(SearchRequests, Cases) {
  struct Case {
    const char* name;
    std::vector<Request> requests;
    // Changes the tree before the requests are posted; null keeps the fixture's defaults.
    std::function<void(SearchTree&)> setup;
    std::vector<Reply> netmails;
    std::vector<Reply> baseReplies;  // messages after the requests
    // Text that must occur somewhere in the log. Its second number counts replies, not requests:
    // one request with two accepted words gives "1 msgs found, 2 msgs answered".
    const char* logLine;
  } cases[] = {
      {"GAMES is a description search: the whole list line is the description",
       {{"GAMES"}}, nullptr,
       {NetReply("GAMES", 2, {"Games area", ByDescription(kDoom), ByDescription(kQuake)})},
       {}, "Request: 1 msgs found, 1 msgs answered."},
      {"DOOM* becomes DOOM????.???: files without a description are left out",
       {{"DOOM*"}}, nullptr,
       {NetReply("DOOM????.???", 4,
                 {"Games area", kDoom, kDoom1, kDoom2, kDoomEd})},
       {}, "Request: 1 msgs found, 1 msgs answered."},
      {"DOOM* lists every file with Add Private Files",
       {{"DOOM*"}}, [](SearchTree& t) { t.cfg.Switch(kSwAddPrivateFiles); },
       {NetReply("DOOM????.???", 5,
                 {"Games area", kDoom, kDoom1, kDoom2, kDoomEd,
                  "DOOMX.ZIP    "})},
       {}, "Request: 1 msgs found, 1 msgs answered."},
      {"DOOM* with three wildcards allowed is dropped",
       {{"DOOM*"}}, [](SearchTree& t) { t.cfg.MaxWildcards(3); }, {}, {},
       "Request: 1 msgs found, 0 msgs answered."},
      {"DOOM.ZIP becomes DOOM.???", {{"doom.zip"}}, nullptr,
       {NetReply("DOOM.???", 1, {"Games area", kDoom})}, {},
       "Request: 1 msgs found, 1 msgs answered."},
      {"/DOOM* is the exact file mask DOOM?", {{"/DOOM*"}}, nullptr,
       {NetReply("DOOM?", 1, {"Games area", kDoom1})}, {},
       "Request: 1 msgs found, 1 msgs answered."},
      {"ABC is dropped and no reply is sent", {{"ABC"}}, nullptr, {}, {},
       "Request: 1 msgs found, 0 msgs answered."},
      {"two accepted words give two replies", {{"DOOM.ZIP quake* ABC"}}, nullptr,
       {NetReply("DOOM.???", 1, {"Games area", kDoom}),
        NetReply("QUAKE???.???", 1, {"Games area", kQuake})},
       {}, "Request: 1 msgs found, 2 msgs answered."},
      {"no MSGID: the reply goes into the base on the request board",
       {{"QUAKE.ZIP", "Jane User", ""}}, nullptr, {},
       {[] {
         // Unlike NetReply this does not set netmail, and the attribute is just the local bit, 64,
         // because the reply stays in the base.
         Reply r;
         r.to = "Jane User";
         r.from = "John Sysop";
         r.subject = Subject("QUAKE.???");
         r.attribute = 64;
         r.board = kRequestBoard;
         r.body = DefaultBody("QUAKE.???", 1, {"Games area", kQuake});
         return r;
       }()},
       "Request: 1 msgs found, 1 msgs answered."},
      {"no match and Send Empty Search Requests off: no reply", {{"NOTHINGHERE"}}, nullptr, {},
       {}, "Request: 1 msgs found, 0 msgs answered."},
      {"no match and Send Empty Search Requests on: No files found.", {{"NOTHINGHERE"}},
       [](SearchTree& t) { t.cfg.Switch(kSwSendEmptySearch); },
       {NetReply("NOTHINGHERE", 0, {})}, {}, "Request: 1 msgs found, 1 msgs answered."},
      {"a request already received is never answered again", {{"GAMES", "Jane User",
       "2:280/5", 16}}, nullptr, {}, {}, "Request: 0 msgs found, 0 msgs answered."},
      {"a local request needs LOCAL", {{"GAMES", "Jane User", "2:280/5", 64}}, nullptr, {}, {},
       "Request: 0 msgs found, 0 msgs answered."},
      {"a deleted request is not answered", {{"GAMES", "Jane User", "2:280/5", 1}}, nullptr, {},
       {}, "Request: 0 msgs found, 0 msgs answered."},
      {"requests in board order, each answered in turn",
       {{"QUAKE.ZIP"}, {"DOOM.ZIP", "Joe Other", "1:100/7.2@fidonet"}}, nullptr,
       {NetReply("QUAKE.???", 1, {"Games area", kQuake}),
        [] {
          // Same reply as for Jane except for name and address: "1:100/7.2@fidonet" gives zone 1,
          // net 100, node 7, point 2, and the domain is dropped.
          Reply r = NetReply("DOOM.???", 1, {"Games area", kDoom});
          r.to = "Joe Other";
          r.destination = {1, 100, 7, 2};
          return r;
        }()},
       {}, "Request: 2 msgs found, 2 msgs answered."},
      {"a mask with a path is dropped; a macro name is searched as text and shown as it is",
       {{"%LIST:/etc/* /../* %FREEQ"}},
       [](SearchTree& t) { t.cfg.Switch(kSwSendEmptySearch); },
       {NetReply("%FREEQ", 0, {})}, {}, "Request: 1 msgs found, 1 msgs answered."},
      {"the requester's name is a name, never an addressee text",
       {{"QUAKE.ZIP", "@Evil_One,1:2/3;CH"}}, nullptr,
       {[] {
         Reply r = NetReply("QUAKE.???", 1, {"Games area", kQuake});
         // The name must come back unchanged, and the destination stays 2:280/5 from the MSGID
         // although the name itself contains an address.
         r.to = "@Evil_One,1:2/3;CH";
         return r;
       }()},
       {}, "Request: 1 msgs found, 1 msgs answered."},
  };
  // Each case gets its own tree, so switches, messages and log lines of one case cannot reach the
  // next.
  for (const Case& c : cases) {
    SearchTree t;
    // Calling an empty std::function would throw, hence the test for null.
    if (c.setup) c.setup(t);
    for (const Request& r : c.requests) t.AddRequest(r.subject, r.from, r.msgid, r.attr);
    const BinaryResult result = t.Run();
    // The exit code follows the replies, not the requests: 0 when at least one was written, 1 when
    // a request was found but dropped or had no match to report.
    const bool answered = !c.netmails.empty() || !c.baseReplies.empty();
    EXPECT_EQ(result.code, answered ? 0 : 1) << c.name << "\n" << result.output;
    ExpectReplies(t.Netmails(), c.netmails, std::string(c.name) + " (netmail)");
    std::vector<Reply> base = t.BaseMessages();
    // Guards the indexing and the erase below, which both assume that all requests are still in
    // the base.
    ASSERT_GE(base.size(), c.requests.size()) << c.name;
    // Every request taken is marked received, the others stay as they were; the replies
    // follow the requests.
    for (size_t i = 0; i < c.requests.size(); ++i) {
      const unsigned attr = c.requests[i].attr;
      // A request that was deleted, received or local beforehand keeps its attribute, as this run
      // has no LOCAL: 64 stays 64. Any other gains the received bit, 0 becoming 16, even when its
      // mask was dropped as with ABC.
      EXPECT_EQ(base[i].attribute, (attr & (1 | 16 | 64)) ? attr : attr | 16u) << c.name;
    }
    // With the requests cut off, index 0 is the first reply, as ExpectReplies needs.
    base.erase(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(c.requests.size()));
    ExpectReplies(base, c.baseReplies, std::string(c.name) + " (base)");
    EXPECT_TRUE(Contains(t.Log(), c.logLine)) << c.name << "\n" << t.Log();
  }
}

TEST(SearchRequests, ScreenLinesAndLog) {
  SearchTree t;
  t.AddRequest("GAMES");
  t.AddRequest("QUAKE.ZIP", "Joe Other", "");
  const BinaryResult r = t.Run({"-R", "-B=5", "-LOCAL"});
  ASSERT_EQ(r.code, 0) << r.output;
  // Compared as one piece, so the order of the two lines and the blank line after them are checked
  // too.
  const std::string wanted =
      "\xFE Scanning messagebase for search requests...\n"
      "\xFE Answering local generated messages also\n\n";
  EXPECT_TRUE(Contains(r.output, wanted)) << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Processing request from Jane User at 2:280/5\n"
                                 "\xFE Searching area Games area....\n")) << r.output;
  EXPECT_TRUE(Contains(r.output,
                       "\xFE Processing request from Joe Other (sending reply via echomail)\n"))
      << r.output;
  EXPECT_TRUE(Contains(r.output, "\xFE Writing message to: Joe Other\n")) << r.output;
  // Each request with its mask and what it found, then the counts.
  EXPECT_TRUE(Contains(r.output, "\xFE Joe Other asked for QUAKE.???: 1 file, answered\n")) << r.output;
  // The text stops after the semicolon because the rest of the line is not checked.
  EXPECT_TRUE(Contains(r.output, "\xFE 2 requests: 2 answered; 2 sends; ")) << r.output;
  const std::string log = t.Log();
  EXPECT_TRUE(Contains(log, "  GAMES requested by Jane User\r\n")) << log;
  EXPECT_TRUE(Contains(log, "  QUAKE.ZIP requested by Joe Other\r\n")) << log;
  EXPECT_TRUE(Contains(log, "  Request: 2 msgs found, 2 msgs answered.\r\n")) << log;
}

TEST(SearchRequests, RequestNamesAndBoard) {
  SearchTree t;
  // The fifth argument is the addressee. Small letters here and mixed case in the next request
  // show that the case of a request name does not matter.
  t.AddRequest("QUAKE.ZIP", "A", "1:1/1", 0, "dodiro");
  t.AddRequest("QUAKE.ZIP", "B", "1:1/2", 0, "OlvexFix");
  t.AddRequest("QUAKE.ZIP", "C", "1:1/3", 0, "Sysop");               // not a request
  t.AddRequest("QUAKE.ZIP", "D", "1:1/4", 0, "OLVEX", kRequestBoard + 1);  // another board
  ASSERT_EQ(t.Run().code, 0);
  const std::vector<Reply> replies = t.Netmails();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].to, "A");
  EXPECT_EQ(replies[1].to, "B");
  const std::vector<Reply> base = t.BaseMessages();
  // Both replies went out as netmail, so the base still holds just the four requests, in posting
  // order.
  ASSERT_EQ(base.size(), 4u);
  EXPECT_EQ(base[2].attribute, 0u);  // the others stay unread
  EXPECT_EQ(base[3].attribute, 0u);
}

// A reply to a sender named OLVEX, DODIRO or OLVEXFIX would be a request itself: with LOCAL
// every run would answer the answer of the run before.
TEST(SearchRequests, ARequestFromARequestNameIsMarkedAndNotAnswered) {
  SearchTree t;
  // The empty MSGID sends replies into the base, the one place where a later run could take them
  // for requests.
  t.AddRequest("QUAKE.ZIP", "Dodiro", "");
  t.AddRequest("DOOM.ZIP", "Jane User", "");
  ASSERT_EQ(t.Run({"-R", "-B=5", "-LOCAL"}).code, 0);
  // Code 1 proves that the second run took up neither the marked requests nor the reply to Jane,
  // although LOCAL lets it consider local messages.
  ASSERT_EQ(t.Run({"-R", "-B=5", "-LOCAL"}).code, 1);  // nothing left to answer
  const std::vector<Reply> base = t.BaseMessages();
  ASSERT_EQ(base.size(), 3u);  // the two requests and one reply, to Jane
  EXPECT_EQ(base[2].to, "Jane User");
  EXPECT_NE(base[0].attribute & 16u, 0u);  // received
  EXPECT_TRUE(Contains(t.Log(), "  A reply to Dodiro would be a request; not answered\r\n")) << t.Log();
}

TEST(SearchRequests, MaximumReportedFilesAndStatistics) {
  SearchTree t;
  // Without the area name line, body[3] is already a file. BAT* leaves five places to fill before
  // the dot, so five wildcards must be allowed or the request would be dropped.
  t.cfg.MaxReportedFiles(10).MaxWildcards(5).Switch(kSwShowAreaName, false);
  std::string list;
  for (int i = 1; i <= 25; ++i) {
    char name[16];
    // Two digits keep every name at nine characters; the four spaces added below bring the
    // description to column 13, as in the fixture's list.
    std::snprintf(name, sizeof name, "BAT%02d.ZIP", i);
    t.File("files/", name, 10);
    list += std::string(name) + "    Batch tool " + std::to_string(i) + "\r\n";
  }
  WriteBytes(t.tmp / "files/FILES.BBS", list);
  // A plain word searches the descriptions and finds "Batch tool", while BAT* searches the file
  // names; the limit has to hold for both ways.
  t.AddRequest("BATCH");
  t.AddRequest("BAT*");
  ASSERT_EQ(t.Run().code, 0);
  const std::vector<Reply> replies = t.Netmails();
  ASSERT_EQ(replies.size(), 2u);
  for (const Reply& r : replies) {
    // Three opening lines, ten files, a blank line and the greeting make 15; the files are body[3]
    // to body[12].
    ASSERT_EQ(r.body.size(), 15u) << r.subject;
    // The count is the limit of 10, not the 25 files that match.
    EXPECT_EQ(r.body[0], "On Olvex Test BBS, I found the following 10 file(s)");
    EXPECT_EQ(r.body[3].substr(0, 13), "BAT01.ZIP    ");
    EXPECT_EQ(r.body[12].substr(0, 13), "BAT10.ZIP    ");
  }
  // Two requests answered: the request counters of today and this week.
  const std::string his = ReadBytes(t.tmp / "Olvex.His");
  ASSERT_EQ(his.size(), 46u);
  EXPECT_EQ(Get16(his, 4 + 22), 2u);
}

TEST(SearchRequests, MessageFileAndEchomailReplies) {
  SearchTree t;
  // The first line of the message file becomes the subject of the reply, the rest its body.
  WriteBytes(t.tmp / "REPLY.MSG",
             "Files for %TONAME: %ReqMask\r\nFound %NrReqFiles\r\n%ReqFiles\r\n");
  t.AddRequest("QUAKE.ZIP");
  // The request has a MSGID and would get a netmail; -E sends the reply into the base all the
  // same.
  const BinaryResult r = t.Run({"-R", "-B=5", "-M=REPLY", "-E"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(t.Netmails().empty());
  const std::vector<Reply> base = t.BaseMessages();
  ASSERT_EQ(base.size(), 2u);
  EXPECT_EQ(base[1].subject, "Files for Jane User: QUAKE.???");
  EXPECT_EQ(base[1].attribute, 96u);  // local, unsent echomail
  // %ReqFiles expands to the area name and the list line. The tear line and the origin line are
  // not in REPLY.MSG; the program adds them to echomail.
  EXPECT_EQ(base[1].body, (std::vector<std::string>{
                              "Found 1", "Games area", kQuake, "---",
                              "\n * Origin: Olvex Test BBS (2:280/1)"}));
}

TEST(SearchRequests, EzycomBaseRequestIsMarkedWithItsReceiveDate) {
  // The argument 2 makes the tree use an Ezycom base in place of the default one.
  SearchTree t(2);
  t.AddRequest("QUAKE.ZIP");
  ASSERT_EQ(t.Run().code, 0);
  const std::vector<Reply> replies = t.Netmails();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].to, "Jane User");
  EXPECT_EQ(replies[0].destination, (NetAddress{2, 280, 5, 0}));
  const std::string h = t.EzycomHeaders();
  ASSERT_EQ(h.size(), 186u);
  EXPECT_EQ(static_cast<uint8_t>(h[30]), 16u);
  // In a packed DOS time the date is the upper 16 bits, so the shift ignores the time of day. The
  // fields are year, month, day, weekday (1 is Monday) and hour 12; the date packs to 13 * 512 + 5
  // * 32 + 17 = 6833.
  EXPECT_EQ(Get32(h, 37) >> 16, PackDosTime({1993, 5, 17, 1, 12, 0, 0}) >> 16);
}

TEST(SearchRequests, MissingBaseEndsWithError2) {
  SearchTree t;
  std::filesystem::remove(t.tmp / "msgbase/MSGHDR.BBS");
  const BinaryResult r = t.Run();
  // A base that cannot be read has its own code, 2, so a caller can tell it from 1, a run with
  // nothing to answer.
  EXPECT_EQ(r.code, 2) << r.output;
  EXPECT_TRUE(Contains(r.output, "Could not process Message base files.")) << r.output;
}

}  // namespace
}  // namespace olvex::test
