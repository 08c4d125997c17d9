#include "transfer/phase_progress.h"

#include "transfer/progress.h"

CPhaseProgress::CPhaseProgress(IProgress& progress) : m_progress(progress) { Clear(); }

void CPhaseProgress::Clear() {
  m_count = 0;
  m_current = 0;
  m_prepared = false;
  for (int i = 0; i < kMaxPhases; ++i) {
    m_weights[i] = 0;
    m_offsets[i] = 0.0;
    m_spans[i] = 0.0;
  }
}

void CPhaseProgress::AddPhase(uint32_t weight) {
  if (m_count >= kMaxPhases) {
    return;
  }
  m_weights[m_count++] = weight;
}

void CPhaseProgress::Prepare() {
  double sum = 0.0;
  for (int i = 0; i < m_count; ++i) {
    sum += static_cast<double>(m_weights[i]);
  }
  // With no weight at all every phase stays at 0 rather than dividing by zero.
  const double factor = sum > 0.0 ? 100.0 / sum : 0.0;
  for (int i = 0; i < m_count; ++i) {
    m_offsets[i] = i == 0 ? 0.0 : m_offsets[i - 1] + m_spans[i - 1];
    m_spans[i] = m_weights[i] * factor;
  }
  m_prepared = true;
}

double CPhaseProgress::GetValue(double p) {
  if (!m_prepared) {
    Prepare();
  }
  // Past the last phase the gauge stays where the last phase ended.
  const uint32_t last = m_count > 0 ? static_cast<uint32_t>(m_count - 1) : 0;
  if (m_current > last) {
    return m_offsets[last] + m_spans[last];
  }
  return p / 100 * m_spans[m_current] + m_offsets[m_current];
}

void CPhaseProgress::SetPhaseProgress(double p) { m_progress.SetProgress(static_cast<int>(GetValue(p))); }

void CPhaseProgress::NextPhase() { ++m_current; }
