// The whole setup as a settings text: writing and strict reading.
#include "setup/settings_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "config/address.h"
#include "config/bytes.h"
#include "config/clock.h"
#include "config/files.h"
#include "config/output.h"
#include "config/text.h"

namespace olvex {
namespace {

// ---- characters ---------------------------------------------------------------------------

// The characters of the DOS screen for the control bytes 0..31 (0 shows nothing; it is
// written as the symbol for NUL).
constexpr uint32_t kControlGlyphs[32] = {
    0x2400, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Byte 127 lies outside the 0..31 table, yet Cp437FromScreenText refuses it as a raw character, so
// it needs a glyph of its own to survive writing and reading.
constexpr uint32_t kDeleteGlyph = 0x2302;  // byte 127

// Gives each of the 256 byte values a visible character, so that a text with control bytes can
// stand in the settings file. The writer uses it directly and ScreenBytes inverts it; a change
// here therefore changes both directions together.
uint32_t ScreenCharacter(uint8_t b) {
  if (b < 32) return kControlGlyphs[b];
  if (b == 127) return kDeleteGlyph;
  return Cp437ToUnicode(b);
}

// The reverse of ScreenCharacter, made by running it over all byte values on first use and kept
// for the life of the program. Deriving it avoids a second table that could drift from the first.
const std::unordered_map<uint32_t, uint8_t>& ScreenBytes() {
  static const std::unordered_map<uint32_t, uint8_t> table = [] {
    std::unordered_map<uint32_t, uint8_t> t;
    // emplace keeps the entry already there, so if two bytes ever shared a character, the lower
    // byte would be the one read back.
    for (int b = 0; b < 256; ++b) t.emplace(ScreenCharacter(static_cast<uint8_t>(b)), static_cast<uint8_t>(b));
    return t;
  }();
  return table;
}

// Appends one character as one, two or three bytes of UTF-8. There is no four-byte form, so c must
// stay below 0x10000. Example: 0x2302 takes the last branch and gives 0xE0|0x2, 0x80|0x0C and
// 0x80|0x02, that is E2 8C 82.
void PutUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// ---- small parsers ------------------------------------------------------------------------

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Accepts a whole decimal number within min..max and nothing around it: "12x", " 12" and an empty
// text all fail. The value is parsed as 64 bits so that the full unsigned and signed 32-bit ranges
// can be checked with one function. On failure out keeps its old value.
bool ParseInt(std::string_view s, int64_t min, int64_t max, int64_t& out) {
  if (s.empty() || s.front() == '+') return false;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that is no digit and still reports success, so the end
  // pointer must be compared to refuse trailing characters. A number too large for 64 bits arrives
  // here as an error code.
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  out = v;
  return true;
}

// Cuts the text at the first colon, the first slash and the first dot after the slash. "2:280/5"
// gives 2, 280, 5 and point 0; "2:280/5.3" gives point 3. On failure the leading fields of a may
// already be overwritten, so callers parse into a local address and drop it.
bool ParseNetAddress(std::string_view s, NetAddress& a) {
  const size_t colon = s.find(':'), slash = s.find('/');
  // The colon must come before the slash; otherwise the length computed for the net part below
  // would wrap around.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  const size_t dot = s.find('.', slash);
  const std::string_view parts[] = {s.substr(0, colon), s.substr(colon + 1, slash - colon - 1),
                                    s.substr(slash + 1, dot == std::string_view::npos ? s.npos : dot - slash - 1),
                                    dot == std::string_view::npos ? std::string_view("0") : s.substr(dot + 1)};
  int16_t* fields[] = {&a.zone, &a.net, &a.node, &a.point};
  for (int i = 0; i < 4; ++i) {
    int64_t v;
    // Each part must fit a signed 16-bit field, so the cast below cannot change the value. Empty
    // parts, as in "2:/5", fail in ParseInt.
    if (!ParseInt(parts[i], std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), v))
      return false;
    *fields[i] = static_cast<int16_t>(v);
  }
  return true;
}

// Besides being written to the file, this text is the key by which EndSection finds duplicate
// nodes, so equal addresses must give equal texts.
std::string NetAddressText(const NetAddress& a) { return AddressText(a, true); }

// Splits at runs of spaces and yields no empty words, so a blank value gives an empty list. A tab
// is not a separator here and stays inside its word. The views point into s and are valid only as
// long as its characters are.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// ---- field tables -------------------------------------------------------------------------

enum class Kind { kText, kU8, kU16, kS16, kU32, kS32, kAddress, kBits8, kBits16, kChoice, kGroup, kGroupSet };

// A name list: names[i] for bit or value i, nullptr where there is none.
struct Names {
  // Points at one of the static name arrays below and does not own it. A position in the array is
  // the bit number or the stored value, so entries may be appended but not reordered, and an
  // unused position needs a nullptr.
  const char* const* names = nullptr;
  size_t count = 0;
  const char* Name(size_t i) const { return i < count ? names[i] : nullptr; }
};
// Takes the count from the array type itself, so adding a name to a list needs no second change.
template <size_t N>
constexpr Names NamesOf(const char* const (&a)[N]) {
  return {a, N};
}

// One field of a record: where its bytes are and how they are written. An optional field
// is written only when it is not zero or empty.
struct Field {
  // Written before the equals sign and compared exactly, including case, when reading. Renaming a
  // key makes settings texts written earlier fail with an unknown key.
  std::string key;
  Kind kind;
  size_t offset;
  // The longest text in bytes, without the length byte in front. A text of capacity 57 at offset 0
  // thus ends at byte 57, and the next field can start at 58.
  size_t capacity = 0;  // of a text
  Names names{};
  bool optional = false;
};

// Serves three purposes: the values of ClearStatsOn, the bits of OnDays and the keys of the Days
// section. A changed name or order affects all three.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMailerTypes[] = {"None", "FrontDoor", "DBridge", "Other", "Binkley"};
constexpr const char* kMessageBaseTypes[] = {"None", "Hudson", "Ezycom"};
constexpr const char* kFileBaseTypes[] = {"None", "FilesBbs", "Ezycom", "RemoteAccess"};
constexpr const char* kLogLevels[] = {"None", "Standard", "Full"};
// The nullptr holds the place of bit 9, so that CompressMail stays bit 10. When bit 9 is set it is
// written as Bit9 and can be read back.
constexpr const char* kSwitches[] = {"AddPrivateFiles", "ForceRescan", "InsertBlankLine", "ScreenOutput",
                                     "ShowAreaName", "ShowDescription", "SendEmptyNewFiles",
                                     "SendEmptySearchRequests", "ShowSize", nullptr, "CompressMail",
                                     "TabulateDescriptions", "FastDescriptionSearch", "FastNewFileSearch"};
constexpr const char* kFileAreaFlags[] = {"SearchRequests", "NewFiles"};
constexpr const char* kNodeFlags[] = {"OldFashioned", "Crash", "Hold", "Pvt", "Direct", "Imm",
                                      "Forward", "Notify", "Uplink", "ZicFiles", "RemoteMaint", "Kill"};
constexpr const char* kMagicOptions[] = {"AutoForward", "AliasList", "NoDelete", "AllowRepack", "Listfile"};
constexpr const char* kAreaOptions[] = {"SaveInfo", "UseReplace", "AutoHatch", "Passthrough",
                                        "Disconnected", "PublicArea", "AllowRepack", "ExactMatch"};
constexpr const char* kAreaOptions2[] = {"Listfile"};
// Bits 0 and 6 to 10 have no name here; they travel as Bit0, Bit6 and so on, so no set bit is lost
// between writing and reading.
constexpr const char* kCopyAttributes[] = {nullptr, "Crash", "Hold", "Private", "Direct", "Immediate",
                                           nullptr, nullptr, nullptr, nullptr, nullptr, "Kill"};
constexpr const char* kCopyTypes[] = {"Local", "Echomail", "Netmail"};

Field Text(std::string key, size_t offset, size_t capacity, bool optional = false) {
  return {std::move(key), Kind::kText, offset, capacity, {}, optional};
}
Field Number(std::string key, Kind kind, size_t offset, bool optional = false) {
  return {std::move(key), kind, offset, 0, {}, optional};
}
Field Choice(std::string key, size_t offset, Names names) { return {std::move(key), Kind::kChoice, offset, 0, names}; }
// Bit fields count as optional because a value with no bit set has no text, and the reader refuses
// an empty list of names.
Field Bits(std::string key, Kind kind, size_t offset, Names names) {
  return {std::move(key), kind, offset, 0, names, true};
}

// The sections of the configuration record, in the order they are written.
struct ConfigSection {
  const char* name;
  std::vector<Field> fields;
};

// Built on first use and then never changed, which lets Reader keep pointers to the field lists
// inside it. The writer walks the list in order, while the reader looks sections up by name and
// takes them in any order.
const std::vector<ConfigSection>& ConfigSections() {
  static const std::vector<ConfigSection> sections = [] {
    std::vector<ConfigSection> s;
    s.push_back({"Configuration",
                 {Text("BoardName", cfg::kBoardName, 45), Text("SysopName", cfg::kSysopName, 36),
                  Text("UploaderName", cfg::kUploaderName, 36),
                  Number("NewfileTimestamp", Kind::kU32, cfg::kNewfileTimestamp),
                  Choice("MailerType", cfg::kMailerType, NamesOf(kMailerTypes)),
                  Choice("MessageBaseType", cfg::kMessageBaseType, NamesOf(kMessageBaseTypes)),
                  Choice("FileBaseType", cfg::kFileBaseType, NamesOf(kFileBaseTypes)),
                  Choice("LogLevel", cfg::kLogLevel, NamesOf(kLogLevels)),
                  Choice("ClearStatsOn", cfg::kClearStatsOn, NamesOf(kDays)),
                  Bits("Switches", Kind::kBits16, cfg::kSwitches, NamesOf(kSwitches)),
                  Number("MaxReportedFiles", Kind::kU8, cfg::kMaxReportedFiles),
                  Number("MaxWildcards", Kind::kU8, cfg::kMaxWildcards),
                  Number("MinCharacters", Kind::kU8, cfg::kMinCharacters),
                  Number("DupeDays", Kind::kU8, cfg::kDupeDays)}});
    s.push_back({"Paths",
                 {Text("Inbound", cfg::kInboundPath, 50), Text("Outbound", cfg::kOutboundPath, 50),
                  Text("Mailer", cfg::kMailerPath, 50), Text("Netmail", cfg::kNetmailPath, 50),
                  Text("MessageBase", cfg::kMessageBasePath, 50), Text("Swap", cfg::kSwapPath, 50),
                  Text("Queue", cfg::kQueuePath, 50), Text("FileBase", cfg::kFileBasePath, 40),
                  Text("AliasFile", cfg::kAliasFile, 50), Text("HelpFile", cfg::kHelpFile, 50),
                  Text("LogFile", cfg::kLogFile, 50)}});
    ConfigSection addresses{"Addresses", {}};
    // An entry is 10 bytes: 8 for the address and 2 for its board. Address3 is therefore at offset
    // 20 of the table and Board3 at 28. Both are optional, so unused entries produce no lines, and
    // the number in the key keeps the position of the used ones.
    for (int n = 1; n <= 20; ++n) {
      const size_t at = cfg::kAddressTable + 10 * static_cast<size_t>(n - 1);
      addresses.fields.push_back(Number("Address" + std::to_string(n), Kind::kAddress, at, true));
      addresses.fields.push_back(Number("Board" + std::to_string(n), Kind::kS16, at + 8, true));
    }
    s.push_back(std::move(addresses));
    // The stride of this and the next lists is the text capacity plus one length byte: 21 for 20
    // characters, 71 for 70, 81 for 80 and 31 for 30. The two figures must be changed together.
    ConfigSection managers{"ManagerNames", {}};
    for (int n = 1; n <= 10; ++n)
      managers.fields.push_back(Text("Name" + std::to_string(n), cfg::kManagerNames + 21 * ZeroBased(n), 20, true));
    s.push_back(std::move(managers));
    ConfigSection commands{"CommandLines", {}};
    for (int n = 1; n <= 20; ++n)
      commands.fields.push_back(Text("Line" + std::to_string(n), cfg::kCommandLines + 71 * ZeroBased(n), 70, true));
    s.push_back(std::move(commands));
    ConfigSection origins{"OriginLines", {}};
    for (int n = 1; n <= 20; ++n)
      origins.fields.push_back(Text("Line" + std::to_string(n), cfg::kOriginLines + 81 * ZeroBased(n), 80, true));
    s.push_back(std::move(origins));
    ConfigSection days{"Days", {}};
    // Day and month names are not optional, so an empty one is still written, as a pair of quotes.
    for (size_t d = 0; d < 7; ++d) days.fields.push_back(Text(kDays[d], cfg::kDayNames + 21 * d, 20));
    s.push_back(std::move(days));
    ConfigSection months{"Months", {}};
    for (size_t m = 0; m < 12; ++m) months.fields.push_back(Text(kMonths[m], cfg::kMonthNames + 21 * m, 20));
    s.push_back(std::move(months));
    ConfigSection groups{"GroupNames", {}};
    // The letters and the digits lie in two separate tables of the record, each indexed from its
    // own first character, hence two loops.
    for (char g = 'A'; g <= 'Z'; ++g)
      groups.fields.push_back(Text(std::string(1, g), cfg::kGroupNamesAZ + 31 * static_cast<size_t>(g - 'A'), 30, true));
    for (char g = '0'; g <= '9'; ++g)
      groups.fields.push_back(Text(std::string(1, g), cfg::kGroupNames09 + 31 * static_cast<size_t>(g - '0'), 30, true));
    s.push_back(std::move(groups));
    s.push_back({"DisplayFormats",
                 {Text("OnLine", cfg::kOnlinePattern, 60), Text("OffLine", cfg::kOfflinePattern, 60),
                  Text("Upload", cfg::kUploadPattern, 60), Text("NewUser", cfg::kNewUserPattern, 60),
                  Text("UploadedFiles", cfg::kUploadedFilesFormat, 60), Text("List", cfg::kListFormat, 60),
                  Text("ReqFiles", cfg::kReqFilesFormat, 60), Text("NewFiles", cfg::kNewFilesFormat, 60),
                  Text("NewTicks", cfg::kNewTicksFormat, 60), Text("FilesBbs", cfg::kFilesBbsFormat, 60)}});
    return s;
  }();
  return sections;
}

// In this and the following tables the offsets are those of the stored record, and bytes covered
// by no field are not carried by the text. The order of the entries only decides the order of the
// lines; the reader finds a field by its key.
const std::vector<Field> kFileAreaFields = {
    Text("Path", 0, 57), Text("Description", 58, 57), Text("ListFile", 116, 57),
    Bits("Flags", Kind::kBits8, 174, NamesOf(kFileAreaFlags)), {"Group", Kind::kGroup, 175},
    Number("AreaNumber", Kind::kS16, 181)};
const std::vector<Field> kLocalBoardFields = {Number("Board", Kind::kS16, 0), Text("Name", 2, 50)};
const std::vector<Field> kNodeFields = {
    Number("Address", Kind::kAddress, 0), Text("SysopName", 8, 30), Text("Password", 43, 20),
    Number("UseAka", Kind::kU8, 64), Bits("Flags", Kind::kBits16, 65, NamesOf(kNodeFlags)),
    Text("ManagerName", 67, 30), {"Groups", Kind::kGroupSet, 102}};
// The lines follow the order of this list and not the offsets: AreaNumber at 298 is written before
// LastScan at 286. The Node lines of a magic are not fields and are handled apart by SettingsText
// and NodeLine.
const std::vector<Field> kMagicFields = {
    Text("Name", 0, 20), Text("FileMask", 21, 12), Text("Description", 34, 60), Text("Destination", 95, 60),
    Text("ListFile", 156, 60), {"Group", Kind::kGroup, 217}, Bits("OnDays", Kind::kBits8, 218, NamesOf(kDays)),
    Text("Commands", 223, 60), Number("KeepLatest", Kind::kU8, 284),
    Bits("Options", Kind::kBits8, 285, NamesOf(kMagicOptions)), Number("AreaNumber", Kind::kU16, 298),
    Number("LastScan", Kind::kU32, 286), Number("FlowStart", Kind::kS32, 290),
    Number("FlowKBytes", Kind::kS32, 294)};
const std::vector<Field> kAreaFields = {
    Text("Tag", 0, 20), Text("Description", 21, 60), {"Group", Kind::kGroup, 82}, Text("Destination", 83, 60),
    Text("ListFile", 144, 60), Bits("Options", Kind::kBits8, 205, NamesOf(kAreaOptions)),
    Bits("Options2", Kind::kBits8, 220, NamesOf(kAreaOptions2)), Number("AreaNumber", Kind::kU16, 218),
    Number("LastScan", Kind::kU32, 206), Number("FlowStart", Kind::kS32, 210),
    Number("FlowKBytes", Kind::kS32, 214)};
// These offsets apply to the encoded form of a carbon copy, not to CarbonCopyRecord itself, so the
// record goes through EncodeCarbonCopy before its fields can be written.
const std::vector<Field> kCopyFields = {
    Choice("Type", cc::kType, NamesOf(kCopyTypes)), Text("ToName", cc::kToName, 36),
    Number("Address", Kind::kAddress, cc::kAddress), Number("Board", Kind::kU16, cc::kBoard),
    Text("Subject", cc::kSubject, 50), Bits("Attributes", Kind::kBits16, cc::kAttributes, NamesOf(kCopyAttributes)),
    Number("OriginLine", Kind::kU8, cc::kOriginLine), Number("OriginAddress", Kind::kU8, cc::kOriginAddress),
    Text("BannerFile", cc::kBanner, 60)};

// ---- writing ------------------------------------------------------------------------------

std::string BitsText(uint32_t value, int width, const Names& names) {
  std::string s;
  for (int bit = 0; bit < width; ++bit) {
    if (!((value >> bit) & 1)) continue;
    if (!s.empty()) s += ' ';
    const char* name = names.Name(static_cast<size_t>(bit));
    s += name ? std::string(name) : "Bit" + std::to_string(bit);
  }
  return s;
}

// A quote inside the text is not escaped. That works because ParseQuoted looks only at the first
// and the last character of the value and takes everything between them as it stands.
std::string Quoted(std::string_view bytes) { return "\"" + Cp437ScreenText(bytes) + "\""; }

// The value of a field as written; empty when an optional field is zero.
std::string ValueText(const Field& f, const uint8_t* raw) {
  const uint8_t* p = raw + f.offset;
  switch (f.kind) {
    case Kind::kText: {
      const std::string s = DecodeCounted(p, f.capacity);
      // An empty result means that no line is written, while an empty text that is not optional
      // becomes a pair of quotes and does get its line.
      return f.optional && s.empty() ? std::string() : Quoted(s);
    }
    case Kind::kU8:
    case Kind::kU16:
    case Kind::kS16:
    case Kind::kU32:
    case Kind::kS32: {
      // Wide enough for both the unsigned and the signed 32-bit kinds, so one conversion to text
      // serves all five.
      int64_t v = 0;
      if (f.kind == Kind::kU8) v = p[0];
      else if (f.kind == Kind::kU16) v = DecodeFixed16(p);
      else if (f.kind == Kind::kS16) v = DecodeSigned16(p);
      else if (f.kind == Kind::kU32) v = DecodeFixed32(p);
      else v = DecodeSigned32(p);
      return f.optional && v == 0 ? std::string() : std::to_string(v);
    }
    case Kind::kAddress: {
      const NetAddress a = DecodeAddress(p);
      const bool zero = a.zone == 0 && a.net == 0 && a.node == 0 && a.point == 0;
      return f.optional && zero ? std::string() : NetAddressText(a);
    }
    case Kind::kBits8: return BitsText(p[0], 8, f.names);
    case Kind::kBits16: return BitsText(DecodeFixed16(p), 16, f.names);
    case Kind::kChoice: {
      // A stored value without a name is written as its number, which ParseValue accepts for the
      // same field. Log level 2 gives Full, and 7 gives "7".
      const char* name = f.names.Name(p[0]);
      return name ? std::string(name) : std::to_string(p[0]);
    }
    // The byte is written whatever it is: a space appears between the quotes as a space, and byte
    // 0 as its substitute glyph, so the two remain distinct when read back.
    case Kind::kGroup: return Quoted(std::string(1, static_cast<char>(p[0])));
    case Kind::kGroupSet: {
      GroupSet set;
      std::copy_n(p, set.bits.size(), set.bits.begin());
      std::string s;
      // The set covers the 48 characters from '0' to '_', which include some punctuation between
      // the digits and the letters and after them. ParseValue accepts the same range.
      for (char g = '0'; g <= '_'; ++g)
        if (set.Has(g)) s += g;
      return Quoted(s);
    }
  }
  return {};
}

class Writer {
 public:
  void Line(std::string_view s) {
    out_ += s;
    out_ += '\n';
  }
  void Section(std::string_view name) {
    Line("");
    Line("[" + std::string(name) + "]");
  }
  void Fields(const std::vector<Field>& fields, const uint8_t* raw) {
    for (const Field& f : fields) {
      // An empty value is the sign to skip the line. The reader starts from a fresh record, so a
      // skipped key keeps the default there.
      const std::string v = ValueText(f, raw);
      if (!v.empty()) Line(f.key + " = " + v);
    }
  }
  // Gives out the buffer by reference so that SettingsText can move the finished text out instead
  // of copying it.
  std::string& Text() { return out_; }

