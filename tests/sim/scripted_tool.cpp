/*
 * Drives the simulator core through a whole update by exchanging frames with it on a manual clock.
 * Exchange feeds a request and gathers the replies that the core hands to the sink set in the
 * constructor, Ask adds the demand for exactly one well-formed reply of the expected kind, and
 * RunUpdate strings these calls together and ends at the first problem. Time passes only when a
 * reply is due later or a step advances the clock. The core and the clock are held by reference
 * and must outlive the tool's use of them.
 */
#include "tests/sim/scripted_tool.h"

#include <cstdio>

#include "quor/port/checksum.h"

namespace SimTest {

namespace {
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", v);
  return text;
}
std::string Version(uint16_t version, uint16_t build) { return Sim::CSimCore::FormatVersion(version, build); }
}  // namespace

CScriptedTool::CScriptedTool(Sim::CSimCore& core, Sim::CManualClock& clock) : m_core(core), m_clock(clock) {
  // The sink captures this, so the object must stay in place while the core can call it. The frame
  // is copied, because Exchange reads it only after Feed has returned.
  m_core.SetReplySink([this](const uint8_t* frame, size_t length, int64_t dueUs) {
    m_replies.emplace_back(Frame(frame, frame + length), dueUs);
  });
}

std::vector<Frame> CScriptedTool::Exchange(const Frame& request) {
  // Replies from an earlier exchange must not count for this request. The loop below relies on the
  // core calling the sink before Feed returns.
  m_replies.clear();
  m_core.Feed(request.data(), request.size());
  std::vector<Frame> frames;
  for (auto& [frame, due] : m_replies) {
    // The clock only moves forwards; a reply that is already due leaves it alone.
    if (due > m_clock.NowUs()) m_clock.Set(due);
    frames.push_back(frame);
  }
  return frames;
}

std::string CScriptedTool::Ask(const Frame& request, const std::string& what, int protocol, int msgId, SReply& reply) {
  const std::vector<Frame> replies = Exchange(request);
  if (replies.empty()) return "no reply to " + what;
  if (replies.size() > 1) return std::to_string(replies.size()) + " replies to " + what;
  const int status = m_tool.Take(replies[0], reply);
  if (status != 0) return "rejected reply to " + what + ": " + m_tool.GetErrorText(status);
  // Take has been given reply by now, so after a mismatch it can hold the values of the wrong
  // reply.
  if (reply.protocol != protocol || reply.msgId != msgId)
    return ReplyName(reply.protocol, reply.msgId) + " in reply to " + what;
  return "";
}

