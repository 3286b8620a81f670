// A desktop reader on a real accessibility bus: a private session bus with the accessibility bus
// and its registry, a virtual display, and the library scenario's screen in a real window (this
// binary again, as a child). The test reads the screen through the bus as a reader does and
// compares it with the inspector's reading in the child; it opens a course through the bus, and
// answers the alert the course puts up. Every wait is on something the bus or the child says, with a bound.

#include "../app/Controllers/Notebook/NotebookScenarioTest.h"
#include "ChildTestRun.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"

#include "Shell/Root/EDStudyViewController.h"

#include "UIKit/Accessibility/Desktop/AccessibleElement.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIAccessibilityInspector.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace lumora::test;

namespace {

constexpr char kChild[] = "LUMORA_READER_BUS_CHILD";

// What the inspector reads of the key window, as the bus should say it: name and role each.
QJsonArray inspectedScreen() {
  QJsonArray screen;
  for (const auto &e : UIAccessibilityInspector::start()->elements())
    screen.append(QJsonObject{{"name", e.label}, {"role", int(platform::AccessibleElement::roleFor(*e.element))}});
  return screen;
}

void say(const char *what, const QJsonValue &value = {}) {
  const QByteArray line =
      QByteArray(what) + ' ' + QJsonDocument(QJsonObject{{"v", value}}).toJson(QJsonDocument::Compact);
  std::fprintf(stdout, "%s\n", line.constData());
  std::fflush(stdout);
}

// The child: the library scenario's root in a shown host window, answering the bus while it waits
// for what the parent asks on its standard input ("settle", "quit").
class DesktopReaderBusChild : public NotebookScenarioTest {
protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty(kChild)) GTEST_SKIP() << "runs only as the child of the reader bus test";
    NotebookScenarioTest::SetUp();
    // The application's start-up grafts its overlays before the reader first asks.
    EDAccessibilityInstallSafeCategories();
  }
};

TEST_F(DesktopReaderBusChild, ServesTheLibraryOnTheBus) {
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary("phone", {}));
  const auto root = showRoot("phone");
  platform::HostWindow host(false);
  host.show();
  // The reader's bus turns the bridge on; the flag the screens read follows it.
  ASSERT_TRUE(runUntil([] { return UIAccessibilityIsVoiceOverRunning(); }, 0)) << "no reader on the bus";
  advance(1);
  say("screen", inspectedScreen());

  QEventLoop loop;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return loop.quit();
    pending.append(buffer, int(n));
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QByteArray command = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      if (command == "quit") return loop.quit();
      // Animations run on the virtual clock: a settle lets them end.
      advance(2);
      say("screen", inspectedScreen());
    }
  });
  loop.exec();
}

// The parent's side of the bus.

struct ObjectReference {
  QString service;
  QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ObjectReference &ref) {
  argument.beginStructure();
  argument << ref.service << ref.path;
  argument.endStructure();
  return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ObjectReference &ref) {
  argument.beginStructure();
  argument >> ref.service >> ref.path;
  argument.endStructure();
  return argument;
}

} // namespace

Q_DECLARE_METATYPE(ObjectReference)

namespace {

// The role names the bus gives for the roles the bridge answers.
QString busRoleName(int qtRole) {
  switch (QAccessible::Role(qtRole)) {
  case QAccessible::Button: return QStringLiteral("push button");
  case QAccessible::StaticText: return QStringLiteral("label");
  case QAccessible::Heading: return QStringLiteral("heading");
  case QAccessible::Graphic: return QStringLiteral("image");
  case QAccessible::Link: return QStringLiteral("link");
  case QAccessible::Slider: return QStringLiteral("slider");
  case QAccessible::CheckBox: return QStringLiteral("check box");
  case QAccessible::EditableText: return QStringLiteral("text");
  default: return QStringLiteral("role %1").arg(qtRole);
  }
}

class ReaderBus {
public:
  ReaderBus() = default;
  ReaderBus(const ReaderBus &) = delete;
  ~ReaderBus() { stop(); }

