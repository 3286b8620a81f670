#include "Foundation/HelperProcess.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {
// A write to a pipe whose reader has gone raises SIGPIPE, which would end the application: it is
// ignored instead (as Qt's own processes do), unless the application has a handler of its own.
void ignoreBrokenPipes() {
  static const bool ignored = [] {
    struct sigaction action {};
    if (::sigaction(SIGPIPE, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
      action.sa_handler = SIG_IGN;
      ::sigaction(SIGPIPE, &action, nullptr);
    }
    return true;
  }();
  (void)ignored;
}

void closeBoth(const int pair[2]) { ::close(pair[0]), ::close(pair[1]); }
} // namespace

std::unique_ptr<HelperProcess> HelperProcess::start(const QString &program, const QList<QByteArray> &arguments,
                                                    const Limits &limits, QString *error) {
  ignoreBrokenPipes();
  const auto failed = [&] {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return nullptr;
  };
  int input[2], output[2]; // the helper's standard input and output
  if (::pipe2(input, O_CLOEXEC) != 0) return failed();
  if (::pipe2(output, O_CLOEXEC) != 0) {
    const auto result = failed();
    closeBoth(input);
    return result;
  }
  int exec[2]; // closed by a successful exec; an errno comes through it otherwise
  if (::pipe2(exec, O_CLOEXEC) != 0) {
    const auto result = failed();
    closeBoth(input), closeBoth(output);
    return result;
  }
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const QByteArray path = QFile::encodeName(program);
  std::vector<char *> argv{const_cast<char *>(path.constData())};
  for (const QByteArray &argument : arguments)
    argv.push_back(const_cast<char *>(argument.constData()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls here: this runs between fork and exec.
    const rlimit memory{limits.addressSpaceBytes, limits.addressSpaceBytes}, core{0, 0};
    const rlimit cpu{limits.processorSeconds, limits.processorHardSeconds};
    ::setrlimit(RLIMIT_AS, &memory);
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::setrlimit(RLIMIT_CORE, &core);
    // An ignored signal stays ignored across exec: the helper gets the default back.
    struct sigaction pipeDefault {};
    pipeDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &pipeDefault, nullptr);
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    if (null >= 0) ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = ::write(exec[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  ::close(exec[1]);
  if (null >= 0) ::close(null);
  if (pid < 0) {
    const auto result = failed();
    ::close(input[1]), ::close(output[0]), ::close(exec[0]);
    return result;
  }
  auto helper = std::unique_ptr<HelperProcess>(new HelperProcess(pid, input[1], output[0]));
  int failure = 0;
  ssize_t n;
  do
    n = ::read(exec[0], &failure, sizeof failure);
  while (n < 0 && errno == EINTR);
  ::close(exec[0]);
  if (n > 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(failure));
    return nullptr;
  }
  return helper;
}

HelperProcess::~HelperProcess() {
  ::close(m_input);
  ::close(m_output);
  kill();
}

ssize_t HelperProcess::read(char *buffer, size_t size) { return ::read(m_output, buffer, size); }

bool HelperProcess::sendAll(const QByteArray &bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(m_input, bytes.constData() + sent, size_t(bytes.size() - sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

bool HelperProcess::alive() {
  if (m_reaped) return false;
  int status = 0;
  if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_reaped = true;
    m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

void HelperProcess::kill() {
  if (m_reaped) return;
  ::kill(m_pid, SIGKILL);
  reap(-1);
}

void HelperProcess::reap(int timeoutMilliseconds) {
  if (m_reaped) return;
  int status = 0;
  QDeadlineTimer wait(timeoutMilliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMilliseconds));
  for (;;) {
    const pid_t done = ::waitpid(m_pid, &status, timeoutMilliseconds < 0 ? 0 : WNOHANG);
    if (done == m_pid) break;
    if (done < 0 && errno != EINTR) return;
    if (done == 0) {
      if (wait.hasExpired()) {
        ::kill(m_pid, SIGKILL);
        timeoutMilliseconds = -1;
        continue;
      }
      ::poll(nullptr, 0, 1);
    }
  }
  m_reaped = true;
  m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace platform
