/*
 * Fills the call table once, on first use, with the addresses of winmm's own functions and hands
 * every caller the same object.
 */
#include "platform/midi/layer/backend.h"
#include "platform/midi/winmm/winmm_calls.h"

namespace Platform::Midi::Detail {

const SWinMmCalls& SystemWinMmCalls() {
  // Filled by position, so the entries must keep the member order of SWinMmCalls.
  static const SWinMmCalls calls{
      &::midiInGetNumDevs,  &::midiInGetDevCapsW,  &::midiInOpen,   &::midiInPrepareHeader,  &::midiInUnprepareHeader,
      &::midiInAddBuffer,   &::midiInStart,        &::midiInReset,  &::midiInClose,          &::midiInGetErrorTextW,
      &::midiOutGetNumDevs, &::midiOutGetDevCapsW, &::midiOutOpen,  &::midiOutPrepareHeader, &::midiOutUnprepareHeader,
      &::midiOutLongMsg,    &::midiOutReset,       &::midiOutClose, &::midiOutGetErrorTextW,
  };
  return calls;
}

}  // namespace Platform::Midi::Detail