  // Empty when every part started, else why not.
  QString start() {
    for (const char *tool : {"Xvfb", "dbus-daemon"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        return QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(tool);
    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    if (!QFileInfo(launcher).isExecutable()) return QStringLiteral("at-spi2-core is not installed");
    if (!m_dir.isValid()) return QStringLiteral("no temporary folder");

    // The display: Xvfb names the one it took.
    m_display.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x1024x24")});
    const QString display = firstLine(m_display);
    if (display.isEmpty())
      return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_display.readAllStandardError());
    m_displayName = QLatin1Char(':') + display;

    // The session bus, private to the test; the accessibility bus's socket goes in the test's
    // own runtime folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("DISPLAY"), m_displayName);
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    m_session.setProcessEnvironment(env);
    m_session.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    m_sessionAddress = firstLine(m_session);
    if (m_sessionAddress.isEmpty()) return QStringLiteral("the session bus did not start");

    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    m_launcher.setProcessEnvironment(env);
    m_launcher.start(launcher, {QStringLiteral("--launch-immediately")});
    if (!m_launcher.waitForStarted(10000)) return QStringLiteral("the accessibility bus launcher did not start");

    m_sessionBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_sessionAddress, QStringLiteral("reader-session")));
    if (!m_sessionBus->isConnected()) return QStringLiteral("no connection to the session bus");
    // A reader says it is there; the bus tells the applications.
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
        << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage setReply = m_sessionBus->call(set, QDBus::Block, 20000);
    if (setReply.type() == QDBusMessage::ErrorMessage)
      return QStringLiteral("the bus launcher: ") + setReply.errorMessage();
    const QDBusMessage address = m_sessionBus->call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 20000);
    if (address.type() == QDBusMessage::ErrorMessage || address.arguments().isEmpty())
      return QStringLiteral("no accessibility bus address: ") + address.errorMessage();
    m_a11y = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address.arguments().at(0).toString(), QStringLiteral("reader-a11y")));
    if (!m_a11y->isConnected()) return QStringLiteral("no connection to the accessibility bus");

    // The events a reader listens to; Qt sends only those a listener asked for.
    for (const char *event : {"object:", "focus:", "window:"}) {
      QDBusMessage listen = QDBusMessage::createMethodCall(
          QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
          QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
      listen << QString::fromLatin1(event);
      const QDBusMessage reply = m_a11y->call(listen, QDBus::Block, 20000);
      if (reply.type() == QDBusMessage::ErrorMessage) return QStringLiteral("the registry: ") + reply.errorMessage();
    }
    // A bus signal reaches code through a slot: the action's trigger carries each one here.
    QObject::connect(&m_heard, &QAction::triggered, [this] { ++m_events; });
    QObject::connect(&m_reshaped, &QAction::triggered, [this] { ++m_structureChanges; });
    m_a11y->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                    QStringLiteral("ChildrenChanged"), &m_reshaped, SLOT(trigger()));
    for (const char *name : {"ChildrenChanged", "StateChanged", "PropertyChange"})
      m_a11y->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QString::fromLatin1(name),
                      &m_heard, SLOT(trigger()));
    m_a11y->connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"),
                    &m_heard, SLOT(trigger()));
    return {};
  }

  void stop() {
    if (m_a11y) QDBusConnection::disconnectFromBus(QStringLiteral("reader-a11y"));
    if (m_sessionBus) QDBusConnection::disconnectFromBus(QStringLiteral("reader-session"));
    m_a11y.reset();
    m_sessionBus.reset();
    // The launcher takes its accessibility bus and that bus's registry with it.
    for (QProcess *p : {&m_launcher, &m_session, &m_display}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(10000)) {
        p->kill();
        p->waitForFinished(10000);
      }
    }
  }

  QMap<QString, QString> childEnvironment() const {
    return {{QString::fromLatin1(kChild), QStringLiteral("1")},
            {QStringLiteral("LUMORA_TEST_PLATFORM"), QStringLiteral("xcb")},
            {QStringLiteral("DISPLAY"), m_displayName},
            {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress},
            {QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path()}};
  }

  QDBusConnection &bus() { return *m_a11y; }
  int eventsHeard() const { return m_events; }
  // How often an object said its children changed.
  int structureChanges() const { return m_structureChanges; }
  QAction &heard() { return m_heard; }

