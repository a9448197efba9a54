// ASCII case of single characters: only 'a'..'z' and 'A'..'Z' change; other bytes (code
// page 437 letters above 127 among them) stay as they are.
#pragma once

namespace olvex {

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace olvex
