/*
 * Records what the tool does to the display, so that a front end can inspect the current contents
 * and the history. It does not check who holds the display: texts and values are stored in any
 * state.
 */
#include "sim/sim_display.h"

namespace Sim {

// The sizes are read from m_elements, which is declared first and so already holds the moved list.
// An element without a value has progress -1.
CSimDisplay::CSimDisplay(std::vector<SDisplayElement> elements)
    : m_elements(std::move(elements)), m_texts(m_elements.size()), m_progress(m_elements.size(), -1) {}

void CSimDisplay::Begin() {
  m_holder = EHolder::kTool;
  Record({SEvent::EType::kBegin, 0, {}, 0});
}

void CSimDisplay::End() {
  m_holder = EHolder::kHandedBack;
  Record({SEvent::EType::kEnd, 0, {}, 0});
}

bool CSimDisplay::ShowText(int element, const std::string& text) {
  if (element < 0 || element >= static_cast<int>(m_elements.size())) return false;
  m_texts[element] = text;
  Record({SEvent::EType::kText, element, text, 0});
  return true;
}

bool CSimDisplay::ShowProgress(int element, int value) {
  if (element < 0 || element >= static_cast<int>(m_elements.size())) return false;
  m_progress[element] = value;
  Record({SEvent::EType::kProgress, element, {}, value});
  return true;
}

const std::string& CSimDisplay::GetText(int element) const {
  // Static, so the returned reference stays valid for an unknown element.
  static const std::string empty;
  return element >= 0 && element < static_cast<int>(m_texts.size()) ? m_texts[element] : empty;
}

int CSimDisplay::GetProgress(int element) const {
  return element >= 0 && element < static_cast<int>(m_progress.size()) ? m_progress[element] : -1;
}

void CSimDisplay::Record(SEvent event) {
  // Dropping before adding keeps the history within kMaxHistory.
  if (m_history.size() >= kMaxHistory) m_history.pop_front();
  m_history.push_back(std::move(event));
}

}  // namespace Sim
