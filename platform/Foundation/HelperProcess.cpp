#include "Foundation/HelperProcess.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<HelperProcess> HelperProcess::start(const QString &program, const QList<QByteArray> &arguments,
                                                    const Limits &limits, QString *error) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return nullptr;
  }
  int exec[2]; // closed by a successful exec; an errno comes through it otherwise
  if (::pipe2(exec, O_CLOEXEC) != 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(sockets[0]), ::close(sockets[1]);
    return nullptr;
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
    ::dup2(sockets[1], 0);
    ::dup2(sockets[1], 1);
    if (null >= 0) ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = ::write(exec[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(sockets[1]);
  ::close(exec[1]);
  if (null >= 0) ::close(null);
  if (pid < 0) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(sockets[0]), ::close(exec[0]);
    return nullptr;
  }
  auto helper = std::unique_ptr<HelperProcess>(new HelperProcess(pid, sockets[0]));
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
  ::close(m_socket);
  kill();
}

bool HelperProcess::sendAll(const QByteArray &bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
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