 private:
  std::string out_;
};

// ---- reading ------------------------------------------------------------------------------

bool Fail(SettingsError& error, int line, std::string text) {
  error.line = line;
  error.text = std::move(text);
  return false;
}

std::string NameList(const Names& names) {
  std::string s;
  for (size_t i = 0; i < names.count; ++i) {
    if (!names.names[i]) continue;
    if (!s.empty()) s += ", ";
    s += names.names[i];
  }
  return s;
}

// The text between the quotes of a value, as code page 437 bytes.
bool ParseQuoted(std::string_view value, std::string& bytes, std::string& expected) {
  // Set before the checks as the message for the first of them; callers look at it only after a
  // false result.
  expected = "a text in double quotes";
  // The size check makes sure that the opening and the closing quote are two different characters,
  // since a single one would satisfy both comparisons.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
  if (!Cp437FromScreenText(value.substr(1, value.size() - 2), bytes)) {
    expected = "UTF-8 text of code page 437 characters";
    return false;
  }
  return true;
}

// Parses value into the field's bytes of raw; false with what was expected.
bool ParseValue(const Field& f, std::string_view value, uint8_t* raw, std::string& expected) {
  uint8_t* p = raw + f.offset;
  switch (f.kind) {
    case Kind::kText: {
      std::string s;
      if (!ParseQuoted(value, s, expected)) return false;
      // s already holds code page 437 bytes, so the limit counts characters and not UTF-8 bytes:
      // an accented letter that takes two bytes in the file counts as one.
      if (s.size() > f.capacity) {
        expected = "at most " + std::to_string(f.capacity) + " characters";
        return false;
      }
      EncodeCounted(p, f.capacity, s);
      return true;
    }
    case Kind::kU8:
    case Kind::kU16:
    case Kind::kS16:
    case Kind::kU32:
    case Kind::kS32: {
      int64_t min = 0, max = 255;
      if (f.kind == Kind::kU16) max = 65535;
      if (f.kind == Kind::kS16) min = -32768, max = 32767;
      if (f.kind == Kind::kU32) max = 4294967295;
      if (f.kind == Kind::kS32) min = -2147483648LL, max = 2147483647;
      int64_t v;
      if (!ParseInt(value, min, max, v)) {
        expected = "a number " + std::to_string(min) + ".." + std::to_string(max);
        return false;
      }
      // The casts to unsigned keep the bit pattern of a negative number: -1 in a 16-bit field is
      // stored as 65535 and read back as -1 by the signed decoder.
      if (f.kind == Kind::kU8) p[0] = static_cast<uint8_t>(v);
      else if (f.kind == Kind::kU16 || f.kind == Kind::kS16) EncodeFixed16(p, static_cast<uint16_t>(v));
      else EncodeFixed32(p, static_cast<uint32_t>(v));
      return true;
    }
    case Kind::kAddress: {
      NetAddress a;
      if (!ParseNetAddress(value, a)) {
        expected = "an address zone:net/node or zone:net/node.point";
        return false;
      }
      EncodeAddress(p, a);
      return true;
    }
    case Kind::kBits8:
    case Kind::kBits16: {
      const int width = f.kind == Kind::kBits8 ? 8 : 16;
      uint32_t bits = 0;
      const std::vector<std::string_view> words = Words(value);
      for (std::string_view w : words) {
        int bit = -1;
        for (int b = 0; b < width; ++b) {
          const char* name = f.names.Name(static_cast<size_t>(b));
          // A named bit is accepted only by its name and BitN only where there is no name, so each
          // bit has exactly one spelling. With the switches, Bit9 is valid but Bit0 is not.
          if (name ? w == name : w == "Bit" + std::to_string(b)) bit = b;
        }
        if (bit < 0) {
          expected = "names of bits (" + NameList(f.names) + ", or BitN for an unnamed bit N below " +
                     std::to_string(width) + ")";
          return false;
        }
        // Combining with OR makes the order of the names free and a repeated name harmless.
        bits |= 1u << bit;
      }
      // An empty value is refused, not taken as zero, because the writer never produces one; no
      // bits set is expressed by leaving the line out.
      if (words.empty()) {
        expected = "names of bits (" + NameList(f.names) + "); leave the line out when none is set";
        return false;
      }
      if (width == 8) p[0] = static_cast<uint8_t>(bits);
      else EncodeFixed16(p, static_cast<uint16_t>(bits));
      return true;
    }
    case Kind::kChoice: {
      for (size_t i = 0; i < f.names.count; ++i)
        if (f.names.names[i] && value == f.names.names[i]) {
          p[0] = static_cast<uint8_t>(i);
          return true;
        }
      int64_t v;
      // Tried after the names. It takes any byte value, even one that has a name, so a number
      // written for an unnamed value comes back unchanged.
      if (ParseInt(value, 0, 255, v)) {
        p[0] = static_cast<uint8_t>(v);
        return true;
      }
      expected = NameList(f.names) + " or a number 0..255";
      return false;
    }
    case Kind::kGroup: {
      std::string s;
      if (!ParseQuoted(value, s, expected)) return false;
      if (s.size() != 1) {
        expected = "one character in double quotes (\" \" for none)";
        return false;
      }
      p[0] = static_cast<uint8_t>(s[0]);
      return true;
    }
    case Kind::kGroupSet: {
      std::string s;
      if (!ParseQuoted(value, s, expected)) return false;
      GroupSet set;
      for (char g : s) {
        // Must be checked before Set, as the set is used only for characters '0' to '_'.
        // Lower-case letters lie above that range and are refused, not converted.
        if (g < '0' || g > '_') {
          expected = "group characters 0..9, A..Z (or : to @, [ to _)";
          return false;
        }
        set.Set(g, true);
      }
      std::copy(set.bits.begin(), set.bits.end(), p);
      return true;
    }
  }
  return false;
}

// kConfig stands for all sections of ConfigSections, which differ only in their field list. kNone
// is the state before the first header, and after kEnd only blank lines and comments are accepted.
enum class SectionKind {
  kNone, kConfig, kFileArea, kSkipFiles, kLogFiles, kLocalBoard, kNode, kMagic, kArea, kCopy, kEnd
};

// Reads the text line by line with the current section as its state. A header first closes the
// section before it, with the checks of EndSection, and then sets kind_, fields_ and raw_ for the
// key lines that follow. Every method returns false with error_ filled on the first problem, and
// Run then stops at once.
class Reader {
 public:
  Reader(SetupTree& tree, SettingsError& error) : tree_(tree), error_(error) {
    // The tree is emptied before anything is read, so a failed read leaves neither the old setup
    // nor a complete new one. Callers must not use the tree after a false result.
    tree_ = SetupTree{};
    // These two bytes have no key in the settings text and are therefore set here for every setup
    // read.
    tree_.cfg.raw[cfg::kMagic] = kConfigMagic;
    tree_.cfg.raw[cfg::kVersion] = kConfigVersion;
    // All slots must exist beforehand, since EndSection stores a copy by its number. Numbers
    // missing from the text keep a default record.
    tree_.copies.resize(kCarbonCopyCount);
  }

