// Texts and numbers as the records and messages write them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/run.h"
#include "platform/ascii.h"

namespace olvex {

std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);
// The text cut or filled with blanks to exactly width characters.
std::string Padded(std::string_view s, int width);
std::string UpperCase(std::string_view s);  // a..z only
std::string ExtractWord(std::string& text);
std::string UnderscoresToBlanks(std::string_view s);
// The lines of a text file's contents: CR LF, LF and CR end lines, a Ctrl-Z that ends the
// contents is dropped, a last line without a line end counts.
std::vector<std::string> SplitTextLines(std::string_view data);
std::string BlanksToZeros(std::string_view s);
std::string IntToText(int64_t value, int width);
std::string RealToText(double value, int width, int decimals);
uint8_t TextToByte(std::string_view s);
int16_t TextToInt(std::string_view s);
int32_t TextToLong(std::string_view s);
bool IsNumber(std::string_view s);
std::string HexByte(uint8_t v);
std::string HexWord(uint16_t v);
std::string HexLong(uint32_t v);
std::string HexText(uint32_t v);
std::string GroupText(const ConfigRun& run, char group);
std::string FlowText(int64_t currentDay, int64_t sinceDay, int64_t amount);

}  // namespace olvex
