// The stored messages a file-manager function wrote into a netmail folder, read back at the
// offsets of the stored-message header (ReadStored of the mail tests).
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mail/mail_fixture.h"

namespace olvex::test {

// The messages of the folder in the order of their numbers.
inline std::vector<StoredRead> FolderMessages(const std::string& dir) {
  std::map<int, StoredRead> byNumber;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    byNumber[std::stoi(e.path().stem().string())] = ReadStored(ReadBytes(e.path().string()));
  std::vector<StoredRead> out;
  for (const auto& [n, m] : byNumber) out.push_back(m);
  return out;
}

// Stored-message attribute bits.
enum : uint16_t { kStoredPrivate = 1, kStoredCrash = 2, kStoredFile = 16, kStoredKill = 128, kStoredLocal = 256 };

}  // namespace olvex::test