  bool Run(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      // Lets texts with CR LF line ends be read like those with LF alone.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      start = end + 1;
    }
    size_t first = 0;  // the line after a summary export, when the text begins with one
    // The marker must fill a whole line, and the first one counts. Lines up to it are skipped
    // unread, but numbering still starts at the top of the text, so an error names the line seen
    // in an editor.
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == "*** End of file ***") {
        first = i + 1;
        break;
      }
    for (size_t i = first; i < lines.size(); ++i)
      if (!Line(static_cast<int>(i + 1), lines[i])) return false;
    // Matters when the text stops inside a section: the last record is checked before the missing
    // [End] is reported. After [End] there is nothing left to check and this succeeds.
    if (!EndSection()) return false;
    if (kind_ != SectionKind::kEnd)
      return Fail(error_, std::max(1, static_cast<int>(lines.size())), "the text ends before [End]: it is cut short");
    return true;
  }

 private:
  bool Line(int number, std::string_view raw) {
    line_ = number;
    const std::string_view t = TrimView(raw);
    // A semicolon starts a comment only as the first visible character of a line. Further on it
    // belongs to the value, so texts may contain it without any escape.
    if (t.empty() || t.front() == ';') return true;
    if (kind_ == SectionKind::kEnd) return Fail(error_, number, "nothing may follow [End]");
    if (t.front() == '[') {
      if (t.back() != ']') return Fail(error_, number, "a section header must end with ]");
      // The front is [ and the back is ], so there are at least two characters and the length
      // cannot wrap. An empty name passes here and fails as an unknown section.
      return StartSection(t.substr(1, t.size() - 2));
    }
    // The first equals sign separates key and value, so a quoted text may contain more of them.
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return Fail(error_, number, "expected Key = value or a [Section]");
    const std::string_view key = TrimView(t.substr(0, eq)), value = TrimView(t.substr(eq + 1));
    if (kind_ == SectionKind::kNone) return Fail(error_, number, "expected a [Section] before " + std::string(key));
    return KeyValue(key, value);
  }

