#include "SCNetworkReachability.h"

#include "Foundation/NSThread.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInformation>
#include <QUrl>

#include <atomic>
#include <map>

namespace {

struct NetworkStatus {
  std::mutex mutex;
  int status = 1; // until the system says otherwise
  bool overridden = false;
  bool systemTried = false;
  std::uint64_t nextToken = 1;
  std::map<std::uint64_t, std::shared_ptr<std::function<void(int)>>> observers;
};

NetworkStatus &network() {
  static auto *n = new NetworkStatus;
  return *n;
}

void publish(int status, bool fromSystem) {
  std::vector<std::shared_ptr<std::function<void(int)>>> observers;
  {
    std::lock_guard lock(network().mutex);
    auto &n = network();
    if (fromSystem && n.overridden) return;
    if (!fromSystem) n.overridden = true;
    if (n.status == status) return;
    n.status = status;
    for (auto &[t, o] : n.observers)
      observers.push_back(o);
  }
  for (auto &o : observers)
    (*o)(status);
}

int statusFromSystem(const QNetworkInformation *info) {
  switch (info->reachability()) {
  case QNetworkInformation::Reachability::Disconnected:
  case QNetworkInformation::Reachability::Local: return 0;
  default: break;
  }
  return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular ? 2 : 1;
}

// Qt's network information lives on the main thread; it is loaded there on first ask.
void followSystemOnce() {
  {
    std::lock_guard lock(network().mutex);
    if (network().systemTried || network().overridden || !NSThread::isMainThread()) return;
    network().systemTried = true;
  }
  if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    qInfo("No system network information: the network counts as reachable");
    return;
  }
  auto *info = QNetworkInformation::instance();
  auto update = [info] { publish(statusFromSystem(info), true); };
  QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, update);
  QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, update);
  update();
}

bool isValidHostName(const QString &name) {
  if (name.isEmpty() || name.size() > 253) return false;
  QHostAddress address;
  if (address.setAddress(name)) return true;
  const QString ace = QString::fromLatin1(QUrl::toAce(name));
  return !ace.isEmpty() && !ace.startsWith(QLatin1Char('.')) && !ace.contains(QLatin1String(".."));
}

} // namespace

namespace platform {

int currentNetworkStatus() {
  followSystemOnce();
  std::lock_guard lock(network().mutex);
  return network().status;
}

void setNetworkStatus(int status) { publish(std::clamp(status, 0, 2), false); }

std::uint64_t addNetworkStatusObserver(std::function<void(int)> observer) {
  std::lock_guard lock(network().mutex);
  const auto token = network().nextToken++;
  network().observers.emplace(token, std::make_shared<std::function<void(int)>>(std::move(observer)));
  return token;
}

void removeNetworkStatusObserver(std::uint64_t token) {
  std::lock_guard lock(network().mutex);
  network().observers.erase(token);
}

} // namespace platform

SCNetworkReachabilityRef SCNetworkReachability::createWithName(const QString &hostName) {
  if (!isValidHostName(hostName)) return nullptr;
  return SCNetworkReachabilityRef(new SCNetworkReachability());
}

SCNetworkReachabilityRef SCNetworkReachability::createWithAddress(std::uint32_t ipv4Address) {
  SCNetworkReachabilityRef target(new SCNetworkReachability());
  target->m_linkLocal = (ipv4Address & 0xFFFF0000u) == 0xA9FE0000u;
  return target;
}

SCNetworkReachability::~SCNetworkReachability() {
  if (m_observer) platform::removeNetworkStatusObserver(m_observer);
  if (m_runLoop) m_runLoop->removeSource();
}

SCNetworkReachabilityFlags SCNetworkReachability::flagsForStatus(int status) const {
  if (status == 0) return 0;
  if (m_linkLocal) return status == 1 ? kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect : 0;
  const SCNetworkReachabilityFlags wwan = kSCNetworkReachabilityFlagsIsWWAN;
  return kSCNetworkReachabilityFlagsReachable | (status == 2 ? wwan : 0u);
}

bool SCNetworkReachability::getFlags(SCNetworkReachabilityFlags *flags) const {
  if (!flags) return false;
  *flags = flagsForStatus(platform::currentNetworkStatus());
  return true;
}

bool SCNetworkReachability::setCallback(Callback callback) {
  std::lock_guard lock(m_mutex);
  m_callback = std::move(callback);
  return true;
}

bool SCNetworkReachability::scheduleWithRunLoop(const NSRunLoopPtr &runLoop, const QString &) {
  if (!runLoop) return false;
  {
    std::lock_guard lock(m_mutex);
    if (m_runLoop) return m_runLoop == runLoop;
    m_runLoop = runLoop;
  }
  runLoop->addSource();
  (void)platform::currentNetworkStatus();
  std::weak_ptr<SCNetworkReachability> weak = weak_from_this();
  m_observer = platform::addNetworkStatusObserver([weak](int status) {
    if (auto self = weak.lock()) self->statusChanged(status);
  });
  return true;
}

bool SCNetworkReachability::unscheduleFromRunLoop(const NSRunLoopPtr &runLoop, const QString &) {
  NSRunLoopPtr loop;
  {
    std::lock_guard lock(m_mutex);
    if (!m_runLoop || m_runLoop != runLoop) return false;
    loop = std::move(m_runLoop);
  }
  platform::removeNetworkStatusObserver(m_observer);
  m_observer = 0;
  loop->removeSource();
  return true;
}

void SCNetworkReachability::statusChanged(int status) {
  NSRunLoopPtr loop;
  {
    std::lock_guard lock(m_mutex);
    loop = m_runLoop;
  }
  if (!loop) return;
  const auto flags = flagsForStatus(status);
  loop->postSource([weak = weak_from_this(), flags] {
    auto self = weak.lock();
    if (!self) return;
    Callback callback;
    {
      std::lock_guard lock(self->m_mutex);
      if (!self->m_runLoop) return;
      callback = self->m_callback;
    }
    if (callback) callback(self, flags);
  });
}