SRoadResult CScriptedTool::RunUpdate(const Sim::CSimImage& image) {
  SRoadResult r;
  SReply reply;
  std::string problem;
  // Returns a copy of r with everything gathered up to this point, so a failed run still shows how
  // far it came.
  auto stop = [&](const std::string& text) {
    r.outcome = text;
    return r;
  };

  // The versions, read as soon as the ports are open.
  if (!(problem = Ask(m_tool.QryVersionSpec(0), "CQryVersionSpec target 0", 7, 7, reply)).empty()) return stop(problem);
  r.osVersion = reply.target == 3 ? 0xFFFF : reply.version;
  r.osBuild = reply.target == 3 ? 0xFFFF : reply.build;
  if (!(problem = Ask(m_tool.QryVersionSpec(4), "CQryVersionSpec target 4", 7, 7, reply)).empty()) return stop(problem);
  r.bootVersion = reply.version;
  r.bootBuild = reply.build;

  // Into update mode, with one reboot at most.
  if (!(problem = Ask(m_tool.QryVersion(), "CQryVersion", 7, 1, reply)).empty()) return stop(problem);
  if (reply.running != 4) {
    if (!Exchange(m_tool.ReqReboot(4)).empty()) return stop("a reply to CReqReboot");
    r.rebootedIntoUpdate = true;
    // CReqReboot gets no reply, so the clock has not moved; without this wait the next query would
    // fall into the reboot and be dropped.
    m_clock.Advance(kRebootWaitUs);
    if (!(problem = Ask(m_tool.QryVersion(), "CQryVersion after the reboot into update mode", 7, 1, reply)).empty())
      return stop(problem);
    if (reply.running != 4)
      return stop("still running " + std::to_string(reply.running) + " after the reboot into update mode");
  }
  if (!(problem = Ask(m_tool.QryProtocol(), "CQryProtocol", 7, 3, reply)).empty()) return stop(problem);
  if (reply.protocolVersion[2] < 0) return stop("image transfer protocol not offered");
  const bool display = reply.protocolVersion[6] == 1;

  // The display, when offered: information, then the take-over.
  bool showText = false;
  bool showProgress = false;
  if (display) {
    r.usedDisplay = true;
    if (!(problem = Ask(m_tool.UiQryInfo(), "ui CQryInfo", 6, 5, reply)).empty()) return stop(problem);
    if (reply.status == 0 && reply.uiCount > 0) {
      // From here on showProgress also means that the display is to be taken over and handed back,
      // which is why UiReqEnd depends on it.
      showProgress = true;
      showText = reply.uiFirst == 0;
      if (!(problem = Ask(m_tool.UiReqBegin(), "ui CReqBegin", 6, 1, reply)).empty()) return stop(problem);
    }
  }
  const int param1 = 1;  // the default element's second byte is above 1

  if (!(problem = Ask(m_tool.ItQryInfo(), "it CQryInfo", 2, 1, reply)).empty()) return stop(problem);
  if (reply.infoCount == 0) return stop("memory information without a region");
  const uint32_t unit = reply.infoWord3;
  if (unit == 0) return stop("erase unit 0");
  if (showText && !Exchange(m_tool.UiReqText(0, "Erasing...      ")).empty()) return stop("a reply to ui CReqText");
  if (showProgress) Exchange(m_tool.UiReqProgress(0, param1, 0));

  for (const Sim::CSimImage::SSection& s : image.GetSections()) {
    // Rounded up: 94,456 bytes with a unit of 16,384 give 6 blocks, and the address 0x8000 makes
    // block 2 the first.
    const uint32_t count = (s.size + unit - 1) / unit;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t block = s.address / unit + i;
      if (block == skipEraseBlock) continue;
      const std::string what = "CReqErase block " + std::to_string(block);
      if (!(problem = Ask(m_tool.ReqErase(block), what, 2, 9, reply)).empty()) return stop(problem);
      if (reply.status != 0)
        return stop("CAckErase status " + std::to_string(reply.status) + " for block " + std::to_string(block));
      ++r.erases;
      // Erasing has the first 30 percent of the bar. With 6 blocks, the first gives 100 / 6 = 16,
      // then 16 * 3 / 10 = 4; the last block sends nothing.
      if (showProgress && i + 1 < count)
        Exchange(m_tool.UiReqProgress(0, param1, static_cast<int>((i + 1) * 100 / count * 3 / 10)));
    }
    m_clock.Advance(50 * 1000);
    if (showText) Exchange(m_tool.UiReqText(0, "Receiving...    "));
    const std::string begin = "CReqXfrBegin for the section at " + Hex(s.address);
    if (!(problem = Ask(m_tool.ReqXfrBegin(s.address, s.size), begin, 2, 3, reply)).empty()) return stop(problem);
    if (reply.status != 0) return stop("CAckXfrBegin status " + std::to_string(reply.status));
    const uint8_t* data = image.GetSectionData(s);
    uint32_t checksum = 0;
    for (uint32_t sent = 0; sent < s.size;) {
      const uint32_t n = s.size - sent < kBlockSize ? s.size - sent : kBlockSize;
      const std::string what = "CReqXfrData at offset " + std::to_string(sent);
      if (!(problem = Ask(m_tool.ReqXfrData(data + sent, n), what, 2, 5, reply)).empty()) return stop(problem);
      if (reply.status != 0)
        return stop("CAckXfrData status " + std::to_string(reply.status) + " at offset " + std::to_string(sent));
      // Summed in 32 bits over the blocks and cut to 16 bits for CReqXfrEnd, which gives the same
      // result as a sum kept modulo 65,536 throughout.
      checksum += Quor::Port::Sum16(data + sent, n, 0);
      sent += n;
      ++r.dataBlocks;
      if (showProgress) Exchange(m_tool.UiReqProgress(0, param1, static_cast<int>(sent * 70.0 / s.size + 30)));
    }
    const std::string end = "CReqXfrEnd for the section at " + Hex(s.address);
    if (!(problem = Ask(m_tool.ReqXfrEnd(static_cast<uint16_t>(checksum)), end, 2, 7, reply)).empty())
      return stop(problem);
    if (reply.status != 0)
      return stop("CAckXfrEnd status " + std::to_string(reply.status) + " for the section at " + Hex(s.address));
  }
  if (showProgress && !(problem = Ask(m_tool.UiReqEnd(), "ui CReqEnd", 6, 3, reply)).empty()) return stop(problem);

  // Restart into the OS and verify.
  if (!Exchange(m_tool.ReqReboot(0)).empty()) return stop("a reply to CReqReboot");
  m_clock.Advance(kRebootWaitUs);
  if (!(problem = Ask(m_tool.QryVersion(), "CQryVersion after the restart into the OS", 7, 1, reply)).empty())
    return stop(problem);
  // Stored before the check of the running mode, so a failed restart still shows what the
  // instrument reported.
  r.finalVersion = reply.version;
  r.finalBuild = reply.build;
  if (reply.running != 0) return stop("running " + std::to_string(reply.running) + " after the restart into the OS");
  const Sim::CSimImage::SSection* os = image.FindType(0);
  // An image without an OS section has no version to compare and passes.
  if (os != nullptr && (reply.version != os->version || reply.build != os->build))
    return stop("version after the update " + Version(reply.version, reply.build) + ", image " +
                Version(static_cast<uint16_t>(os->version), static_cast<uint16_t>(os->build)));
  return stop("ok");
}

}  // namespace SimTest