  bool StartSection(std::string_view name) {
    // Must run before any state is changed, because it still needs the kind, the keys and the
    // header line of the section being closed.
    if (!EndSection()) return false;
    sectionLine_ = line_;
    keys_.clear();
    // Sections without a field list, such as SkipFiles, leave this null, and KeyValue then refuses
    // every key it does not handle itself.
    fields_ = nullptr;
    static const std::map<std::string, SectionKind, std::less<>> repeated = {
        {"BbsFileArea", SectionKind::kFileArea}, {"LocalBoard", SectionKind::kLocalBoard},
        {"Node", SectionKind::kNode},           {"Magic", SectionKind::kMagic},
        {"Area", SectionKind::kArea},           {"CarbonCopy", SectionKind::kCopy}};
    static const std::map<std::string, SectionKind, std::less<>> single = {
        {"SkipFiles", SectionKind::kSkipFiles}, {"LogFiles", SectionKind::kLogFiles}, {"End", SectionKind::kEnd}};
    const std::string n(name);
    // Repeated sections return here, before the check for duplicates below; each of their headers
    // starts another record.
    if (const auto it = repeated.find(n); it != repeated.end()) {
      kind_ = it->second;
      return StartRecord();
    }
    bool known = false;
    if (const auto it = single.find(n); it != single.end()) {
      kind_ = it->second;
      known = true;
    }
    for (const ConfigSection& s : ConfigSections())
      if (n == s.name) {
        kind_ = SectionKind::kConfig;
        fields_ = &s.fields;
        raw_ = tree_.cfg.raw.data();
        known = true;
      }
    if (!known) return Fail(error_, line_, "unknown section [" + n + "]");
    if (!seenSections_.insert(n).second) return Fail(error_, line_, "[" + n + "] is given twice");
    return true;
  }

