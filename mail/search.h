// File search requests: messages on the request board addressed to "OLVEX", "DODIRO" or
// "OLVEXFIX" ask for files by the words of their subject; every word is searched in the
// local file areas (by file name) or in the BBS file base (by description) and answered
// with its own reply, by netmail to the address of the request's MSGID line or else into
// the message base.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/run.h"

namespace olvex {

// One search: the requester, the address from the request's MSGID line (or empty) and the
// normalised mask.
struct SearchRequest {
  std::string requester;  // 35
  std::string address;    // 255
  std::string mask;       // made from at most 25 characters of the word
};

// The mask of one subject word (its first 25 characters), or nothing when it is dropped:
// - "/" or "\" first: that character goes and every "*" becomes "?" (an exact file mask);
// - otherwise the extension after the first "." is dropped, and a name with "*" is cut
//   before it and filled up with "?" to 8 characters and a ".";
// - a mask with "." gets the extension "???"; the mask is upper-cased.
// A mask with "." is kept when it holds at most maxWildcards "?" (not counting the
// extension's), one without "." when it has at least minCharacters characters. A mask
// that holds a path separator, a drive letter or ".." is dropped: no search may reach
// outside the file areas.
std::optional<std::string> SearchMask(std::string_view word, int maxWildcards, int minCharacters);

// The masks of a subject: its words (separated by blanks) that SearchMask keeps, in order.
std::vector<std::string> SearchMasks(std::string_view subject, int maxWildcards,
                                     int minCharacters);

// The origin address of the first MSGID kludge (byte 1, "MSGID: ") of a message text: the
// characters after it up to a blank, an "@" or the end of its line; empty without one.
std::string MsgidAddress(std::string_view text);

// Fills run.macros.requestLines and requestFileCount with the files that match mask in the
// file areas marked for search requests: a mask with "?" by file name (ScanArea), any
// other by description (SearchDescriptions); at most the maximum reported files (0 = all).
void SearchFileAreas(ComposeRun& run, const std::string& mask);

// The search-request function (member R): scans board B= for requests, marks them
// received, and answers each accepted word.
void AnswerSearchRequests(ComposeRun& run);

}  // namespace olvex
