#pragma once
// Implemented by the application object: told once an update has been verified, so that the
// window can offer "Done". The engine finds it through the application object at run time,
// which keeps the engine free of the application's headers.
//
// Called on the GUI thread from the engine's reply handling; it must not destroy the engine.

class IUpdateListener {
public:
  virtual void UpdateSucceeded() = 0;

protected:
  ~IUpdateListener() = default;
};
