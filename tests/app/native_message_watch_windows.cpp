#include "tests/app/native_message_watch.h"

#include <windows.h>

#include <chrono>
#include <cstdio>

namespace TrelmTest {
namespace {

// The message boxes (dialog class "#32770" holding the static text 0xFFFF) of this process.
BOOL CALLBACK AnswerMessageBox(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (process != GetCurrentProcessId() || lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  char text[512] = {};
  if (GetDlgItemTextA(window, 0xFFFF, text, sizeof text) == 0)
    return TRUE;  // a dialog of the toolkit's own, not a message box
  std::fprintf(stderr, "message box: %s\n", text);
  std::fflush(stderr);
  PostMessageA(window, WM_COMMAND, IDOK, 0);
  return TRUE;
}

}  // namespace

CNativeMessageWatch::CNativeMessageWatch()
    : m_thread([this] {
        while (!m_stop.load()) {
          EnumWindows(&AnswerMessageBox, 0);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }) {}

CNativeMessageWatch::~CNativeMessageWatch() {
  m_stop = true;
  m_thread.join();
}

}  // namespace TrelmTest
