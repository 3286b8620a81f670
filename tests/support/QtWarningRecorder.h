#pragma once
// Collects the warnings Qt prints while it lives (and lets the previous handler print them too), so
// that a test can say that a walk printed none.

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace lumora::test {

class QtWarningRecorder {
public:
  QtWarningRecorder() {
    std::lock_guard lock(mutex());
    current() = this;
    m_previous = qInstallMessageHandler(&QtWarningRecorder::handle);
  }
  ~QtWarningRecorder() {
    std::lock_guard lock(mutex());
    qInstallMessageHandler(m_previous);
    current() = nullptr;
  }
  QtWarningRecorder(const QtWarningRecorder &) = delete;
  QtWarningRecorder &operator=(const QtWarningRecorder &) = delete;

  QStringList warnings() const {
    std::lock_guard lock(mutex());
    return m_warnings;
  }

private:
  static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    QtMessageHandler previous = nullptr;
    {
      std::lock_guard lock(mutex());
      if (QtWarningRecorder *recorder = current()) {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) recorder->m_warnings << message;
        previous = recorder->m_previous;
      }
    }
    if (previous) previous(type, context, message);
  }
  static std::mutex &mutex() {
    static std::mutex m;
    return m;
  }
  static QtWarningRecorder *&current() {
    static QtWarningRecorder *r = nullptr;
    return r;
  }

  QtMessageHandler m_previous = nullptr;
  QStringList m_warnings;
};

} // namespace lumora::test
