/*
 * Hands the exit status straight back for main to return.
 */
#include "platform/process/process_end.h"

namespace Platform::Process {

int End(int status) { return status; }

}  // namespace Platform::Process
