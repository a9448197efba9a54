// Search requests as they are read: subject words into masks, the requester's address
// from the MSGID kludge.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mail/search.h"

namespace olvex {
namespace {

TEST(SearchMask, WordsBecomeMasks) {
  struct Case {
    const char* word;
    int maxWildcards, minCharacters;
    std::optional<std::string> mask;  // nullopt: dropped
  } cases[] = {
      {"GAMES", 4, 4, "GAMES"},                // a description search
      {"games", 4, 4, "GAMES"},
      {"ABC", 4, 4, std::nullopt},             // too short
      {"ABC", 4, 3, "ABC"},
      {"DOOM*", 4, 4, "DOOM????.???"},         // k = 4
      {"DOOM*", 3, 4, std::nullopt},
      {"doom*.zip", 4, 4, "DOOM????.???"},     // the extension goes first
      {"DOOM.ZIP", 0, 4, "DOOM.???"},          // the extension is dropped, k = 0
      {"D.Z", 0, 9, "D.???"},                  // a dotted mask has no length rule
      {"LONGNAMES*", 0, 4, "LONGNAMES.???"},   // nothing to fill up
      {"*", 7, 1, std::nullopt},               // ????????.??? has eight wildcards
      {"*", 8, 1, "????????.???"},
      {"/DOOM*", 0, 4, "DOOM?"},               // an exact file mask
      {"\\doom*", 0, 5, "DOOM?"},
      {"/DOOM*", 0, 6, std::nullopt},          // its length counts, not its wildcards
      {"/A*.*", 2, 4, "A?.????"},
      {"/A*.*", 1, 4, std::nullopt},
      {"/", 0, 0, std::nullopt},
      // Masks that would name something outside the areas are dropped.
      {"/../*", 9, 1, std::nullopt},
      {"/..*", 9, 1, std::nullopt},
      {"\\ETC\\*", 9, 1, std::nullopt},
      {"/etc/passwd", 9, 1, std::nullopt},
      {"C:*", 9, 1, std::nullopt},
      {"C:GAMES", 9, 1, std::nullopt},
      {"%LIST:/etc/*", 9, 1, std::nullopt},
      {"TCP/IP", 9, 1, std::nullopt},
      // A macro name is just text.
      {"%FREEQ", 9, 4, "%FREEQ"},
      // The word is cut to 25 characters first.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ*", 9, 4, "ABCDEFGHIJKLMNOPQRSTUVWXY"},
      {"ABCDEFGHIJKLMNOPQRSTUVWX*", 9, 4, "ABCDEFGHIJKLMNOPQRSTUVWX.???"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchMask(c.word, c.maxWildcards, c.minCharacters), c.mask)
        << c.word << " " << c.maxWildcards << " " << c.minCharacters;
  }
}

TEST(SearchMask, SubjectWordsInOrder) {
  EXPECT_EQ(SearchMasks("  DOOM*  games ABC  /quake* ", 4, 4),
            (std::vector<std::string>{"DOOM????.???", "GAMES", "QUAKE?"}));
  EXPECT_TRUE(SearchMasks("", 4, 4).empty());
  EXPECT_TRUE(SearchMasks("    ", 4, 4).empty());
  EXPECT_TRUE(SearchMasks("A B C", 4, 4).empty());
}

TEST(MsgidAddress, TheOriginOfTheFirstMsgid) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x01MSGID: 2:280/5.1@fidonet 12345678\rHello\r", "2:280/5.1"},
      {"\x01PID: X\r\x01MSGID: 2:280/5 abcd0001\r", "2:280/5"},
      {"\x01MSGID: 1:1/1\rtext", "1:1/1"},                    // no serial: its line ends it
      {"\x01MSGID: 1:2/3", "1:2/3"},                          // the end of the text
      {"\x01MSGID: 1:2/3 1\r\x01MSGID: 4:5/6 2\r", "1:2/3"},  // only the first counts
      {"Hello\rMSGID: 2:280/5 1\r", ""},                      // not a kludge
      {"", ""},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(MsgidAddress(text), address) << text;
}

}  // namespace
}  // namespace olvex
