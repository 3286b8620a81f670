#include "StoreUI/KUPageScriptEngine.h"

#include "StoreUI/KUPageScriptWire.h"

#include "Foundation/HelperProcess.h"
#include "Foundation/NSLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>

#ifndef LUMORA_PAGESCRIPT_HELPER
#define LUMORA_PAGESCRIPT_HELPER ""
#endif

namespace {

std::atomic<int> KUPageScriptEngine_testRunLimit = 0;
std::atomic<int> KUPageScriptEngine_started = 0;

// How long the helper may take to start and say it is ready: no page's time.
constexpr int kStartMilliseconds = 10000;
// A message of the helper longer than this ends it.
constexpr qsizetype kMaximumMessageBytes = 32LL << 20;
// How long a wait looks for the helper's answer before sleeping on it.
constexpr qint64 kLookingNanoseconds = 100000;
// Calls of the page nested in the interface's reads, at most.
constexpr int kMaximumNesting = 32;
// Arrays and objects a call carries by value nested deeper than this are not read (the helper
// sends no deeper ones).
constexpr int kMaximumCopyDepth = 32;

// The wall-clock time the application waits for a request that may use `budget` milliseconds of
// the helper's processor: the helper stops itself at its budget, this is for what it cannot stop
// (one long builtin call) and for a helper that stops answering.
int allowanceFor(int budgetMilliseconds) { return 2 * budgetMilliseconds + 2000; }

namespace Wire = KUPageScriptWire;

// A frame of the helper: a JSON object, or a binary frame of the kind its first byte names.
struct KUPageScriptEngine_Message {
  QByteArray frame;
  QJsonObject object;
  bool json() const { return Wire::isJson(frame); }
  char kind() const { return json() || frame.isEmpty() ? 0 : frame.front(); }
  QString op() const { return object.value(QLatin1String("op")).toString(); }
  Wire::Reader reader() const { return Wire::Reader(QByteArrayView(frame).sliced(1)); }
};

// One running helper, spoken to in frames over its standard input and output.
class ScriptHelper {
public:
  static std::unique_ptr<ScriptHelper> start(const QString &program) {
    platform::HelperProcess::Limits limits;
    limits.addressSpaceBytes = rlim_t(KUPageScriptEngine::kMemoryLimitBytes);
    // Its start's time; each request then renews the soft limit for its own budget.
    limits.processorSeconds = rlim_t(kStartMilliseconds / 1000);
    QString error;
    auto process = platform::HelperProcess::start(program, {QByteArray("serve")}, limits, &error);
    if (!process) {
      NSLog(QStringLiteral("Store page: cannot start %@: %@"), program, error);
      return nullptr;
    }
    ++KUPageScriptEngine_started;
    auto helper = std::unique_ptr<ScriptHelper>(new ScriptHelper(std::move(process)));
    qint64 allowance = kStartMilliseconds;
    const auto ready = helper->receive(allowance);
    if (!ready || ready->op() != QLatin1String("ready")) {
      NSLog(QStringLiteral("Store page: the page script helper %@ did not start"), program);
      return nullptr;
    }
    return helper;
  }

