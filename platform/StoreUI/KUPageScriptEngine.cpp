#include "StoreUI/KUPageScriptEngine.h"

#include "Foundation/HelperProcess.h"
#include "Foundation/NSLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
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

#include <poll.h>
#include <sys/socket.h>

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
// Calls of the page nested in the interface's reads, at most.
constexpr int kMaximumNesting = 32;
// Arrays and objects a call carries by value nested deeper than this are not read (the helper
// sends no deeper ones).
constexpr int kMaximumCopyDepth = 32;

// The wall-clock time the application waits for a request that may use `budget` milliseconds of
// the helper's processor: the helper stops itself at its budget, this is for what it cannot stop
// (one long builtin call) and for a helper that stops answering.
int allowanceFor(int budgetMilliseconds) { return 2 * budgetMilliseconds + 2000; }

// One running helper, spoken to in lines of JSON over the socket that is its standard input and
// output.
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
    const auto ready = helper->readLine(allowance);
    if (!ready || *ready != "ready") {
      NSLog(QStringLiteral("Store page: the page script helper %@ did not start"), program);
      return nullptr;
    }
    return helper;
  }

  bool send(const QJsonObject &message) {
    return m_process->sendAll(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
  }

  // The next message, waiting at most `allowance` milliseconds (less what the wait took); nothing
  // when the helper ended, said something out of protocol or ran out of time (it is killed then).
  std::optional<QJsonObject> receive(qint64 &allowance) {
    const auto line = readLine(allowance);
    if (!line) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
      m_ending = QStringLiteral("the helper said something out of protocol");
      kill();
      return std::nullopt;
    }
    return document.object();
  }

  void kill() { m_process->kill(); }

  // Why it ended, for the log.
  const QString &ending() const { return m_ending; }

private:
  explicit ScriptHelper(std::unique_ptr<platform::HelperProcess> process) : m_process(std::move(process)) {}

  std::optional<QByteArray> readLine(qint64 &allowance) {
    char chunk[65536];
    for (;;) {
      const qsizetype newline = m_buffer.indexOf('\n');
      if (newline >= 0) {
        QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        return line;
      }
      if (m_buffer.size() > kMaximumMessageBytes) {
        m_ending = QStringLiteral("the helper said too much");
        kill();
        return std::nullopt;
      }
      if (m_process->reaped()) return std::nullopt;
      QElapsedTimer waited;
      waited.start();
      pollfd fd{m_process->socket(), POLLIN, 0};
      const int ready = ::poll(&fd, 1, int(std::clamp<qint64>(allowance, 0, INT_MAX)));
      allowance -= waited.elapsed();
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0 || allowance <= 0) {
        m_ending = QStringLiteral("they ran past their time");
        kill();
        return std::nullopt;
      }
      const ssize_t n = ::recv(m_process->socket(), chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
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

  std::unique_ptr<platform::HelperProcess> m_process;
  QByteArray m_buffer;
  QString m_ending;
};

// A value of the application for the page: plain values, maps, lists; null is undefined.
QJsonValue plainMessage(const QVariant &value, int depth = 0) {
  if (!value.isValid() || value.isNull() || depth > 16) return QJsonValue::Null;
  switch (value.metaType().id()) {
  case QMetaType::Bool: return value.toBool();
  case QMetaType::QString: return value.toString();
  case QMetaType::QVariantMap: {
    QJsonObject members;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
      members.insert(it.key(), plainMessage(it.value(), depth + 1));
    return QJsonObject{{QStringLiteral("map"), members}};
  }
  case QMetaType::QVariantList: {
    QJsonArray array;
    for (const QVariant &item : value.toList())
      array.append(plainMessage(item, depth + 1));
    return array;
  }
  default: break;
  }
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok) return value.toString();
  if (std::isfinite(number)) return number;
  return QJsonObject{{QStringLiteral("number"), std::isnan(number) ? QStringLiteral("NaN")
                                                : number > 0       ? QStringLiteral("Infinity")
                                                                   : QStringLiteral("-Infinity")}};
}

QJsonObject mapMembers(const QJsonValue &map) { return map.toObject().value(QLatin1String("map")).toObject(); }

