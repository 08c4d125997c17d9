#pragma once
// Completion interface of the image transfer client, implemented by the update engine.
// Called on the GUI thread from inside the client's reply, timeout or start handling; the
// implementation must not destroy the client from within the call.

#include <cstdint>

class IITFinish {
public:
  // The transfer has ended: true after the last section's end was acknowledged, false after a
  // failure whose text the client has already shown. Called exactly once per run.
  virtual void ITProtocolFinished(bool finished) = 0;
  // Never called by the client; kept for the engine's side of the interface.
  virtual void ITCodeSectionStarted(uint32_t section) = 0;

protected:
  ~IITFinish() = default;
};