  // Appends the record at the header, so its keys are written straight into the tree. raw_ is set
  // anew for each record, since a growing vector may move its elements and leave an older pointer
  // invalid.
  bool StartRecord() {
    switch (kind_) {
      case SectionKind::kFileArea:
        fields_ = &kFileAreaFields;
        raw_ = tree_.cfg.areas.emplace_back().raw.data();
        break;
      case SectionKind::kLocalBoard:
        fields_ = &kLocalBoardFields;
        raw_ = tree_.cfg.localBoards.emplace_back().raw.data();
        break;
      case SectionKind::kNode:
        fields_ = &kNodeFields;
        raw_ = tree_.nodes.records.emplace_back().raw.data();
        break;
      case SectionKind::kMagic:
        fields_ = &kMagicFields;
        raw_ = tree_.magics.records.emplace_back().raw.data();
        break;
      case SectionKind::kArea:
        fields_ = &kAreaFields;
        raw_ = tree_.areas.records.emplace_back().raw.data();
        break;
      case SectionKind::kCopy:
        fields_ = &kCopyFields;
        // Carbon copies all share this one buffer, so it must be cleared or fields left out would
        // keep the values of the copy before.
        copy_.fill(0);
        copyNumber_ = 0;
        raw_ = copy_.data();
        break;
      default: break;
    }
    return true;
  }

