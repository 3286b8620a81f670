#include "PlatformInputMethod.h"

#include "PlatformInput.h"
#include "UIKeyInput.h"
#include "UIResponder.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

namespace platform {

namespace {
bool firstResponderTakesText() {
  const auto *input = dynamic_cast<const UIKeyInput *>(UIResponder::currentFirstResponder().get());
  return input != nullptr;
}
} // namespace

InputMethodBridge::InputMethodBridge(QObject *window) : QObject(window) {}

void InputMethodBridge::firstResponderDidChange() {
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

bool InputMethodBridge::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::InputMethodQuery) {
    auto *query = static_cast<QInputMethodQueryEvent *>(event);
    if (query->queries() & Qt::ImEnabled) query->setValue(Qt::ImEnabled, firstResponderTakesText());
    if (query->queries() & Qt::ImHints) query->setValue(Qt::ImHints, int(Qt::ImhNone));
    query->accept();
    return true;
  }
  if (event->type() == QEvent::InputMethod) {
    // Marked text is not shown: only what the input method commits is typed.
    const QString text = static_cast<QInputMethodEvent *>(event)->commitString();
    if (!text.isEmpty()) typeText(text);
    event->accept();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

} // namespace platform
