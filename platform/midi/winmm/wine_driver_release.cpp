#include "platform/midi/winmm/wine_driver_release.h"

#include <windows.h>
// After windows.h:
#include <mmsystem.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cwchar>

namespace Platform::Midi::Detail {
namespace {

// Names that Wine's ALSA driver gives its module and its notification thread.
constexpr wchar_t kDriverModule[] = L"winealsa.drv";
constexpr wchar_t kNotifyThread[] = L"winealsa_midi_notify";
// How long the thread may take to leave once released; it leaves at once.
constexpr DWORD kLeaveMs = 2000;

using DriverProcFn = LRESULT(CALLBACK*)(DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM);
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// A handle to this process's thread of that description, or none.
HANDLE OpenThreadNamed(const wchar_t* wanted) {
  const auto describe = reinterpret_cast<GetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (describe == nullptr) return nullptr;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE found = nullptr;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more && found == nullptr; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    const HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    PWSTR description = nullptr;
    if (SUCCEEDED(describe(thread, &description)) && description != nullptr) {
      if (std::wcscmp(description, wanted) == 0) found = thread;
      LocalFree(description);
    }
    if (found != thread) CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return found;
}

void ReleaseWineAlsaDriver() {
  const HMODULE driver = GetModuleHandleW(kDriverModule);
  if (driver == nullptr) return;
  const auto driverProc = reinterpret_cast<DriverProcFn>(reinterpret_cast<void*>(GetProcAddress(driver, "DriverProc")));
  if (driverProc == nullptr) return;
  // Only a driver whose thread is there is released: another Wine may work otherwise.
  const HANDLE thread = OpenThreadNamed(kNotifyThread);
  if (thread == nullptr) return;
  driverProc(0, nullptr, DRV_FREE, 0, 0);
  WaitForSingleObject(thread, kLeaveMs);
  CloseHandle(thread);
}

}  // namespace

void ReleaseWineAlsaDriverAtExit() {
  static const bool registered = std::atexit(ReleaseWineAlsaDriver) == 0;
  (void)registered;
}

}  // namespace Platform::Midi::Detail
