// Reading and marking the messages a scan of the message base found.
#include "mail/base_messages.h"

#include "msgbase/msgbase.h"

namespace olvex {

// Both base types are served by one object, but the Hudson base is opened only when the
// configuration doesn't name Ezycom.
BaseMessages::BaseMessages(ComposeRun& run)
    : run_(run), ezycom_(run.cfg.MessageBaseType() == kMessageBaseEzycom), hudson_(run) {
  if (!ezycom_) hudson_.OpenHudson();
}

// Clears out first, so a reused message keeps nothing from an earlier read and receiveDate stays 0
// for Hudson.
bool BaseMessages::ReadHeader(const AddressMatch& match, BaseMessage& out) {
  out = BaseMessage{};
  if (!ezycom_) {
    HudsonHeader& h = out.hudson;
    if (!hudson_.ReadHudsonHeader(match.number, h)) return false;
    out.msgAttr = h.msgAttr;
    out.netAttr = h.netAttr;
    // ExportMessage fills in the destination point from the text's TOPT line.
    out.destination = {h.destZone, h.destNet, h.destNode, 0};
    out.origin = {h.origZone, h.origNet, h.origNode, 0};
    out.toName = h.toName;
    out.fromName = h.fromName;
    out.subject = h.subject;
    return true;
  }
  EzycomBoard board(run_);
  board.OpenEzycomBoard(match.index);
  EzycomHeader& h = out.ezycom;
  if (!board.ReadEzycomHeader(match.number, h)) return false;
  out.msgAttr = h.msgAttr;
  out.netAttr = h.netAttr;
  out.destination = h.destination;
  out.origin = h.origin;
  out.toName = h.toName;
  out.fromName = h.fromName;
  out.subject = h.subject;
  out.receiveDate = h.receiveDate;
  return true;
}

// Works from the raw header kept in m, so ReadHeader must have succeeded for the same match.
LineList BaseMessages::ReadText(const AddressMatch& match, const BaseMessage& m) {
  if (!ezycom_) return hudson_.ReadHudsonText(m.hudson);
  EzycomBoard board(run_);
  board.OpenEzycomBoard(match.index);
  return board.ReadEzycomText(m.ezycom);
}

bool BaseMessages::WriteHeader(const AddressMatch& match, const BaseMessage& m) {
  if (!ezycom_) {
    HudsonHeader h = m.hudson;
    // Callers change m.msgAttr, not the kept header; without this copy a newly set kMsgReceived
    // would be lost.
    h.msgAttr = m.msgAttr;
    h.netAttr = m.netAttr;
    return hudson_.WriteHudsonHeader(h, match.number);
  }
  EzycomHeader h = m.ezycom;
  h.msgAttr = m.msgAttr;
  h.netAttr = m.netAttr;
  // ReadHeader loaded this date, so a caller that leaves it alone, as ExportMessage does, writes
  // the old one back.
  h.receiveDate = m.receiveDate;
  EzycomBoard board(run_);
  board.OpenEzycomBoard(match.index);
  return board.WriteEzycomHeader(h, match.number);
}

}  // namespace olvex