QJsonValue answerMessage(const KUScriptValue &value) {
  if (const auto *plain = std::get_if<QVariant>(&value)) return plainMessage(*plain);
  if (const auto *dictionary = std::get_if<KUScriptDictionary>(&value))
    return QJsonObject{{QStringLiteral("dictionary"), mapMembers(plainMessage(QVariant(dictionary->values)))}};
  if (const auto *object = std::get_if<KUScriptObjectPtr>(&value)) {
    if (!*object) return QJsonValue::Null;
    QJsonObject values;
    for (const QString &key : (*object)->scriptKeys()) {
      const QString name = (*object)->webScriptNameForKey(key);
      if (!name.isEmpty()) values.insert(name, plainMessage((*object)->valueForKey(key)));
    }
    return QJsonObject{{QStringLiteral("scriptObject"), (*object)->className()}, {QStringLiteral("values"), values}};
  }
  return QJsonValue::Null;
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

  // A page value as the interface sees it.
  QVariant fromMessage(const QJsonValue &value, int depth = 0) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble();
    if (value.isString()) return value.toString();
    const QJsonObject object = value.toObject();
    if (object.contains(QLatin1String("number"))) return numberOf(value);
    const bool array = object.contains(QLatin1String("array"));
    if ((array || object.contains(QLatin1String("object"))) && copies && depth < kMaximumCopyDepth) {
      KUPageScriptEngine_Copies::Copy copy;
      copy.array = array;
      if (array) {
        for (const QJsonValue &item : object.value(QLatin1String("array")).toArray())
          copy.items.append(fromMessage(item, depth + 1));
      } else {
        const QJsonObject members = object.value(QLatin1String("object")).toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
          copy.members.insert(it.key(), fromMessage(it.value(), depth + 1));
      }
      return QVariant::fromValue(std::make_shared<KUWebScriptObject>(copies, copies->add(std::move(copy))));
    }
    if (object.contains(QLatin1String("element"))) {
      const qint64 index = object.value(QLatin1String("element")).toInteger(-1);
      return index >= 0 && index < qint64(elements.size()) ? QVariant::fromValue(elements[std::size_t(index)])
                                                           : QVariant();
    }
    if (object.contains(QLatin1String("handle")) && objects) {
      const qint64 handle = object.value(QLatin1String("handle")).toInteger(-1);
      if (handle >= 0) return QVariant::fromValue(std::make_shared<KUWebScriptObject>(objects, std::size_t(handle)));
    }
    return {};
  }

  // Handles what the helper says until a message of the kind `until`; nothing when the page failed.
  std::optional<QJsonObject> await(const QString &until) {
    while (!failed && helper) {
      const auto message = helper->receive(allowance);
      if (!message) {
        fail(helper->ending());
        return std::nullopt;
      }
      const QString op = message->value(QLatin1String("op")).toString();
      if (op == until) return message;
      if (op == QLatin1String("call")) {
        answerCall(*message);
      } else if (op == QLatin1String("exception")) {
        NSLog(QStringLiteral("Store page: script exception: %@"),
              message->value(QLatin1String("text")).toString().left(500));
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

  void answerCall(const QJsonObject &message) {
    const qint64 method = message.value(QLatin1String("method")).toInteger(-1);
    QJsonObject answer{{QStringLiteral("op"), QStringLiteral("return")}, {QStringLiteral("value"), QJsonValue::Null}};
    if (nesting >= kMaximumNesting) {
      answer = {{QStringLiteral("op"), QStringLiteral("throw")},
                {QStringLiteral("message"), QStringLiteral("calls nested too deeply")}};
    } else if (method >= 0 && method < qint64(methods.size()) && engine->m_interface) {
      // This call's copies go with it; a call nested in its reads has its own.
      const auto outer = std::exchange(copies, std::make_shared<KUPageScriptEngine_Copies>());
      KUScriptArguments values;
      const QJsonArray arguments = message.value(QLatin1String("arguments")).toArray();
      for (qsizetype i = 0; i < std::min<qsizetype>(arguments.size(), 64); ++i)
        values.push_back(fromMessage(arguments.at(i)));
      // The interface's own time is not the page's.
      QElapsedTimer took;
      took.start();
      ++nesting;
      try {
        answer.insert(QStringLiteral("value"),
                      answerMessage(engine->m_interface->invokeSelector(methods[std::size_t(method)], values)));
      } catch (const KUScriptException &exception) {
        answer = {{QStringLiteral("op"), QStringLiteral("throw")}, {QStringLiteral("message"), exception.message()}};
      }
      --nesting;
      allowance += took.elapsed();
      copies = outer;
    }
    if (!failed && helper && !helper->send(answer)) fail(QStringLiteral("the helper stopped listening"));
  }

  // Sends a request and handles what comes until it is done; nothing when the page failed. A
  // budget of 0: the request is one run, bounded by the run limit.
  std::optional<QJsonObject> request(QJsonObject message, int budget) {
    if (failed || !helper) return std::nullopt;
    message.insert(QStringLiteral("limit"), runLimitMilliseconds());
    message.insert(QStringLiteral("budget"), budget);
    allowance = allowanceFor(budget > 0 ? budget : runLimitMilliseconds());
    objects = std::make_shared<KUPageScriptEngine_Objects>(this);
    std::optional<QJsonObject> done;
    if (helper->send(message))
      done = await(QStringLiteral("done"));
    else
      fail(QStringLiteral("the helper stopped listening"));
    objects.reset();
    if (done && done->value(QLatin1String("spent")).toBool())
      fail(QStringLiteral("they used up their %1 ms").arg(budget));
    return done;
  }

  QVariant read(std::size_t handle, const QJsonObject &what) {
    if (failed || !helper || !objects) return {};
    QJsonObject message = what;
    message.insert(QStringLiteral("op"), QStringLiteral("read"));
    message.insert(QStringLiteral("handle"), qint64(handle));
    if (!helper->send(message)) {
      fail(QStringLiteral("the helper stopped listening"));
      return {};
    }
    const auto value = await(QStringLiteral("value"));
    return value ? fromMessage(value->value(QLatin1String("value"))) : QVariant();
  }
};

QVariant KUPageScriptEngine_Objects::valueForKey(std::size_t handle, const QString &key) {
  return m_state->read(handle, {{QStringLiteral("key"), key}});
}

QVariant KUPageScriptEngine_Objects::valueAtIndex(std::size_t handle, quint32 index) {
  return m_state->read(handle, {{QStringLiteral("index"), qint64(index)}});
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

  QJsonArray methods;
  QJsonObject keys;
  if (m_interface) {
    for (const QString &selector : m_interface->scriptSelectors()) {
      const QString name = m_interface->webScriptNameForSelector(selector);
      if (name.isEmpty()) continue;
      methods.append(name);
      state.methods.push_back(selector);
    }
    for (const QString &key : m_interface->scriptKeys()) {
      const QString name = m_interface->webScriptNameForKey(key);
      if (!name.isEmpty()) keys.insert(name, plainMessage(m_interface->valueForKey(key)));
    }
  }
  QJsonArray elements;
  for (std::size_t i = 0; i < state.elements.size(); ++i) {
    QJsonArray attributes;
    const auto &map = state.elements[i]->attributes();
    for (auto it = map.begin(); it != map.end(); ++it)
      attributes.append(QJsonArray{it.key(), it.value()});
    elements.append(
        QJsonObject{{QStringLiteral("id"),
                     state.elements[i]->idName().isNull() ? QString(QLatin1String("")) : state.elements[i]->idName()},
                    {QStringLiteral("attributes"), attributes}});
    if (!state.elements[i]->idName().isEmpty()) state.byId.emplace(state.elements[i]->idName(), i);
  }
  QJsonArray scripts;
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
  (void)state.request({{QStringLiteral("op"), QStringLiteral("load")},
                       {QStringLiteral("methods"), methods},
                       {QStringLiteral("keys"), keys},
                       {QStringLiteral("elements"), elements},
                       {QStringLiteral("title"), state.title},
                       {QStringLiteral("scripts"), scripts}},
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
  if (value.isObject() && value.toObject().contains(QLatin1String("plain")))
    return value.toObject().value(QLatin1String("plain")).toVariant();
  return state.fromMessage(value);
}
