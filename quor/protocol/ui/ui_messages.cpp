#include "quor/protocol/ui/ui_messages.h"

namespace Quor::Protocol::UI {

// The fields of each message are listed in ui_messages.h (Fields).

CReqBegin::CReqBegin(CUIBase* protocol) : CFieldMessage(protocol) {}
CReqEnd::CReqEnd(CUIBase* protocol) : CFieldMessage(protocol) {}
CQryInfo::CQryInfo(CUIBase* protocol) : CFieldMessage(protocol) {}
CAckBegin::CAckBegin(CUIBase* protocol) : CFieldMessage(protocol) {}
CAckEnd::CAckEnd(CUIBase* protocol) : CFieldMessage(protocol) {}
CRpyInfo::CRpyInfo(CUIBase* protocol) : CFieldMessage(protocol) {}
CReqText::CReqText(CUIBase* protocol) : CFieldMessage(protocol) {}
CReqProgress::CReqProgress(CUIBase* protocol) : CFieldMessage(protocol) {}

void CReqText::SetText(const char* value) {
  int i = 0;
  for (; value != nullptr && i < kTextSize && value[i] != '\0'; ++i) text[i] = value[i];
  for (; i < kTextSize; ++i) text[i] = '\0';
}

// The name is the class's own, spelled once: the case label and the text come from it.
#define MESSAGE_NAME(Msg) \
  case Msg::kMsgId: return #Msg

const char* MessageName(int msgId) {
  switch (msgId) {
    MESSAGE_NAME(CReqBegin);
    MESSAGE_NAME(CAckBegin);
    MESSAGE_NAME(CReqEnd);
    MESSAGE_NAME(CAckEnd);
    MESSAGE_NAME(CQryInfo);
    MESSAGE_NAME(CRpyInfo);
    MESSAGE_NAME(CReqText);
    MESSAGE_NAME(CReqProgress);
    default: return nullptr;
  }
}

#undef MESSAGE_NAME

}  // namespace Quor::Protocol::UI
