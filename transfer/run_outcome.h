#pragma once
// How a run ended, as a value: what kind of end it was, and the text the status line shows for
// it. The engine and the transfer client hand it to the front ends, which act on the kind and
// never on the text.

#include <wx/string.h>

#include "transfer/outcome_kind.h"

struct SRunOutcome {
  EOutcome kind = EOutcome::kInternal;
  wxString text;
};
