#pragma once
// Intrusive queue of MIDI buffer headers through their lpNext field: queuing allocates nothing.
// A template over the header type, so that the layer's own MIDIHDR and the system's (for code
// built against the Windows headers) share it.

namespace Platform::Midi::Detail {

template <class THeader>
struct CHeaderQueueOf {
  THeader* head = nullptr;
  THeader* tail = nullptr;

  bool Empty() const { return head == nullptr; }
  void Push(THeader* header) {
    header->lpNext = nullptr;
    if (tail)
      tail->lpNext = header;
    else
      head = header;
    tail = header;
  }
  THeader* Pop() {
    THeader* header = head;
    if (header) {
      head = header->lpNext;
      if (!head) tail = nullptr;
      header->lpNext = nullptr;
    }
    return header;
  }
  // Hands the whole queue over and leaves this one empty.
  THeader* TakeAll() {
    THeader* all = head;
    head = tail = nullptr;
    return all;
  }
};

}  // namespace Platform::Midi::Detail
