// Key codes of the setup program's screen kit. Ordinary keys give their character code,
// extended keys their PC scan code plus 128 (the codes every editor tests for). A typed
// code page 437 character above 127 is kKeyChar + its byte, so that it can never be taken
// for an extended key of the same number.
#pragma once
#include <cstdint>

namespace olvex {

enum KeyCode : int {
  kKeyNone = -1,  // no key (a wait that timed out)
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeySpace = 32,
  kKeyAltZ = 172,
  kKeyF1 = 187,
  kKeyF2 = 188,
  kKeyF3 = 189,
  kKeyF4 = 190,
  kKeyF5 = 191,
  kKeyF6 = 192,
  kKeyF7 = 193,
  kKeyF8 = 194,
  kKeyF9 = 195,
  kKeyF10 = 196,
  kKeyHome = 199,
  kKeyUp = 200,
  kKeyPgUp = 201,
  kKeyLeft = 203,
  kKeyRight = 205,
  kKeyEnd = 207,
  kKeyDown = 208,
  kKeyPgDn = 209,
  kKeyIns = 210,
  kKeyDel = 211,
  kKeyChar = 0x100,   // + a code page 437 byte 128..255
  kKeyMouse = 0x200,  // a mouse button was pressed; Screen::LastMouse tells where
};

// The code of ALT and a letter (either case), or kKeyNone for any other character.
int AltKey(char letter);

// The byte of a key that types a character (32..126, or kKeyChar + 128..255); -1 otherwise.
inline int TypedByte(int key) {
  if (key >= 32 && key < 127) return key;
  if (key >= kKeyChar + 128 && key < kKeyChar + 256) return key - kKeyChar;
  return -1;
}

// The key code of a typed byte (the inverse of TypedByte).
inline int KeyOfByte(uint8_t byte) { return byte < 128 ? byte : kKeyChar + byte; }

// Upper-cases a key that types a..z; any other key is returned as it is.
inline int UpperKey(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

}  // namespace olvex