  // Checks the record just read: its key is there and not taken.
  bool EndSection() {
    // Checks whether the key line was given, not what it contains: a Name line with an empty text
    // satisfies it.
    auto need = [&](const char* key) {
      if (keys_.count(key)) return true;
      return Fail(error_, sectionLine_, "this section needs a " + std::string(key) + " line");
    };
    auto unique = [&](std::map<std::string, int>& seen, const std::string& value, const char* what) {
      // emplace leaves an existing entry alone, so it->second is still the header line of the
      // first record with this value, which the message quotes.
      const auto [it, fresh] = seen.emplace(value, sectionLine_);
      if (fresh) return true;
      return Fail(error_, sectionLine_, std::string(what) + " " + value + " is given twice (first at line " +
                                            std::to_string(it->second) + ")");
    };
    switch (kind_) {
      case SectionKind::kNode:
        // The address is compared in its normalized form, so 2:280/5 and 2:280/5.0 are the same
        // node and the second is refused.
        return need("Address") &&
               unique(nodeAddresses_, NetAddressText(tree_.nodes.records.back().Address()), "node");
      case SectionKind::kMagic:
        // Magic names, like area tags below, are compared in upper case, so "files" and "FILES"
        // count as duplicates.
        return need("Name") && unique(magicNames_, UpperCase(tree_.magics.records.back().MagicName()), "magic name");
      case SectionKind::kArea:
        return need("Tag") && unique(areaTags_, UpperCase(tree_.areas.records.back().Areatag()), "area tag");
      case SectionKind::kCopy: {
        // Must come first: without a Number line copyNumber_ is still 0, and the index below would
        // be -1.
        if (!need("Number")) return false;
        if (!unique(copyNumbers_, std::to_string(copyNumber_), "carbon copy")) return false;
        // Decoded only when the section ends, because Number may stand anywhere among its keys and
        // the slot is not known until then.
        std::optional<CarbonCopyRecord> r = DecodeCarbonCopy(copy_);
        tree_.copies[static_cast<size_t>(copyNumber_ - 1)] = std::move(*r);
        return true;
      }
      default: return true;
    }
  }

