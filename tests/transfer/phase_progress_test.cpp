// The gauge bookkeeping: phases weighted by bytes, values truncated.

#include <gtest/gtest.h>

#include "tests/support/recording_progress.h"
#include "transfer/phase_progress.h"

namespace {

TEST(PhaseProgress, SpansFollowTheWeightsAndValuesAreTruncated) {
  CRecordingProgress progress;
  CPhaseProgress phases(progress);
  phases.AddPhase(94456 / 8);
  phases.AddPhase(94456);
  phases.AddPhase(14960 / 8);
  phases.AddPhase(14960);
  phases.SetPhaseProgress(0);
  phases.SetPhaseProgress(100);
  phases.NextPhase();
  phases.SetPhaseProgress(100);
  phases.NextPhase();
  phases.SetPhaseProgress(100);
  phases.NextPhase();
  phases.SetPhaseProgress(100);
  // The weights add up to 123093: the first phase ends at 11807, or 9.59 percent, cut to 9; the
  // next two end at 86.33 and 87.85. The last end is expected as 99, not 100. NextPhase adds no
  // gauge entry itself.
  EXPECT_EQ(progress.gauge, (std::vector<int>{0, 9, 86, 87, 99}));
}

TEST(PhaseProgress, ClearStartsAgainAndWeightlessPhasesStayAtZero) {
  CRecordingProgress progress;
  CPhaseProgress phases(progress);
  phases.AddPhase(10);
  phases.SetPhaseProgress(50);
  phases.Clear();
  EXPECT_EQ(phases.GetCount(), 0);
  phases.AddPhase(0);
  phases.SetPhaseProgress(100);
  // Clear adds no gauge entry, and a total weight of 0 has to give 0 although the phase is at 100.
  EXPECT_EQ(progress.gauge, (std::vector<int>{50, 0}));
}

TEST(PhaseProgress, NoMoreThan128Phases) {
  CRecordingProgress progress;
  CPhaseProgress phases(progress);
  for (int i = 0; i < 200; ++i) {
    phases.AddPhase(1);
  }
  EXPECT_EQ(phases.GetCount(), CPhaseProgress::kMaxPhases);
  for (int i = 0; i < 300; ++i) {
    phases.NextPhase();
  }
  phases.SetPhaseProgress(50);  // past the last phase: stays at the end
  // Half of the last of 128 equal phases would be 99.6, cut to 99, so 100 shows the position is
  // past it.
  EXPECT_EQ(progress.gauge.back(), 100);
}

}  // namespace
