/*
 * Builds complete reply frames by filling the protocol library's message objects and encoding them
 * with CFakePort::Encode. The messages are constructed on one shared link object, so a caller
 * needs no port or engine of its own. Two small templates hold the steps that acknowledgements and
 * version replies have in common. The flash information reply alone is edited after encoding, when
 * it has to carry more regions than the codec writes.
 */
#include "tests/engine/support/reply_frames.h"

#include <algorithm>

#include "quor/port/checksum.h"
#include "quor/port/packed7.h"
#include "tests/quor/quor_test_support.h"

namespace Ctrl = Quor::Protocol::Ctrl;
namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;

namespace Replies {

namespace {

// The protocol objects the messages are encoded with.
QuorTest::CLink& Link() {
  // Built on the first call, not at program start: test tables in other source files call these
  // builders while their own globals are being initialised, when a plain global here might not
  // exist yet.
  static QuorTest::CLink link;
  return link;
}

// The cast goes to the message's own status type, so one template serves 16-bit and 32-bit callers
// alike.
template <class TAck, class TBase>
Frame Ack(TBase* protocol, int32_t status) {
  TAck msg(protocol);
  msg.status = static_cast<decltype(msg.status)>(status);
  return CFakePort::Encode(msg);
}

template <class TReply>
Frame WithVersion(TReply& msg, uint16_t version, uint16_t build) {
  msg.version = version;
  msg.build = build;
  return CFakePort::Encode(msg);
}

}  // namespace

Frame RpyVersion(int32_t running, uint16_t version, uint16_t build) {
  Ctrl::CRpyVersion msg(&Link().ctrl);
  msg.running = running;
  return WithVersion(msg, version, build);
}

Frame RpyVersionSpec(int32_t target, uint16_t version, uint16_t build) {
  Ctrl::CRpyVersionSpec msg(&Link().ctrl);
  msg.target = target;
  return WithVersion(msg, version, build);
}

Frame RpyProtocol(const std::vector<std::pair<int, int>>& list) {
  Ctrl::CRpyProtocol msg(&Link().ctrl);
  msg.Clear();
  for (const auto& entry : list) msg.SetProtocol(entry.first, entry.second);
  return CFakePort::Encode(msg);
}

Frame RpyInfo(uint16_t count, uint32_t eraseUnit) {
  IT::CRpyInfo msg(&Link().it);
  // With a count of 20, 16 regions go through the codec and the other 4 are inserted into the
  // encoded bytes below.
  const uint16_t kept = std::min<uint16_t>(count, IT::CRpyInfo::kMaxRegions);
  msg.blocks[0].count = kept;
  for (uint16_t i = 0; i < kept; ++i) msg.blocks[0].regions[i].word3 = eraseUnit;
  Frame frame = CFakePort::Encode(msg);
  if (count > kept) {
    // The codec refuses to write more than 16 regions, which an instrument may still send: the
    // count field (packed16 after the 7 header bytes) is rewritten and region 0 repeated.
    constexpr size_t kCountAt = 7, kCountBytes = 3, kRegionBytes = 15;
    // At seven bits a byte, 16 bits need three bytes, as two hold 14.
    uint8_t packed[kCountBytes] = {};
    Quor::Port::CMsgBuffer field(packed, kCountBytes * 8);
    Quor::Port::WritePacked16(field, count);
    std::copy(packed, packed + kCountBytes, frame.begin() + kCountAt);
    const auto region0 = frame.begin() + kCountAt + kCountBytes;
    // A copy, because the inserts below move the frame's bytes and may reallocate them, which
    // would leave region0 dangling.
    const Frame region(region0, region0 + kRegionBytes);
    for (uint16_t i = kept; i < count; ++i) {
      // Region 16 goes in at 7 + 3 + 16 * 15 = 250, right behind the last encoded region. Whatever
      // follows the regions moves up.
      frame.insert(frame.begin() + kCountAt + kCountBytes + i * kRegionBytes, region.begin(), region.end());
    }
    // Computed last, since it covers the new count and the added regions. The check byte is the
    // last but one; the closing byte after it stays as encoded.
    frame[frame.size() - 2] = Quor::Port::FrameCheck(frame.data(), static_cast<uint32_t>(frame.size() - 2));
  }
  return frame;
}

Frame ITAck(int msgId, uint16_t status) {
  IT::CITBase* it = &Link().it;
  switch (msgId) {
    case IT::CAckXfrBegin::kMsgId: return Ack<IT::CAckXfrBegin>(it, status);
    case IT::CAckXfrData::kMsgId: return Ack<IT::CAckXfrData>(it, status);
    case IT::CAckXfrEnd::kMsgId: return Ack<IT::CAckXfrEnd>(it, status);
    case IT::CAckReset::kMsgId: return Ack<IT::CAckReset>(it, status);
    // Any id not listed above also gives an erase acknowledgement.
    default: return Ack<IT::CAckErase>(it, status);
  }
}

Frame UIRpyInfo(int32_t status, const std::vector<std::vector<int32_t>>& elements) {
  UI::CRpyInfo msg(&Link().ui);
  msg.status = status;
  // The count is the length of the whole list, while the loop fills at most kMaxElements entries.
  msg.count = static_cast<int32_t>(elements.size());
  for (size_t i = 0; i < elements.size() && i < UI::CRpyInfo::kMaxElements; ++i) {
    // Missing values become 0: {5} is sent as 5, 0, 0.
    msg.elements[i].first = elements[i].size() > 0 ? elements[i][0] : 0;
    msg.elements[i].second = elements[i].size() > 1 ? elements[i][1] : 0;
    msg.elements[i].third = elements[i].size() > 2 ? elements[i][2] : 0;
  }
  return CFakePort::Encode(msg);
}

Frame UIAck(int msgId, int32_t status) {
  UI::CUIBase* ui = &Link().ui;
  return msgId == UI::CAckEnd::kMsgId ? Ack<UI::CAckEnd>(ui, status) : Ack<UI::CAckBegin>(ui, status);
}

}  // namespace Replies
