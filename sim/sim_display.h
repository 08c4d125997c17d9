#pragma once
// The instrument's display as the tool drives it: elements offered, whether the tool has
// taken it over, and every text and progress value it was sent, kept for inspection.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/sim_config.h"

namespace Sim {

class CSimDisplay {
public:
  struct SEvent {
    enum class EType { kBegin, kEnd, kText, kProgress } type;
    int element = 0;
    std::string text;  // kText
    int value = 0;     // kProgress
  };
  static constexpr size_t kMaxHistory = 100000;

  // Who has the display: the instrument since it started (or restarted), the tool between an
  // accepted begin request and its end request, the instrument again after that.
  enum class EHolder { kInstrument, kTool, kHandedBack };
  // The longest text the display shows.
  static constexpr size_t kMaxText = 33;

  explicit CSimDisplay(std::vector<SDisplayElement> elements);

  const std::vector<SDisplayElement>& GetElements() const { return m_elements; }
  bool IsTaken() const { return m_holder == EHolder::kTool; }
  EHolder GetHolder() const { return m_holder; }

  void Begin();
  void End();
  // False (nothing shown) when the element does not exist.
  bool ShowText(int element, const std::string& text);
  bool ShowProgress(int element, int value);
  // A restart hands the display back to the instrument.
  void Release() { m_holder = EHolder::kInstrument; }

  const std::string& GetText(int element) const;
  int GetProgress(int element) const;  // -1 before any value
  // Oldest first; the oldest are dropped beyond kMaxHistory.
  const std::deque<SEvent>& GetHistory() const { return m_history; }

private:
  void Record(SEvent event);

  std::vector<SDisplayElement> m_elements;
  std::vector<std::string> m_texts;
  std::vector<int> m_progress;
  EHolder m_holder = EHolder::kInstrument;
  std::deque<SEvent> m_history;
};

}  // namespace Sim
