#pragma once
// Where a desktop input method meets the platform: the host window answers the input method's
// questions (text is taken while the first responder takes typing) and hands the text it commits
// to the first responder, as typing.

#include <QObject>

namespace platform {

// Installed on the host window as an event filter; a child of it.
class InputMethodBridge : public QObject {
public:
  explicit InputMethodBridge(QObject *window);

  // The first responder changed: the input method asks again whether text is taken.
  static void firstResponderDidChange();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace platform