private:
  static QString firstLine(QProcess &process) {
    if (!process.waitForStarted(10000)) return {};
    QDeadlineTimer deadline(20000);
    while (!process.canReadLine() && !deadline.hasExpired())
      if (!process.waitForReadyRead(int(deadline.remainingTime()))) break;
    return QString::fromLocal8Bit(process.readLine()).trimmed();
  }

  QTemporaryDir m_dir;
  QProcess m_display, m_session, m_launcher;
  QString m_displayName, m_sessionAddress;
  std::unique_ptr<QDBusConnection> m_sessionBus, m_a11y;
  QAction m_heard, m_reshaped;
  int m_events = 0, m_structureChanges = 0;
};

// One object on the bus.
struct BusObject {
  QString service, path;
};

class Reader {
public:
  explicit Reader(QDBusConnection &bus) : m_bus(bus) {
    qDBusRegisterMetaType<ObjectReference>();
    qDBusRegisterMetaType<QList<ObjectReference>>();
  }

  std::vector<BusObject> children(const BusObject &o) const {
    const QDBusReply<QList<ObjectReference>> reply =
        m_bus.call(call(o, "org.a11y.atspi.Accessible", "GetChildren"), QDBus::Block, 20000);
    std::vector<BusObject> out;
    if (reply.isValid())
      for (const auto &ref : reply.value())
        out.push_back({ref.service, ref.path.path()});
    return out;
  }
  QString name(const BusObject &o) const {
    QDBusMessage get = call(o, "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
    const QDBusReply<QDBusVariant> reply = m_bus.call(get, QDBus::Block, 20000);
    return reply.isValid() ? reply.value().variant().toString() : QString();
  }
  QString roleName(const BusObject &o) const {
    const QDBusReply<QString> reply =
        m_bus.call(call(o, "org.a11y.atspi.Accessible", "GetRoleName"), QDBus::Block, 20000);
    return reply.isValid() ? reply.value() : QString();
  }
  bool press(const BusObject &o) const {
    QDBusMessage doAction = call(o, "org.a11y.atspi.Action", "DoAction");
    doAction << 0;
    const QDBusReply<bool> reply = m_bus.call(doAction, QDBus::Block, 20000);
    return reply.isValid() && reply.value();
  }

  // The application's window among the registry's applications; `seen` says what was there.
  std::optional<BusObject> window(const QString &application, QString *seen) const {
    for (const auto &app :
         children({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")})) {
      *seen += QStringLiteral("[%1]").arg(name(app));
      if (name(app) != application) continue;
      for (const auto &w : children(app)) {
        *seen += QStringLiteral(" %1 \"%2\"").arg(roleName(w), name(w));
        if (roleName(w) == QLatin1String("frame")) return w;
      }
    }
    return std::nullopt;
  }

  // "role name" of each of `o`'s children.
  QStringList read(const BusObject &o, std::vector<BusObject> *objects = nullptr) const {
    QStringList lines;
    for (const auto &c : children(o)) {
      lines << roleName(c) + QLatin1Char(' ') + name(c);
      if (objects) objects->push_back(c);
    }
    return lines;
  }

private:
  static QDBusMessage call(const BusObject &o, const char *interface, const char *method) {
    return QDBusMessage::createMethodCall(o.service, o.path, QString::fromLatin1(interface),
                                          QString::fromLatin1(method));
  }
  QDBusConnection &m_bus;
};

QStringList expected(const QJsonArray &screen) {
  QStringList lines;
  for (const auto &v : screen)
    lines << busRoleName(v[QStringLiteral("role")].toInt()) + QLatin1Char(' ') + v[QStringLiteral("name")].toString();
  return lines;
}

// Waits (bounded) until the child says its next screen; true with it.
bool nextScreen(QProcess &child, QJsonArray &screen) {
  QDeadlineTimer deadline(120000);
  while (!deadline.hasExpired()) {
    while (child.canReadLine()) {
      const QByteArray line = child.readLine();
      if (line.startsWith("screen ")) {
        screen = QJsonDocument::fromJson(line.mid(7))[QStringLiteral("v")].toArray();
        return true;
      }
    }
    if (child.state() == QProcess::NotRunning) return false;
    child.waitForReadyRead(int(deadline.remainingTime()));
  }
  return false;
}

// Runs events until the bus said something new or the bound passed.
bool heardSomething(ReaderBus &bus, int before, int ms = 20000) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  QObject::connect(&bus.heard(), &QAction::triggered, &loop, &QEventLoop::quit);
  // What came while the test waited for the child is delivered first.
  QCoreApplication::processEvents();
  if (bus.eventsHeard() == before) loop.exec();
  return bus.eventsHeard() != before;
}

// The bus delivers a screen's events one by one: the first heard need not be the one awaited.
bool heardStructureChange(ReaderBus &bus, int before, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (bus.structureChanges() == before && !deadline.hasExpired()) {
    const int heard = bus.eventsHeard();
    heardSomething(bus, heard, int(std::max<qint64>(deadline.remainingTime(), 1)));
  }
  return bus.structureChanges() != before;
}

TEST(DesktopReaderBusTest, AReaderHearsTheLibraryOpensACourseAndSeesOnlyTheAlert) {
  if (!qEnvironmentVariableIsEmpty(kChild)) GTEST_SKIP() << "the child runs only its own test";
  ReaderBus bus;
  if (const QString why = bus.start(); !why.isEmpty()) GTEST_SKIP() << qPrintable(why);
  Reader reader(bus.bus());

  auto child = std::make_unique<QProcess>();
  {
    auto env = QProcessEnvironment::systemEnvironment();
    const auto extra = bus.childEnvironment();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
      env.insert(it.key(), it.value());
    child->setProcessEnvironment(env);
  }
  child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child->start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
               {QStringLiteral("--gtest_filter=DesktopReaderBusChild.ServesTheLibraryOnTheBus")});
  ASSERT_TRUE(child->waitForStarted(10000));
  const auto finish = qScopeGuard([&] {
    child->write("quit\n");
    child->closeWriteChannel();
    if (!child->waitForFinished(60000)) child->kill();
    child->waitForFinished(10000);
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child->exitCode(), 0) << "the child's test failed";
  });

