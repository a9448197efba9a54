// OLVEX.CC as the setup program, another version or a damaged disk left it: the record
// codec, and a message sent with copies to the definitions that the CC option selects.
// The input's last bytes pick the selected definitions, whether the message copied is
// netmail or a message on a board, and whether the file ends in a record cut short; the
// rest are the records, each a run of bytes that fills a record in the order of the fields
// that matter most (type, board, address, origin numbers, attributes, texts, unused bytes)
// and is padded with zeros, so that short inputs make whole records.
//
// Checked beyond the absence of faults:
// - the records wholly in the file are decoded, at most 20, and encoding one gives back its
//   bytes (a text length above its field's capacity is written as the capacity; the record
//   then decodes to the same fields);
// - the message and one copy for each selected definition that can take one (type 0 or 1
//   with a board, or type 2) are written, in the message base and the netmail folder of
//   the work directory: the run ends only with the message-base error of a board outside
//   the base, the missing-file error of a banner or the one of a file to attach (a To
//   Name with ";F" in it gives its copy the letter F), or the errors of a disk macro
//   without its drive letter or width in a subject or banner;
// - every stored message comes from one of our addresses, and nothing else is written in
//   the work directory;
// - the run set, board, address and origin numbers of the command line are as they were.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "compose/writer.h"
#include "config/carbon_copy.h"
#include "fuzz_support.h"
#include "msgbase/hudson.h"
#include "msgbase/msgbase.h"
#include "msgbase/stored.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "work_directory.h"

namespace {

using namespace olvex;

using fuzz::Check;

constexpr size_t kBannerOffset = 110;

void CheckCodec(const std::vector<uint8_t>& file) {
  const std::vector<CarbonCopyRecord> records = DecodeCarbonCopies(file);
  Check(records.size() == std::min<size_t>(file.size() / kCarbonCopyRecordSize, kCarbonCopyCount));
  for (size_t k = 0; k < records.size(); ++k) {
    const uint8_t* raw = file.data() + k * kCarbonCopyRecordSize;
    const auto encoded = EncodeCarbonCopy(records[k]);
    const bool lengthsFit = raw[0] <= 36 && raw[37] <= 50 && raw[kBannerOffset] <= 60;
    if (lengthsFit) Check(std::equal(encoded.begin(), encoded.end(), raw));
    const CarbonCopyRecord again = DecodeCarbonCopy(encoded).value();
    Check(again.toName == records[k].toName && again.subject == records[k].subject &&
          again.board == records[k].board && again.address == records[k].address &&
          again.originLine == records[k].originLine && again.originAddress == records[k].originAddress &&
          again.bannerFile == records[k].bannerFile && again.attributes == records[k].attributes &&
          again.type == records[k].type && EncodeCarbonCopy(again) == encoded);
  }
}

// Where the k-th byte of an input run goes in its record.
std::array<size_t, kCarbonCopyRecordSize> FillOrder() {
  std::array<size_t, kCarbonCopyRecordSize> order{};
  size_t k = 0;
  auto put = [&](size_t from, size_t to) {
    for (size_t at = from; at < to; ++at) order[k++] = at;
  };
  put(173, 174);  // type
  put(98, 110);   // board, address, origin line and address
  put(171, 173);  // attributes
  put(0, 88);     // to name, subject
  put(110, 171);  // banner
  put(88, 98);
  put(174, kCarbonCopyRecordSize);
  return order;
}

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  olvex::fuzz::AbsoluteArtifactPaths(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint32_t selected = in.ConsumeIntegral<uint32_t>();
  const bool netmail = in.ConsumeBool();
  const bool cutShort = in.ConsumeBool();
  static const std::array<size_t, kCarbonCopyRecordSize> order = FillOrder();
  std::vector<uint8_t> file;
  while (in.remaining_bytes() > 0) {
    const std::string run = in.ConsumeRandomLengthString(kCarbonCopyRecordSize);
    file.resize(file.size() + kCarbonCopyRecordSize);
    uint8_t* record = &file[file.size() - kCarbonCopyRecordSize];
    for (size_t k = 0; k < run.size(); ++k) record[order[k]] = static_cast<uint8_t>(run[k]);
  }
  if (cutShort && !file.empty()) file.resize(file.size() - 1 - selected % kCarbonCopyRecordSize);
  CheckCodec(file);

  // A banner is one of the sysop's files; here only names inside the work directory.
  for (size_t at = 0; at + kCarbonCopyRecordSize <= file.size(); at += kCarbonCopyRecordSize) {
    const CarbonCopyRecord r = DecodeCarbonCopy(std::span(file).subspan(at)).value();
    if (!r.bannerFile.empty() && !IsPlainName(r.bannerFile)) file[at + kBannerOffset] = 0;
  }

  const std::string& dir = fuzz::FreshDirectory();
  const fuzz::InWorkDirectory inside;
  ComposeRun run;
  fuzz::Prepare(run, dir);
  run.cfg.SetByte(cfg::kMessageBaseType, kMessageBaseHudson);
  run.cfg.SetOriginLine(1, "Fuzz BBS origin");
  // Every address entry a definition may name is in use; the configuration goes on with
  // texts behind the table.
  for (int n = 3; n <= 10; ++n) run.cfg.SetAddress(n, {{3, 300, static_cast<int16_t>(n), 0}, 0});
  run.cfg.SetText(cfg::kUploaderName, 36, "Uploader Name");
  fuzz::PutFile(dir + "mb/MSGINFO.BBS", std::string(406, '\0'));
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) fuzz::PutFile(dir + "mb/" + name, "");
  std::filesystem::create_directories(dir + "netmail");
  fuzz::PutFile(dir + "BANNER.TXT", "Copy of a message to %TONAME\r\n\r\n");
  fuzz::PutFile(dir + kCarbonCopyFileName, {reinterpret_cast<const char*>(file.data()), file.size()});

