#pragma once
// Maps the progress of each phase of a transfer run onto the window's one gauge: every phase
// gets a share of 0..100 in proportion to its weight (erasing a section weighs one eighth of
// its size, sending it its full size).

#include <cstdint>

class IProgress;

class CPhaseProgress {
public:
  static constexpr int kMaxPhases = 128;

  explicit CPhaseProgress(IProgress& progress);

  // Back to no phases, nothing prepared.
  void Clear();
  // Ignored beyond the 128th phase.
  void AddPhase(uint32_t weight);
  // p: percent of the current phase. Shows the gauge value, truncated toward zero.
  void SetPhaseProgress(double p);
  void NextPhase();

  int GetCount() const { return m_count; }
  uint32_t GetCurrent() const { return m_current; }
  // The gauge value that SetPhaseProgress(p) would show now.
  double GetValue(double p);

private:
  void Prepare();

  int m_count;
  uint32_t m_current;
  uint32_t m_weights[kMaxPhases];
  double m_offsets[kMaxPhases];
  double m_spans[kMaxPhases];
  bool m_prepared;
  IProgress& m_progress;
};
