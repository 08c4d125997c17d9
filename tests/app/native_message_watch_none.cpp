/*
 * Defaulted constructor and destructor: m_thread stays empty, so nothing needs joining.
 */
#include "tests/app/native_message_watch.h"

namespace TrelmTest {

CNativeMessageWatch::CNativeMessageWatch() = default;
CNativeMessageWatch::~CNativeMessageWatch() = default;

}  // namespace TrelmTest