  const std::vector<CarbonCopyRecord> records = DecodeCarbonCopies(file);
  RunOptions& o = run.opts;
  size_t copies = 0;
  for (int i = 1; i <= kCarbonCopyCount; ++i) {
    if (!((selected >> (i - 1)) & 1)) continue;
    o.carbonCopies.Add(i);
    if (static_cast<size_t>(i) > records.size()) continue;
    const CarbonCopyRecord& r = records[i - 1];
    if (r.type == kCcNetmail || (r.type < kCcNetmail && r.board != 0)) ++copies;
  }
  o.runSet.Add(netmail ? kMemNetmail : kMemBoard);
  o.board = netmail ? 0 : 4;
  const RunOptions before = o;

  LineList body;
  for (const char* line : {"Hello %TONAME", "\x01MSGID: 2:280/1 12345678", "\x01PID: Other 1.0", "Bye"})
    body.push_back({line, true, true});
  const int code = RunEndCode([&] {
    SendMessageToName(run, "John Sysop", "Jane Doe", "", body, netmail ? NetAddress{2, 280, 5, 0} : NetAddress{});
  });
  const bool expected = code == kRunDidNotEnd || code == 2 || code == 9 || code == 18 || code == 21 || code == 25;
  if (!expected) std::fprintf(stderr, "run ended with error %d\n", code);
  Check(expected);
  if (code == kRunDidNotEnd) {
    const size_t hudson = std::filesystem::file_size(dir + "mb/MSGHDR.BBS") / kHudsonHeaderSize;
    Check(hudson + FilesIn(dir + "netmail") == 1 + copies);
    Check(o.runSet.bits == before.runSet.bits && o.board == before.board &&
          o.addressNumber == before.addressNumber && o.originNumber == before.originNumber);
  }
  // Every stored message comes from one of our addresses.
  for (const auto& e : std::filesystem::directory_iterator(dir + "netmail")) {
    std::string bytes;
    Check(ReadWholeFile(e.path().string(), bytes));
    const StoredMessageHeader h = DecodeStoredHeader(AsBytes(bytes)).value();
    bool ours = false;
    for (int n = 1; n <= 10; ++n) ours = ours || h.Origin() == run.cfg.Address(n).address;
    Check(ours);
  }
  // A %NEWTICKS in a subject or banner consumes the new-tick file of the configuration.
  const std::set<std::string> written = {"mb",        "netmail",   "BANNER.TXT", kCarbonCopyFileName,
                                         "olvex.log", "Olvex.Ser", "Olvex.TCI"};
  for (const auto& e : std::filesystem::directory_iterator(dir)) Check(written.count(e.path().filename().string()) == 1);
  return 0;
}
