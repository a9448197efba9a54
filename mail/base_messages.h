// Messages of the message base found by a scan, read and marked the same way whichever
// the base type: netmail export and forwarding of local boards read a header, maybe its
// text, and write changed attributes back.
#pragma once
#include <cstdint>
#include <string>

#include "compose/run.h"
#include "msgbase/ezycom.h"
#include "msgbase/hudson.h"
#include "msgbase/match.h"

namespace olvex {

// One message as its header stands. The header itself is kept, so that writing it back
// changes only the attributes (and the receive date) and every other byte stays as found.
struct BaseMessage {
  uint8_t msgAttr = 0, netAttr = 0;
  NetAddress destination, origin;  // points 0 for a Hudson message
  std::string toName, fromName, subject;
  uint32_t receiveDate = 0;  // Ezycom only
  HudsonHeader hudson;
  EzycomHeader ezycom;
};

// The messages of the configured base. A Hudson base stays open for the object's life; an
// Ezycom board is opened for each access and closed again. Opening a base that is not
// there ends the run with error 2.
class BaseMessages {
 public:
  explicit BaseMessages(ComposeRun& run);
  bool Ezycom() const { return ezycom_; }

  // The header of a scan match (board, record); false when it cannot be read (reported).
  bool ReadHeader(const AddressMatch& match, BaseMessage& out);
  // The message's text: lines as the run's hard-return and expand settings make them.
  LineList ReadText(const AddressMatch& match, const BaseMessage& m);
  // Writes the header back with m's attributes (and receive date); false when that failed.
  bool WriteHeader(const AddressMatch& match, const BaseMessage& m);

 private:
  ComposeRun& run_;
  bool ezycom_;
  HudsonBase hudson_;
};

}  // namespace olvex
