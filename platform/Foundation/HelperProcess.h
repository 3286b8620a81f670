#pragma once
// A helper program run under resource limits, spoken to over two pipes, its standard input and
// output (its standard error goes nowhere): what the application runs untrusted work in
// (documents, page scripts) so that the work's crash, hang or hunger takes only the helper. Pipes
// rather than a socket: a message and its answer cost about half as much in the kernel, which a
// page's thousands of calls feel. Writing to a helper that has gone fails rather than raising
// SIGPIPE (ignored from the first start on, unless the application handles it itself).

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include <sys/resource.h>
#include <sys/types.h>

namespace platform {

class HelperProcess {
public:
  struct Limits {
    rlim_t addressSpaceBytes = RLIM_INFINITY;
    rlim_t processorSeconds = RLIM_INFINITY;     // soft: the helper may renew it up to the hard one
    rlim_t processorHardSeconds = RLIM_INFINITY; // its whole life
  };

  // Nothing (with `error` set) when it cannot be started.
  static std::unique_ptr<HelperProcess> start(const QString &program, const QList<QByteArray> &arguments,
                                              const Limits &limits, QString *error = nullptr);
  ~HelperProcess();
  HelperProcess(const HelperProcess &) = delete;
  HelperProcess &operator=(const HelperProcess &) = delete;

  // What the helper writes comes out of this descriptor.
  int output() const { return m_output; }
  // Reads what the helper wrote into `buffer`: the count, 0 once it has closed its output, -1 with
  // errno set (EINTR among them).
  ssize_t read(char *buffer, size_t size);
  // Writes all of it; false when the helper is gone.
  bool sendAll(const QByteArray &bytes);
  // Whether it is still there (an idle helper may have been killed meanwhile).
  bool alive();
  void kill();
  // Waits for its end, killing it once `timeoutMilliseconds` have gone by (-1: waits for good).
  void reap(int timeoutMilliseconds = -1);
  bool reaped() const { return m_reaped; }
  // Once reaped: the signal that ended it (0: it exited), and its exit status (-1: a signal).
  int endingSignal() const { return m_signal; }
  int exitCode() const { return m_exitCode; }

private:
  HelperProcess(pid_t pid, int input, int output) : m_pid(pid), m_input(input), m_output(output) {}

  pid_t m_pid;
  int m_input;  // the helper's standard input
  int m_output; // the helper's standard output
  bool m_reaped = false;
  int m_signal = 0, m_exitCode = 0;
};

} // namespace platform