  bool Expected(std::string_view key, std::string_view value, const std::string& expected) {
    return Fail(error_, line_, std::string(key) + ": expected " + expected + ", found " +
                                   (value.empty() ? std::string("nothing") : std::string(value)));
  }

  bool KeyValue(std::string_view key, std::string_view value) {
    const std::string k(key);
    // Keys that stand once per item of a list.
    if ((kind_ == SectionKind::kSkipFiles && k == "Mask") || (kind_ == SectionKind::kLogFiles && k == "File")) {
      std::string s, expected;
      const size_t cap = kind_ == SectionKind::kSkipFiles ? 12 : 80;
      if (!ParseQuoted(value, s, expected)) return Expected(key, value, expected);
      if (s.size() > cap) return Expected(key, value, "at most " + std::to_string(cap) + " characters");
      if (kind_ == SectionKind::kSkipFiles) tree_.cfg.skipFiles.emplace_back().SetMask(s);
      else tree_.cfg.logFiles.emplace_back().SetName(s);
      return true;
    }
    // Has to precede the field search, since Node is in neither field table and would be reported
    // as unknown.
    if ((kind_ == SectionKind::kMagic || kind_ == SectionKind::kArea) && k == "Node") return NodeLine(key, value);
    // Number is not part of the encoded record but the position of the copy, so it has no entry in
    // kCopyFields and is handled here, with its own check for being given twice.
    if (kind_ == SectionKind::kCopy && k == "Number") {
      int64_t n;
      if (!ParseInt(value, 1, kCarbonCopyCount, n)) return Expected(key, value, "a number 1..20");
      if (!keys_.insert(k).second) return Fail(error_, line_, k + " is given twice in this section");
      copyNumber_ = static_cast<int>(n);
      return true;
    }
    const Field* field = nullptr;
    if (fields_)
      for (const Field& f : *fields_)
        if (f.key == k) field = &f;
    if (!field) return Fail(error_, line_, "unknown key " + k + " in this section");
    // Recorded only after the key is known to exist in this section; EndSection later uses the
    // same set to see whether the required key was given.
    if (!keys_.insert(k).second) return Fail(error_, line_, k + " is given twice in this section");
    std::string expected;
    if (!ParseValue(*field, value, raw_, expected)) return Expected(key, value, expected);
    return true;
  }

  // "Node = 2:280/5" in a magic, "Node = 2:280/5 RS" in an area (R receive, S send, - none,
  // or the access byte as a number).
  bool NodeLine(std::string_view key, std::string_view value) {
    // A magic takes exactly one word, an area exactly two, so an access given in a magic or left
    // out in an area is an error and not ignored. The entry goes to the last record, which is the
    // one the current section has opened.
    const std::vector<std::string_view> words = Words(value);
    NetAddress a;
    if (kind_ == SectionKind::kMagic) {
      if (words.size() != 1 || !ParseNetAddress(words[0], a))
        return Expected(key, value, "an address zone:net/node[.point]");
      tree_.magics.records.back().nodes.push_back(a);
      return true;
    }
    const std::string expected = "an address zone:net/node[.point] and its access (R, S, RS, - or 0..255)";
    if (words.size() != 2 || !ParseNetAddress(words[0], a)) return Expected(key, value, expected);
    // The letters must match AccessText, which writes the same four forms. Any other access byte
    // is a number in both directions, so none is lost.
    AreaNodeEntry e{a, 0};
    int64_t n;
    if (words[1] == "R") e.access = kAccessReceive;
    else if (words[1] == "S") e.access = kAccessSend;
    else if (words[1] == "RS") e.access = kAccessReceive | kAccessSend;
    else if (words[1] == "-") e.access = 0;
    else if (ParseInt(words[1], 0, 255, n)) e.access = static_cast<uint8_t>(n);
    else return Expected(key, value, expected);
    tree_.areas.records.back().nodes.push_back(e);
    return true;
  }

  SetupTree& tree_;
  SettingsError& error_;
  SectionKind kind_ = SectionKind::kNone;
  // fields_ and raw_ are set together and describe the current section: where its keys are listed
  // and where its record's bytes are. raw_ may only be used while fields_ is not null.
  const std::vector<Field>* fields_ = nullptr;
  uint8_t* raw_ = nullptr;
  std::array<uint8_t, kCarbonCopyRecordSize> copy_{};
  int copyNumber_ = 0;
  int line_ = 0, sectionLine_ = 0;
  // keys_ holds the keys of the current section and is cleared at each header; seenSections_ lasts
  // for the whole text and holds only sections allowed once.
  std::set<std::string> keys_, seenSections_;
  std::map<std::string, int> nodeAddresses_, magicNames_, areaTags_, copyNumbers_;
};

