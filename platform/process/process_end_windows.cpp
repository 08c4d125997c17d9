#include <windows.h>
// After windows.h:
#include <process.h>

#include "platform/process/process_end.h"

namespace Platform::Process {
namespace {

// Wine's ntdll exports its version; Windows' does not.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

int End(int status) {
  if (!UnderWine()) return status;
  _cexit();  // atexit functions, static destructors, streams flushed: exit() without its end
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;  // not reached
}

}  // namespace Platform::Process
