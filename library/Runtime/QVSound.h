#pragma once
// Three short system sounds of the interface kit.

class QVSound {
public:
  static void tink();
  static void tock();
  static void click();
};
