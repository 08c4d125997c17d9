#pragma once
// Keeps the computer from going to sleep while an update runs.
//
// allow = false: from now on the system must not sleep (taken when the user presses "Update").
// allow = true: the requirement is cleared (after a verified update).
// Calling either twice in a row changes nothing. A requirement still held when the process ends
// is dropped with it.
//
// Through Platform::CSleepInhibitor. Windows: SetThreadExecutionState on the calling thread,
// 0x80000001 on false and 0x80000000 on true. Linux: a logind "sleep" inhibitor lock held by
// this process; when logind cannot be reached the update goes on without it and the reason
// goes to the log.
//
// GUI thread only.

void AllowSystemSleep(bool allow);