  // The library, as the inspector reads it in the child and as the bus says it.
  QJsonArray screen;
  ASSERT_TRUE(nextScreen(*child, screen)) << "the child showed no library";
  ASSERT_FALSE(screen.isEmpty());
  const QString application = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', -1);
  QString seen;
  const auto window = reader.window(application, &seen);
  ASSERT_TRUE(window) << "the application's window is not on the bus: " << qPrintable(seen);
  std::vector<BusObject> objects;
  const QStringList library = reader.read(*window, &objects);
  EXPECT_EQ(library, expected(screen));

  // A course, opened through the bus. Its first opening asks leave in an alert: the window holds
  // the alert alone, a modal dialog of the alert's elements.
  const auto course = std::find_if(library.begin(), library.end(),
                                   [](const QString &line) { return line.contains("Introduction to Optics"); });
  ASSERT_NE(course, library.end()) << qPrintable(library.join("\n"));
  int before = bus.eventsHeard();
  ASSERT_TRUE(reader.press(objects[std::size_t(course - library.begin())]));
  child->write("settle\n");
  ASSERT_TRUE(nextScreen(*child, screen));
  EXPECT_TRUE(heardSomething(bus, before)) << "the bus said nothing of the alert";
  std::vector<BusObject> top;
  const QStringList shown = reader.read(*window, &top);
  ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join("\n"));
  EXPECT_TRUE(shown[0].startsWith("dialog")) << qPrintable(shown[0]);
  std::vector<BusObject> inAlert;
  const QStringList alert = reader.read(top[0], &inAlert);
  EXPECT_EQ(alert, expected(screen));
  ASSERT_FALSE(alert.isEmpty());
  ASSERT_TRUE(alert.back().startsWith("push button")) << qPrintable(alert.join("\n"));

  // Its answer, pressed through the bus: the notebook's tree replaces the library's, and the
  // window says its children changed.
  before = bus.eventsHeard();
  const int reshaped = bus.structureChanges();
  ASSERT_TRUE(reader.press(inAlert.back()));
  child->write("settle\n");
  ASSERT_TRUE(nextScreen(*child, screen));
  EXPECT_TRUE(heardSomething(bus, before)) << "the bus said nothing of the notebook";
  EXPECT_TRUE(heardStructureChange(bus, reshaped)) << "the window never said its children changed";
  const QStringList notebook = reader.read(*window);
  EXPECT_EQ(notebook, expected(screen));
  EXPECT_NE(notebook, library);
  EXPECT_GT(notebook.size(), 1) << qPrintable(notebook.join("\n"));
}

} // namespace