// The counterpart of the access part of NodeLine. Only the exact values get letters: a byte with
// further bits set is written as a number so that those bits are kept.
std::string AccessText(uint8_t access) {
  switch (access) {
    case 0: return "-";
    case kAccessReceive: return "R";
    case kAccessSend: return "S";
    case kAccessReceive | kAccessSend: return "RS";
    default: return std::to_string(access);
  }
}

// Tells SettingsText which slots to leave out. The reader fills missing numbers with default
// records, so a skipped slot comes back with the same field values.
bool EmptyCopy(const CarbonCopyRecord& r) {
  const auto bytes = EncodeCarbonCopy(r);
  CarbonCopyRecord blank;
  const auto zero = EncodeCarbonCopy(blank);
  // Only the bytes the text carries count: a record whose fields are all zero is empty.
  std::string fields, zeros;
  for (const Field& f : kCopyFields) {
    fields += ValueText(f, bytes.data());
    zeros += ValueText(f, zero.data());
  }
  return fields == zeros;
}

}  // namespace

std::string Cp437ScreenText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) PutUtf8(out, ScreenCharacter(static_cast<uint8_t>(c)));
  return out;
}

// Converts UTF-8 back to the bytes of ScreenCharacter, strictly: broken sequences, characters
// outside the code page and raw control bytes all fail instead of being replaced. After a false
// result bytes holds the part converted so far and must not be used.
bool Cp437FromScreenText(std::string_view s, std::string& bytes) {
  bytes.clear();
  const auto& table = ScreenBytes();
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) c = b, n = 1;
    else if ((b & 0xE0) == 0xC0) c = b & 0x1Fu, n = 2;
    else if ((b & 0xF0) == 0xE0) c = b & 0x0Fu, n = 3;
    else if ((b & 0xF8) == 0xF0) c = b & 0x07u, n = 4;
    else return false;
    // A sequence cut off by the end of the text is refused before its continuation bytes are read.
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const uint8_t cb = static_cast<uint8_t>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3Fu);
    }
    // Indexed by sequence length, the smallest code that needs that many bytes. C1 81 would decode
    // to 0x41, which is below 0x80 and fits in one byte, so it is refused.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n]) return false;  // an overlong form
    // A raw control byte is not text (a tab or an escape typed into the file); the DOS
    // characters for them stand in for the bytes.
    if (n == 1 && (c < 32 || c == 127)) return false;
    // Single bytes that get this far are 32 to 126 and stand for themselves, so only longer
    // sequences need the table. Four-byte codes are decoded too, but no entry can match them, and
    // they fail as unknown characters.
    const auto it = n == 1 ? table.end() : table.find(c);
    if (n == 1) bytes += static_cast<char>(c);
    else if (it == table.end()) return false;
    else bytes += static_cast<char>(it->second);
    i += n;
  }
  return true;
}

// Writes every section in a fixed order, so equal setups give equal texts. What is written here
// must be accepted by Reader, so a new key or section needs a change on both sides, except for a
// plain field, which both take from the same table.
std::string SettingsText(const SetupTree& tree) {
  Writer w;
  w.Line("; Olvex settings: the whole setup as olvexcfg --import reads it.");
  w.Line("; Texts stand in double quotes; a key left out is zero or empty; \";\" starts a comment.");
  for (const ConfigSection& s : ConfigSections()) {
    w.Section(s.name);
    w.Fields(s.fields, tree.cfg.raw.data());
  }
  for (const FileAreaRecord& a : tree.cfg.areas) {
    w.Section("BbsFileArea");
    w.Fields(kFileAreaFields, a.raw.data());
  }
  w.Section("SkipFiles");
  for (const SkipFileRecord& s : tree.cfg.skipFiles) w.Line("Mask = " + Quoted(s.Mask()));
  w.Section("LogFiles");
  for (const LogFileRecord& l : tree.cfg.logFiles) w.Line("File = " + Quoted(l.Name()));
  for (const LocalBoardRecord& b : tree.cfg.localBoards) {
    w.Section("LocalBoard");
    w.Fields(kLocalBoardFields, b.raw.data());
  }
  for (const NodeRecord& n : tree.nodes.records) {
    w.Section("Node");
    w.Fields(kNodeFields, n.raw.data());
  }
  for (const MagicRecord& m : tree.magics.records) {
    w.Section("Magic");
    w.Fields(kMagicFields, m.raw.data());
    for (const NetAddress& a : m.nodes) w.Line("Node = " + NetAddressText(a));
  }
  for (const TicAreaRecord& a : tree.areas.records) {
    w.Section("Area");
    w.Fields(kAreaFields, a.raw.data());
    for (const AreaNodeEntry& e : a.nodes) w.Line("Node = " + NetAddressText(e.address) + " " + AccessText(e.access));
  }
  // The bound matches the reader, which refuses numbers above kCarbonCopyCount. Since empty slots
  // are skipped, the number has to be written: if only slots 1 and 4 are in use, the text says 1
  // and 4 and both return to their places.
  for (size_t k = 0; k < tree.copies.size() && k < kCarbonCopyCount; ++k) {
    if (EmptyCopy(tree.copies[k])) continue;
    w.Section("CarbonCopy");
    w.Line("Number = " + std::to_string(k + 1));
    const auto bytes = EncodeCarbonCopy(tree.copies[k]);
    w.Fields(kCopyFields, bytes.data());
  }
  // Has to be last, because the reader takes a text without it as cut short and refuses anything
  // but blank lines and comments after it.
  w.Section("End");
  return std::move(w.Text());
}

// True only when the whole text was read up to [End]. A false result leaves tree partly filled and
// error with the line and the reason, so a caller that wants to keep its current setup should read
// into a separate tree.
bool ParseSettingsText(std::string_view text, SetupTree& tree, SettingsError& error) {
  Reader reader(tree, error);
  return reader.Run(text);
}

}  // namespace olvex
