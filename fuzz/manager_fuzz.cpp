// A manager request from another system: its subject, sender and text are taken from the
// input (the password right or not, the sender known or not) and the SCAN function answers
// it against small databases, so that every command, %FROM= and list runs on hostile text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "databases/databases.h"
#include "filemgr/manager.h"
#include "fuzz_support.h"
#include "msgbase/stored.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  FuzzedDataProvider in(data, size);
  const std::string& dir = fuzz::FreshDirectory();
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.definitionList = std::string(1, static_cast<char>(254));
  run.opts.senderName = "John Sysop";
  // Requests are answered only for the configured manager names.
  run.cfg.SetManagerName(1, "OlvexMgr");
  run.cfg.SetManagerName(2, "AreaFix");

  NodeDatabase nodes;
  NodeRecord bob;
  bob.SetAddress({2, 280, 5, 0});
  bob.SetSysopName("Bob_Node");
  bob.SetPassword("SECRET");
  bob.SetGroups(GroupSet::Of('A'));
  bob.SetFlag(kNodeRemoteMaint, true);
  NodeRecord carol = bob;
  carol.SetAddress({2, 280, 6, 0});
  carol.SetFlag(kNodeRemoteMaint, false);
  nodes.records = {bob, carol};
  MagicDatabase magics;
  MagicRecord magic;
  magic.SetMagicName("NODELIST");
  magic.SetGroup('A');
  magic.nodes = {{2, 280, 5, 0}};
  magics.records = {magic};
  AreaDatabase areas;
  TicAreaRecord area;
  area.SetAreatag("NODEDIFF");
  area.SetGroup('A');
  area.SetOption(kAreaPublic, true);
  area.nodes = {{{2, 280, 6, 0}, kAccessReceive}};
  areas.records = {area};
  fuzz::PutFile(dir + "OLVEX.NDE", EncodeNodeDatabase(nodes));
  fuzz::PutFile(dir + "OLVEX.FLS", EncodeMagicDatabase(magics));
  fuzz::PutFile(dir + "OLVEX.ARE", EncodeAreaDatabase(areas));

  StoredMessageHeader header;
  header.SetFromName(in.ConsumeRandomLengthString(36));
  header.SetToName("OLVEXMGR");
  const std::string subject = in.ConsumeRandomLengthString(72);
  header.SetSubject(in.ConsumeBool() ? "SECRET " + subject : subject);
  header.SetDestination({0, 280, 1, 0});
  header.SetOrigin({0, 280, in.ConsumeIntegralInRange<int16_t>(4, 7), 0});
  std::string bytes(kStoredHeaderSize, '\0');
  EncodeStoredHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
  bytes += in.ConsumeRemainingBytesAsString();
  fuzz::PutFile(dir + "netmail/2.msg", bytes);

  fuzz::Guarded([&] { AnswerManagerRequests(run); });
  return 0;
}
