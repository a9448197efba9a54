// FidoNet addresses as text, and the closest own address.
#include "config/address.h"

#include "config/text.h"

namespace olvex {

// Turns addresses into text and back, finds the own address nearest a destination and writes
// recipient texts. ParseAddress accepts what AddressText produces, and RecipientText joins name,
// address and letters with the same "," and ";" that the message writer splits at. A point of 0 is
// left out of the text.
std::string AddressText(const NetAddress& a, bool withPoint) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (withPoint && a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

NetAddress ParseAddress(std::string_view text, const NetAddress& def) {
  std::string rest = Trim(text);
  if (rest.empty()) return def;
  // Starts from the default, then each separator found replaces one part and is cut off from the
  // left. With the default 2:280/5 the text ".1" gives 2:280/5.1.
  NetAddress a = def;
  size_t p = rest.find(':');
  if (p != std::string::npos) {
    a.zone = TextToInt(Trim(rest.substr(0, p)));
    rest.erase(0, p + 1);
  }
  p = rest.find('/');
  if (p != std::string::npos) {
    a.net = TextToInt(Trim(rest.substr(0, p)));
    rest.erase(0, p + 1);
  }
  p = rest.find('.');
  std::string node = Trim(rest.substr(0, p));
  // An empty node ("2:280/" or the point shorthand ".1") is missing: the default's.
  if (!node.empty()) a.node = TextToInt(node);
  if (p != std::string::npos) a.point = TextToInt(Trim(rest.substr(p + 1)));
  return a;
}

bool AddressesDiffer(const NetAddress& a, const NetAddress& b) { return !(a == b); }

int ClosestAddress(const ConfigRun& run, int number, const NetAddress& destination) {
  if (number != 0) return number;
  int best = 1, bestScore = 0;
  for (int i = 1; i <= 10; ++i) {
    const AddressEntry e = run.cfg.Address(i);
    if (e.empty()) continue;  // an unused entry is no address of ours
    int score = 0;
    if (e.address.zone == destination.zone) {
      score = 1;
      if (e.address.net == destination.net) {
        score = 2;
        if (e.address.node == destination.node) score = 3;
      }
    }
    // Only a strictly better score replaces the choice, so the lowest entry wins a tie, and entry
    // 1 stands when no zone matches. For 2:280/9 an entry 2:281/1 scores 1 and 2:280/4 scores 2.
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

std::string RecipientText(std::string_view name, const NetAddress& a, uint16_t flags) {
  std::string s = name.empty() ? std::string("Sysop") : std::string(name);
  s += ",";
  s += AddressText(a, true);
  s += ";";
  static const char* kLetters = "CHPDI";
  // Bit 0 is ignored. Flags 0x0A have bits 1 and 3 set and give "CP".
  for (int bit = 1; bit <= 11; ++bit) {
    if (!((flags >> bit) & 1)) continue;
    if (bit <= 5) s += kLetters[bit - 1];
    else if (bit <= 10) s += '\xFE';
    else s += 'K';
  }
  return s;
}

}  // namespace olvex