  bool send(const QJsonObject &message) {
    return m_process->sendAll(Wire::jsonFrame(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  }
  bool send(Wire::Writer &message) { return m_process->sendAll(message.frame()); }

  // The next message, waiting at most `allowance` milliseconds (less what the wait took); nothing
  // when the helper ended, said something out of protocol or ran out of time (it is killed then).
  std::optional<KUPageScriptEngine_Message> receive(qint64 &allowance) {
    auto frame = readFrame(allowance);
    if (!frame) return std::nullopt;
    KUPageScriptEngine_Message message{std::move(*frame), {}};
    if (message.json()) {
      QJsonParseError error{};
      const QJsonDocument document = QJsonDocument::fromJson(message.frame, &error);
      if (error.error == QJsonParseError::NoError && document.isObject()) {
        message.object = document.object();
        return message;
      }
    } else if (!message.frame.isEmpty()) {
      return message;
    }
    m_ending = QStringLiteral("the helper said something out of protocol");
    kill();
    return std::nullopt;
  }

  void kill() { m_process->kill(); }

  // Why it ended, for the log.
  const QString &ending() const { return m_ending; }

private:
  explicit ScriptHelper(std::unique_ptr<platform::HelperProcess> process) : m_process(std::move(process)) {
    const int fd = m_process->output(), flags = ::fcntl(fd, F_GETFL);
    m_nonBlocking = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  }

  std::optional<QByteArray> readFrame(qint64 &allowance) {
    char chunk[65536];
    for (;;) {
      bool tooLong = false;
      if (auto frame = Wire::takeFrame(m_buffer, kMaximumMessageBytes, &tooLong)) return frame;
      if (tooLong) {
        m_ending = QStringLiteral("the helper said too much");
        kill();
        return std::nullopt;
      }
      if (m_process->reaped()) return std::nullopt;
      if (allowance <= 0) return ranPastItsTime();
      QElapsedTimer waited;
      waited.start();
      // The answer is most often there already (the helper ran while this side wrote): read
      // first, and wait only when there is nothing yet.
      ssize_t n = m_nonBlocking ? m_process->read(chunk, sizeof chunk) : -1;
      if (n < 0 && m_nonBlocking && errno == EAGAIN) n = readSoon(chunk, sizeof chunk, waited);
      if (n < 0 && (!m_nonBlocking || errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd fd{m_process->output(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(std::clamp<qint64>(allowance, 0, INT_MAX)));
        allowance -= waited.elapsed();
        if (ready == 0) allowance = 0;
        if (ready <= 0 || m_nonBlocking) continue;
        waited.restart();
        n = m_process->read(chunk, sizeof chunk);
      }
      allowance -= waited.elapsed();
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (allowance <= 0) return ranPastItsTime();
      if (n <= 0) {
        m_process->reap(1000);
        const int signal = m_process->endingSignal();
        m_ending = signal == SIGXCPU ? QStringLiteral("they ran past their processor time")
                   : signal != 0     ? QStringLiteral("the helper ended with signal %1, at its memory limit or "
                                                          "from outside")
                                       .arg(signal)
                                 : QStringLiteral("the helper exited with status %1").arg(m_process->exitCode());
        return std::nullopt;
      }
      m_buffer.append(chunk, n);
    }
  }

  // A call's answer most often comes within some tens of microseconds: looking for it that long,
  // giving the processor to whatever else is ready meanwhile (the helper, often), costs less than
  // sleeping in poll and waking again, which a page's thousands of calls each pay. -1 with EAGAIN
  // when nothing came.
  ssize_t readSoon(char *buffer, std::size_t size, const QElapsedTimer &waited) {
    while (waited.nsecsElapsed() < kLookingNanoseconds) {
      ::sched_yield();
      const ssize_t n = m_process->read(buffer, size);
      if (n >= 0 || errno != EAGAIN) return n;
    }
    errno = EAGAIN;
    return -1;
  }

  std::optional<QByteArray> ranPastItsTime() {
    m_ending = QStringLiteral("they ran past their time");
    kill();
    return std::nullopt;
  }

  std::unique_ptr<platform::HelperProcess> m_process;
  QByteArray m_buffer;
  QString m_ending;
  bool m_nonBlocking = false; // its output: read without waiting, else each read after a poll
};

// A value of the application for the page: plain values, maps, lists; null is undefined.
void writePlain(Wire::Writer &out, const QVariant &value, int depth = 0) {
  if (!value.isValid() || value.isNull() || depth > 16) return out.tag(Wire::kUndefined);
  switch (value.metaType().id()) {
  case QMetaType::Bool: return out.boolean(value.toBool());
  case QMetaType::QString: return out.string(value.toString());
  case QMetaType::QVariantMap: {
    const QVariantMap map = value.toMap();
    out.tag(Wire::kMap);
    out.count(quint32(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it) {
      out.text(it.key());
      writePlain(out, it.value(), depth + 1);
    }
    return;
  }
  case QMetaType::QVariantList: {
    const QVariantList list = value.toList();
    out.tag(Wire::kList);
    out.count(quint32(list.size()));
    for (const QVariant &item : list)
      writePlain(out, item, depth + 1);
    return;
  }
  default: break;
  }
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok) return out.string(value.toString());
  out.number(number);
}

// An answer of the interface: a plain value, a read-only dictionary or a script object's named
// values.
void writeAnswer(Wire::Writer &out, const KUScriptValue &value) {
  if (const auto *plain = std::get_if<QVariant>(&value)) return writePlain(out, *plain);
  const auto members = [&](char tag, const QVariantMap &map) {
    out.tag(tag);
    out.count(quint32(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it) {
      out.text(it.key());
      writePlain(out, it.value(), 1);
    }
  };
  if (const auto *dictionary = std::get_if<KUScriptDictionary>(&value)) return members(Wire::kDictionary, dictionary->values);
  if (const auto *object = std::get_if<KUScriptObjectPtr>(&value); object && *object) {
    QVariantMap values;
    for (const QString &key : (*object)->scriptKeys()) {
      const QString name = (*object)->webScriptNameForKey(key);
      if (!name.isEmpty()) values.insert(name, (*object)->valueForKey(key));
    }
    out.tag(Wire::kScriptObject);
    out.text((*object)->className());
    return members(Wire::kMap, values);
  }
  out.tag(Wire::kUndefined);
}

double numberOf(const QJsonValue &value) {
  const QString text = value.toObject().value(QLatin1String("number")).toString();
  return text == QLatin1String("Infinity") ? HUGE_VAL : text == QLatin1String("-Infinity") ? -HUGE_VAL : std::nan("");
}

} // namespace

// The page's objects handed to the application during one request: read from the helper while
// it waits for the call's answer; the request's end drops them.
class KUPageScriptEngine_Objects : public KUWebScriptObject::Source {
public:
  explicit KUPageScriptEngine_Objects(KUPageScriptEngine::State *state) : m_state(state) {}
  QVariant valueForKey(std::size_t handle, const QString &key) override;
  QVariant valueAtIndex(std::size_t handle, quint32 index) override;

private:
  KUPageScriptEngine::State *m_state;
};

// The arrays and plain objects of the page that came with a call, copied: read without asking the
// helper, and only while that call runs (what a page sends the application does not keep).
class KUPageScriptEngine_Copies : public KUWebScriptObject::Source {
public:
  struct Copy {
    bool array = false;
    QVariantList items;
    QVariantMap members;
  };
  std::size_t add(Copy copy) {
    m_copies.push_back(std::move(copy));
    return m_copies.size() - 1;
  }
  QVariant valueForKey(std::size_t handle, const QString &key) override {
    if (handle >= m_copies.size()) return {};
    const Copy &copy = m_copies[handle];
    if (!copy.array) return copy.members.value(key);
    if (key == QLatin1String("length")) return double(copy.items.size());
    bool index = false;
    const quint32 at = key.toUInt(&index);
    return index && QString::number(at) == key ? valueAtIndex(handle, at) : QVariant();
  }
  QVariant valueAtIndex(std::size_t handle, quint32 index) override {
    if (handle >= m_copies.size()) return {};
    const Copy &copy = m_copies[handle];
    if (!copy.array) return copy.members.value(QString::number(index));
    return index < quint32(copy.items.size()) ? copy.items.at(qsizetype(index)) : QVariant();
  }

private:
  std::vector<Copy> m_copies;
};

struct KUPageScriptEngine::State {
  KUPageScriptEngine *engine = nullptr;
  std::unique_ptr<ScriptHelper> helper;
  std::shared_ptr<KUPageScriptEngine_Objects> objects;
  // The copies of the call being answered.
  std::shared_ptr<KUPageScriptEngine_Copies> copies;
  std::vector<QString> methods; // selector per `store` method index
  QString title;
  std::vector<KUDOMElementPtr> elements;
  QStringList pictures;
  std::map<QString, std::size_t> byId;
  // The request under way: the time the application may still wait for it, the nesting of calls.
  qint64 allowance = 0;
  int nesting = 0;
  bool plain = false;
  bool failed = false;

  void fail(const QString &why) {
    if (failed) return;
    failed = true;
    NSLog(QStringLiteral("Store page: the page's scripts were ended: %@"), why);
    if (helper) helper->kill();
  }

  // A page value as the interface sees it. Nested deeper than the helper ever sends, the frame is
  // out of protocol.
  QVariant fromMessage(Wire::Reader &in, int depth = 0) {
    const char tag = in.tag();
    switch (tag) {
    case Wire::kUndefined: return {};
    case Wire::kFalse: return false;
    case Wire::kTrue: return true;
    case Wire::kNumber: return in.number();
    case Wire::kString: return in.text();
    case Wire::kElement: {
      const quint32 index = in.count();
      return index < elements.size() ? QVariant::fromValue(elements[index]) : QVariant();
    }
    case Wire::kHandle: {
      const quint32 handle = in.count();
      return objects ? QVariant::fromValue(std::make_shared<KUWebScriptObject>(objects, std::size_t(handle)))
                     : QVariant();
    }
    case Wire::kArray:
    case Wire::kObject: {
      if (depth >= kMaximumCopyDepth) break;
      KUPageScriptEngine_Copies::Copy copy;
      copy.array = tag == Wire::kArray;
      const quint32 n = in.countOf(1);
      if (copy.array) copy.items.reserve(qsizetype(n));
      for (quint32 i = 0; i < n && in.ok(); ++i) {
        if (copy.array) {
          copy.items.append(fromMessage(in, depth + 1));
          continue;
        }
        const QString key = in.text();
        copy.members.insert(key, fromMessage(in, depth + 1));
      }
      if (!copies || !in.ok()) return {};
      return QVariant::fromValue(std::make_shared<KUWebScriptObject>(copies, copies->add(std::move(copy))));
    }
    default: break;
    }
    in.fail();
    return {};
  }

  // Handles what the helper says until the JSON report `untilOp` or a binary frame of `untilKind`;
  // nothing when the page failed.
  std::optional<KUPageScriptEngine_Message> await(const QString &untilOp, char untilKind) {
    while (!failed && helper) {
      auto message = helper->receive(allowance);
      if (!message) {
        fail(helper->ending());
        return std::nullopt;
      }
      if (!message->json()) {
        if (message->kind() == untilKind) return message;
        if (message->kind() == Wire::kCall) {
          answerCall(*message);
          continue;
        }
        fail(QStringLiteral("the helper said something out of protocol"));
        break;
      }
      const QString op = message->op();
      if (op == untilOp) return message;
      if (op == QLatin1String("exception")) {
        NSLog(QStringLiteral("Store page: script exception: %@"),
              message->object.value(QLatin1String("text")).toString().left(500));
      } else if (op == QLatin1String("stopped")) {
        NSLog(QStringLiteral("Store page: a script ran longer than %d ms and was stopped"), runLimitMilliseconds());
      } else if (op == QLatin1String("reactions")) {
        // What the handler left behind runs outside the user's tap.
        if (engine->m_interface) engine->m_interface->endTap();
      } else {
        fail(QStringLiteral("the helper said something out of protocol"));
      }
    }
    return std::nullopt;
  }

  void answerCall(const KUPageScriptEngine_Message &message) {
    Wire::Reader in = message.reader();
    const quint32 method = in.count();
    const quint32 count = in.countOf(1);
    const auto thrown = [&](const QString &text) {
      if (!failed && helper &&
          !helper->send(QJsonObject{{QStringLiteral("op"), QStringLiteral("throw")}, {QStringLiteral("message"), text}}))
        fail(QStringLiteral("the helper stopped listening"));
    };
    if (nesting >= kMaximumNesting) return thrown(QStringLiteral("calls nested too deeply"));
    Wire::Writer answer(Wire::kReturn);
    if (method < methods.size() && engine->m_interface) {
      // This call's copies go with it; a call nested in its reads has its own.
      const auto outer = std::exchange(copies, std::make_shared<KUPageScriptEngine_Copies>());
      KUScriptArguments values;
      values.reserve(std::min<quint32>(count, 64));
      for (quint32 i = 0; i < count && in.ok(); ++i) {
        QVariant value = fromMessage(in);
        if (i < 64) values.push_back(std::move(value));
      }
      if (!in.ok() || !in.atEnd()) {
        copies = outer;
        fail(QStringLiteral("the helper said something out of protocol"));
        return;
      }
      // The interface's own time is not the page's.
      QElapsedTimer took;
      took.start();
      ++nesting;
      std::optional<QString> exception;
      try {
        writeAnswer(answer, engine->m_interface->invokeSelector(methods[method], values));
      } catch (const KUScriptException &e) {
        exception = e.message();
      }
      --nesting;
      allowance += took.elapsed();
      copies = outer;
      if (exception) return thrown(*exception);
    } else {
      answer.tag(Wire::kUndefined);
    }
    if (!failed && helper && !helper->send(answer)) fail(QStringLiteral("the helper stopped listening"));
  }

  // Sends a request and handles what comes until it is done; nothing when the page failed. A
  // budget of 0: the request is one run, bounded by the run limit.
  std::optional<QJsonObject> request(const std::function<bool(int limit, int budget)> &send, int budget) {
    if (failed || !helper) return std::nullopt;
    allowance = allowanceFor(budget > 0 ? budget : runLimitMilliseconds());
    objects = std::make_shared<KUPageScriptEngine_Objects>(this);
    std::optional<KUPageScriptEngine_Message> done;
    if (send(runLimitMilliseconds(), budget))
      done = await(QStringLiteral("done"), 0);
    else
      fail(QStringLiteral("the helper stopped listening"));
    objects.reset();
    if (!done) return std::nullopt;
    if (done->object.value(QLatin1String("spent")).toBool())
      fail(QStringLiteral("they used up their %1 ms").arg(budget));
    return done->object;
  }

  std::optional<QJsonObject> request(QJsonObject message, int budget) {
    return request(
        [&](int limit, int budgetMilliseconds) {
          message.insert(QStringLiteral("limit"), limit);
          message.insert(QStringLiteral("budget"), budgetMilliseconds);
          return helper->send(message);
        },
        budget);
  }

  QVariant read(Wire::Writer &message) {
    if (failed || !helper || !objects) return {};
    if (!helper->send(message)) {
      fail(QStringLiteral("the helper stopped listening"));
      return {};
    }
    const auto value = await(QString(), Wire::kValue);
    if (!value) return {};
    Wire::Reader in = value->reader();
    QVariant read = fromMessage(in);
    if (!in.ok() || !in.atEnd()) {
      fail(QStringLiteral("the helper said something out of protocol"));
      return {};
    }
    return read;
  }
};

QVariant KUPageScriptEngine_Objects::valueForKey(std::size_t handle, const QString &key) {
  Wire::Writer message(Wire::kReadKey);
  message.count(quint32(handle));
  message.text(key);
  return m_state->read(message);
}

QVariant KUPageScriptEngine_Objects::valueAtIndex(std::size_t handle, quint32 index) {
  Wire::Writer message(Wire::kReadIndex);
  message.count(quint32(handle));
  message.count(index);
  return m_state->read(message);
}

void KUPageScriptEngine::setRunLimitForTesting(int milliseconds) { KUPageScriptEngine_testRunLimit = milliseconds; }

int KUPageScriptEngine::runLimitMilliseconds() {
  const int test = KUPageScriptEngine_testRunLimit.load();
  return test > 0 ? test : kRunLimitMilliseconds;
}

int KUPageScriptEngine::loadBudgetMilliseconds() {
  return std::max(kLoadBudgetMilliseconds, 4 * runLimitMilliseconds());
}

QString KUPageScriptEngine::helperProgram() {
  if (QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/lumora-pagescript");
    if (QFileInfo(beside).isExecutable()) return beside;
  }
  const QString built = QStringLiteral(LUMORA_PAGESCRIPT_HELPER);
  return QFileInfo(built).isExecutable() ? built : QString();
}

int KUPageScriptEngine::helperProcessesStarted() { return KUPageScriptEngine_started; }

KUPageScriptEngine::KUPageScriptEngine(std::shared_ptr<KUScriptInterface> interface)
    : m_interface(std::move(interface)), m_state(std::make_unique<State>()) {
  m_state->engine = this;
}

KUPageScriptEngine::~KUPageScriptEngine() = default;

namespace {
QString nodeText(xmlDocPtr doc, xmlNodePtr node) {
  xmlChar *text = xmlNodeListGetString(doc, node, 1);
  const QString result = text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString(QLatin1String(""));
  xmlFree(text);
  return result;
}

QString contentOf(xmlNodePtr node) {
  xmlChar *text = xmlNodeGetContent(node);
  const QString result = text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
  xmlFree(text);
  return result;
}

bool isScriptType(const QString &type) {
  const QString t = type.trimmed().toLower();
  return t.isEmpty() || t == QLatin1String("text/javascript") || t == QLatin1String("application/javascript");
}

struct ParsedPage {
  QString title;
  std::vector<KUDOMElementPtr> elements;
  QStringList scripts;
  QStringList pictures;
};

void walk(xmlDocPtr doc, xmlNodePtr node, ParsedPage &page) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const QString tag = QString::fromUtf8(reinterpret_cast<const char *>(node->name)).toLower();
    QMap<QString, QString> attributes;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
      const QString name = QString::fromUtf8(reinterpret_cast<const char *>(attribute->name)).toLower();
      if (!attributes.contains(name)) attributes.insert(name, nodeText(doc, attribute->children));
    }
    if (tag == QLatin1String("title") && page.title.isNull()) page.title = contentOf(node).simplified();
    if (tag == QLatin1String("script")) {
      if (!attributes.contains(QStringLiteral("src")) && isScriptType(attributes.value(QStringLiteral("type"))))
        page.scripts.append(contentOf(node));
      continue;
    }
    if (tag == QLatin1String("img") && !attributes.value(QStringLiteral("src")).trimmed().isEmpty())
      page.pictures.append(attributes.value(QStringLiteral("src")));
    if (attributes.contains(QStringLiteral("id")) || attributes.contains(QStringLiteral("onclick")))
      page.elements.push_back(std::make_shared<const KUDOMElement>(tag, attributes));
    walk(doc, node->children, page);
  }
}

ParsedPage parsePage(const QByteArray &html) {
  ParsedPage page;
  if (html.isEmpty()) return page;
  htmlDocPtr doc = htmlReadMemory(html.constData(), int(std::min<qsizetype>(html.size(), INT_MAX)), nullptr, nullptr,
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!doc) return page;
  walk(doc, xmlDocGetRootElement(doc), page);
  xmlFreeDoc(doc);
  if (page.title.isNull()) page.title = QLatin1String("");
  return page;
}

bool refuseLongScript(const QString &script) {
  if (script.size() * 3 <= KUPageScriptEngine::kScriptByteLimit) return false;
  if (script.toUtf8().size() <= KUPageScriptEngine::kScriptByteLimit) return false;
  NSLog(QStringLiteral("Store page: a script of %lld characters is longer than 256 KiB and was not run"),
        qlonglong(script.size()));
  return true;
}
} // namespace

void KUPageScriptEngine::loadPage(const QByteArray &html, bool withInterface) {
  m_state = std::make_unique<State>();
  auto &state = *m_state;
  state.engine = this;
  ParsedPage page = parsePage(html);
  state.title = page.title;
  state.pictures = std::move(page.pictures);
  if (!withInterface) {
    state.plain = true;
    return;
  }
  state.elements = std::move(page.elements);

  QStringList methods;
  QVariantMap keys;
  if (m_interface) {
    for (const QString &selector : m_interface->scriptSelectors()) {
      const QString name = m_interface->webScriptNameForSelector(selector);
      if (name.isEmpty()) continue;
      methods.append(name);
      state.methods.push_back(selector);
    }
    for (const QString &key : m_interface->scriptKeys()) {
      const QString name = m_interface->webScriptNameForKey(key);
      if (!name.isEmpty()) keys.insert(name, m_interface->valueForKey(key));
    }
  }
  for (std::size_t i = 0; i < state.elements.size(); ++i)
    if (!state.elements[i]->idName().isEmpty()) state.byId.emplace(state.elements[i]->idName(), i);
  QStringList scripts;
  for (const QString &script : page.scripts)
    if (!refuseLongScript(script)) scripts.append(script);

  const QString program = helperProgram();
  if (program.isEmpty()) {
    state.fail(QStringLiteral("the page script helper lumora-pagescript is missing"));
    return;
  }
  state.helper = ScriptHelper::start(program);
  if (!state.helper) {
    state.fail(QStringLiteral("the page script helper did not start"));
    return;
  }
  const auto texts = [](Wire::Writer &out, const QStringList &list) {
    out.count(quint32(list.size()));
    for (const QString &text : list)
      out.text(text);
  };
  (void)state.request(
      [&](int limit, int budget) {
        Wire::Writer load(Wire::kLoad);
        load.count(quint32(limit));
        load.count(quint32(budget));
        texts(load, methods);
        load.count(quint32(keys.size()));
        for (auto it = keys.begin(); it != keys.end(); ++it) {
          load.text(it.key());
          writePlain(load, it.value());
        }
        load.count(quint32(state.elements.size()));
        for (const KUDOMElementPtr &element : state.elements) {
          load.text(element->idName());
          const auto &attributes = element->attributes();
          load.count(quint32(attributes.size()));
          for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            load.text(it.key());
            load.text(it.value());
          }
        }
        load.text(state.title);
        texts(load, scripts);
        return state.helper->send(load);
      },
      loadBudgetMilliseconds());
}

QString KUPageScriptEngine::title() const { return m_state->title; }

bool KUPageScriptEngine::hasInterface() const { return !m_state->plain; }

bool KUPageScriptEngine::failed() const { return m_state->failed; }

const QStringList &KUPageScriptEngine::pictureSources() const { return m_state->pictures; }

KUDOMElementPtr KUPageScriptEngine::elementWithId(const QString &idName) const {
  const auto it = m_state->byId.find(idName);
  return it == m_state->byId.end() ? nullptr : m_state->elements[it->second];
}

std::vector<KUDOMElementPtr> KUPageScriptEngine::clickableElements() const {
  std::vector<KUDOMElementPtr> result;
  for (const auto &element : m_state->elements)
    if (element->hasAttribute(QStringLiteral("onclick"))) result.push_back(element);
  return result;
}

bool KUPageScriptEngine::click(const KUDOMElementPtr &element) {
  auto &state = *m_state;
  const auto it = std::find(state.elements.begin(), state.elements.end(), element);
  if (!element || it == state.elements.end() || state.plain) return false;
  const QString handler = element->getAttribute(QStringLiteral("onclick"));
  if (handler.isNull()) return false;
  if (refuseLongScript(handler)) return true;
  (void)state.request({{QStringLiteral("op"), QStringLiteral("click")},
                       {QStringLiteral("element"), qint64(it - state.elements.begin())},
                       {QStringLiteral("handler"), handler}},
                      0);
  return true;
}

std::optional<QVariant> KUPageScriptEngine::evaluate(const QString &script, QString *error) {
  auto &state = *m_state;
  const auto refuse = [&](const QString &why) {
    if (error) *error = why;
    return std::nullopt;
  };
  if (state.plain) return refuse(QStringLiteral("plain page"));
  if (refuseLongScript(script)) return refuse(QStringLiteral("refused"));
  const auto done =
      state.request({{QStringLiteral("op"), QStringLiteral("evaluate")}, {QStringLiteral("script"), script}}, 0);
  if (!done) return refuse(QStringLiteral("ended"));
  if (done->contains(QLatin1String("error"))) return refuse(done->value(QLatin1String("error")).toString().left(500));
  const QJsonValue value = done->value(QLatin1String("value"));
  if (value.isBool()) return value.toBool();
  if (value.isDouble()) return value.toDouble();
  if (value.isString()) return value.toString();
  const QJsonObject object = value.toObject();
  if (object.contains(QLatin1String("plain"))) return object.value(QLatin1String("plain")).toVariant();
  if (object.contains(QLatin1String("number"))) return numberOf(value);
  return QVariant();
}
