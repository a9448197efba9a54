// FidoNet addresses as text, and the closest own address.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "config/run.h"

namespace olvex {

std::string AddressText(const NetAddress& a, bool withPoint);
NetAddress ParseAddress(std::string_view text, const NetAddress& def);
bool AddressesDiffer(const NetAddress& a, const NetAddress& b);
int ClosestAddress(const ConfigRun& run, int number, const NetAddress& destination);
std::string RecipientText(std::string_view name, const NetAddress& a, uint16_t flags);

}  // namespace olvex
