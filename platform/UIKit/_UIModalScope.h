#pragma once
// Platform layer (internal): the modal surfaces on screen (alerts, action sheets, sheets,
// popovers, presented controllers), newest on top. The top one has the keys: the first responder
// beneath resigns when a surface comes (so its keyboard goes) and becomes first again once the
// surfaces above it have gone; keys and typing reach only responders inside the top surface. Each
// surface is modal for the screen reader, which then reads and hit-tests only it.

#include <memory>

class UIResponder;
class UIView;

class _UIModalScope {
public:
  // `surface` comes on screen; entering again changes nothing.
  static void enter(const std::shared_ptr<UIView> &surface);
  // `surface` has gone; nothing happens for one that never entered.
  static void leave(const UIView *surface);
  // The newest surface still on screen; null when none is.
  static std::shared_ptr<UIView> top();
  // Whether keys may reach `responder`: always without a surface, else only inside the top one.
  static bool takesKeys(const UIResponder *responder);
  // Tests: forgets every surface without telling anyone.
  static void reset();
};
