// Carbon-copy editor.
#include "setup/carbon_copy_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/address.h"
#include "config/carbon_copy.h"
#include "config/files.h"
#include "config/text.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "setup/dialogs.h"
#include "setup/field_editor.h"
#include "setup/field_input.h"
#include "setup/node_editor.h"
#include "setup/pick_list.h"

namespace olvex {
namespace {

constexpr int kValueCol = 23;
constexpr int kValueRoom = 78 - kValueCol + 1;  // to the frame of the record window

// The check value of the definitions: the CRC-32 register over their bytes in order.
uint32_t CheckValue(const std::vector<CarbonCopyRecord>& records) {
  uint32_t reg = 0xFFFFFFFFu;
  for (const CarbonCopyRecord& r : records) {
    const auto bytes = EncodeCarbonCopy(r);
    reg = Crc32Update(reg, bytes.data(), bytes.size());
  }
  return reg;
}

// The origin line a definition uses: its number when it is 1..20, else line 1 (as the
// processor takes it).
int OriginLineNumber(const CarbonCopyRecord& r) { return r.originLine >= 1 && r.originLine <= 20 ? r.originLine : 1; }

// Lets the user choose one of the origin lines in use; 0 when the list is left otherwise.
int ChooseOriginLine(Screen& s, const Configuration& cfg) {
  s.OpenWindow(Rect{4, 2, 78, 22});
  PickList list(Rect{5, 3, 77, 21});
  list.chooseMode = true;
  for (int n = 1; n <= 20; ++n)
    if (!cfg.OriginLine(n).empty()) list.Add(cfg.OriginLine(n), n);
  const int key = list.Run(s);
  s.CloseWindow();
  if ((key != kKeyEnter && key != kKeySpace) || !list.CurrentLine()) return 0;
  return static_cast<int>(list.CurrentLine()->ref);
}

void RecordScreen(SetupSession& session, CarbonCopyRecord& r) {
  Screen& s = session.screen;
  const ComposeRun& run = session.run;
  FieldEditor e(s, 17);
  // The condition of a field: the message types it belongs to.
  auto is = [&r](std::vector<uint8_t> types) {
    return [&r, types] { return std::find(types.begin(), types.end(), r.type) != types.end(); };
  };
  auto text = [&e](std::string label, std::string help, int row, int width, std::string& value, int shown = 0) {
    EditorField f{std::move(label), std::move(help), row, kValueCol, shown > 0 ? shown : width,
                  [&value] { return value; }};
    f.enter = [&e, row, width, shown, &value] { EditText(e.screen, kValueCol, row, width, value, false, shown); };
    return e.Add(std::move(f));
  };
  text("To Name", "Name of Carbon Copy addressee", 6, 36, r.toName);
  text("Subject", "Subject of Carbon Copy message", 7, 50, r.subject);

  EditorField type{"Message Type", "!Type of Carbon Copy message", 8, kValueCol, 8, [&r] {
                     static const char* const kTypes[] = {"Local", "EchoMail", "NetMail"};
                     return std::string(r.type <= kCcNetmail ? kTypes[r.type] : "");
                   }};
  type.space = [&r] { r.type = r.type < kCcNetmail ? static_cast<uint8_t>(r.type + 1) : uint8_t{kCcLocal}; };
  type.governs = {4, 5, 6, 7};
  e.Add(std::move(type));

  EditorField board{"Board Number", "Board number in case of local Carbon Copy", 9, kValueCol, 5,
                    [&r] { return IntToText(r.board, 5); }};
  board.enter = [&s, &r] {
    int64_t v = r.board;
    EditNumber(s, kValueCol, 9, 5, v, 1, 65535);
    r.board = static_cast<uint16_t>(v);
  };
  board.available = is({kCcLocal, kCcEchomail});
  e.Add(std::move(board));

  EditorField address{"Net Address", "Net address in case of Netmail Carbon Copy", 10, kValueCol, 20,
                      [&r] { return AddressText(r.address, true); }};
  address.enter = [&s, &r] {
    std::string text = r.address == NetAddress{} ? std::string() : AddressText(r.address, true);
    if (EditText(s, kValueCol, 10, 20, text) == kKeyEsc) return;
    if (Trim(text).empty()) {
      r.address = NetAddress{};
      return;
    }
    if (text.find('.') == std::string::npos) text += ".0";
    r.address = ParseAddress(text, NetAddress{});
  };
  address.available = is({kCcNetmail});
  address.governs = {5, 7};  // the closest own address follows the destination
  e.Add(std::move(address));

  EditorField origin{"Origin Line", "Origin line in case of Echomail Carbon Copy", 11, kValueCol, 50,
                     [&run, &r] { return run.cfg.OriginLine(OriginLineNumber(r)); }};
  origin.enter = [&s, &run, &r] {
    if (const int n = ChooseOriginLine(s, run.cfg)) r.originLine = static_cast<uint8_t>(n);
  };
  origin.available = is({kCcEchomail});
  origin.governs = {6};
  e.Add(std::move(origin));

  EditorField ours{"Origin Address", "Origin adress in case of Echomail/Netmail Carbon Copy", 12, kValueCol, 20,
                   [&run, &r] {
                     // As for a node: the entry chosen, or the one closest to the destination.
                     const int n = ClosestAddress(run, r.originAddress <= 10 ? r.originAddress : 0, r.address);
                     return AddressText(run.cfg.Address(n).address, true);
                   }};
  ours.enter = [&s, &run, &r] {
    // Only a choice made with Space counts; it is never 0.
    if (const int n = AddressChooser(s, run)) r.originAddress = static_cast<uint8_t>(n);
  };
  ours.available = is({kCcEchomail, kCcNetmail});
  ours.governs = {7};
  e.Add(std::move(ours));

  EditorField attributes{"Message Atributes", "Attributes for Carbon Copy message", 13, kValueCol, 30,
                         [&r] { return StatusText(r.attributes); }};
  attributes.enter = [&s, &r] { ChooseStatus(s, r.attributes, true); };
  attributes.governs = {8};
  e.Add(std::move(attributes));
  text("Banner File Name", "File containing text to precede original text", 14, 60, r.bannerFile, kValueRoom);
  e.RunInWindow(Rect{2, 5, 79, 15});
}

}  // namespace

void EditCarbonCopies(SetupSession& session) {
  Screen& s = session.screen;
  ShowStatus(s, "Reading Carbon Copy information...");
  s.Update();
  const std::string name = CarbonCopyFileName(session.run);
  std::vector<CarbonCopyRecord> records;
  if (!ReadCarbonCopies(name, records) && FileExists(name)) {
    // Saving would replace definitions that could not be read.
    ClearStatus(s);
    MessageBoxKey(s, "Could not read " + name);
    return;
  }
  records.resize(kCarbonCopyCount);  // what the file does not hold is empty
  const uint32_t checkAtOpening = CheckValue(records);
  ClearStatus(s);

  s.OpenWindow(Rect{3, 2, 78, 23}, "Carbon Copies");
  ValueList v;
  v.list = PickList(Rect{4, 3, 5, 22});
  for (int k = 1; k <= kCarbonCopyCount; ++k) v.list.Add(IntToText(k, 2), k);
  v.valueCol = 7;
  v.valueWidth = 36;
  v.value = [&records](int k) { return records[static_cast<size_t>(k - 1)].toName; };
  v.enter = [&](int k, int) { RecordScreen(session, records[static_cast<size_t>(k - 1)]); };
  for (;;) {
    v.Run(s);
    if (CheckValue(records) == checkAtOpening) break;
    const int key = AskSaveChanges(s);
    if (key == 'n' || key == 'N') break;
    ShowStatus(s, "Writing Carbon Copy information...");
    s.Update();
    const bool written = WriteFileAtomic(name, EncodeCarbonCopyFile(records));
    ClearStatus(s);
    if (written) break;
    // Nothing is lost: the list comes back, to try again or to leave without saving.
    MessageBoxKey(s, "Could not write " + name);
  }
  s.CloseWindow();
}

}  // namespace olvex
