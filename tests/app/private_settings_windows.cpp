#include "tests/app/private_settings.h"

#include <windows.h>

namespace TrelmTest {

namespace {
// Where the toolkit's per-user store keeps the vendor's settings.
bool EmptyVendorKey() {
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Morvek");
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}
}  // namespace

CPrivateSettings::CPrivateSettings() : m_ready(EmptyVendorKey()) {}

CPrivateSettings::~CPrivateSettings() { EmptyVendorKey(); }

}  // namespace TrelmTest
