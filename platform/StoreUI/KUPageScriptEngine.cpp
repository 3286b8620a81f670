#include "StoreUI/KUPageScriptEngine.h"
#include "StoreUI/KUPageScriptBridge.h"

#include "Foundation/NSLog.h"

#include <QJSEngine>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <time.h>

namespace {

std::atomic<int> KUPageScriptEngine_testRunLimit = 0;

// Built once per engine before any page script runs, so the page cannot replace what it uses.
const char *const kSetupScript = R"JS((function (bridge, methods, keys, elementData, title) {
  'use strict';
  var apply = Reflect.apply, defineProperty = Object.defineProperty, freeze = Object.freeze;
  var hasOwn = Object.prototype.hasOwnProperty, toLower = String.prototype.toLowerCase;
  var weakGet = WeakMap.prototype.get, weakSet = WeakMap.prototype.set;
  var tags = new WeakMap(), elements = [], byId = Object.create(null);
  elementData.forEach(function (data, index) {
    var attributes = Object.create(null), element = {};
    data.attributes.forEach(function (pair) { attributes[pair[0]] = pair[1]; });
    defineProperty(element, 'idName', {value: data.id, enumerable: true});
    defineProperty(element, 'getAttribute', {value: function (name) {
      name = apply(toLower, String(name), []);
      return apply(hasOwn, attributes, [name]) ? attributes[name] : null;
    }});
    freeze(element);
    apply(weakSet, tags, [element, index]);
    elements[index] = element;
    if (data.id !== '' && !(data.id in byId)) byId[data.id] = element;
  });
  var store = {};
  methods.forEach(function (name, index) {
    defineProperty(store, name, {enumerable: true, value: function () {
      var args = [];
      for (var i = 0; i < arguments.length; ++i) args[i] = arguments[i];
      return bridge.call(index, args);
    }});
  });
  Object.keys(keys).forEach(function (name) {
    defineProperty(store, name, {enumerable: true, value: keys[name]});
  });
  var document = {};
  defineProperty(document, 'title', {value: title, enumerable: true});
  defineProperty(document, 'getElementById', {value: function (id) {
    var found = byId[String(id)];
    return found === undefined ? null : found;
  }});
  function readOnly(target) {
    function refuse(t, key) { throw new Error(String(key) + ' is readonly'); }
    return new Proxy(freeze(target), {set: refuse, defineProperty: refuse, deleteProperty: refuse});
  }
  return {
    store: freeze(store),
    document: freeze(document),
    elements: elements,
    tagOf: function (value) {
      var tag = (value !== null && typeof value === 'object') ? apply(weakGet, tags, [value]) : undefined;
      return tag === undefined ? -1 : tag;
    },
    invoke: function (f, self) {
      try { apply(f, self, []); return null; }
      catch (e) { var text; try { text = String(e); } catch (f) { text = 'an exception'; } return {message: text}; }
    },
    readOnly: readOnly,
    scriptObject: function (className, values) {
      defineProperty(values, Symbol.toStringTag, {value: className});
      return freeze(values);
    }
  };
}))JS";

// Globals of the engine that the language does not define.
const char *const kNonStandardGlobals[] = {"URL", "URLSearchParams"};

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

} // namespace

// Stops a run that outlives its time: the engine is told from this thread, which the engine allows.
struct KUPageScriptEngine::Watchdog {
  explicit Watchdog(QJSEngine *engine) : m_engine(engine), m_thread([this] { loop(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  // Arms for a run on the calling thread.
  void arm() {
    clockid_t clock{};
    const bool ownClock = pthread_getcpuclockid(pthread_self(), &clock) == 0;
    {
      std::lock_guard lock(m_mutex);
      m_armed = true;
      m_fired = false;
      m_hasClock = ownClock;
      m_clock = clock;
      m_limit = std::chrono::milliseconds(runLimitMilliseconds());
      m_started = cpuTime();
      m_deadline = std::chrono::steady_clock::now() + m_limit;
    }
    m_wake.notify_all();
  }
  // Whether the run was stopped.
  bool disarm() {
    std::lock_guard lock(m_mutex);
    m_armed = false;
    const bool fired = m_fired;
    m_fired = false;
    return fired;
  }

private:
  void loop() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
      if (!m_armed) {
        m_wake.wait(lock);
      } else if (std::chrono::steady_clock::now() >= m_deadline) {
        // The limit counts the time the script ran, not the time a busy machine kept it waiting.
        const auto ran = cpuTime() - m_started;
        if (ran < m_limit) {
          m_deadline = std::chrono::steady_clock::now() + (m_limit - ran);
          continue;
        }
        m_engine->setInterrupted(true);
        m_fired = true;
        m_armed = false;
      } else {
        m_wake.wait_until(lock, m_deadline);
      }
    }
  }
  // The running thread's processor time; wall time where the system gives no thread clock.
  std::chrono::nanoseconds cpuTime() const {
    timespec t{};
    if (!m_hasClock || clock_gettime(m_clock, &t) != 0) return std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
  QJSEngine *m_engine;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false, m_armed = false, m_fired = false, m_hasClock = false;
  clockid_t m_clock{};
  std::chrono::nanoseconds m_limit{}, m_started{};
  std::chrono::steady_clock::time_point m_deadline;
  std::thread m_thread;
};

// The page's objects handed to the application during one outermost run; dropped when it ends.
class KUPageScriptEngine::Objects : public KUWebScriptObject::Source {
public:
  explicit Objects(State *state) : m_state(state) {}
  QVariant valueForKey(std::size_t handle, const QString &key) override;
  QVariant valueAtIndex(std::size_t handle, quint32 index) override;
  std::size_t keep(const QJSValue &value) {
    m_values.push_back(value);
    return m_values.size() - 1;
  }
  void clear() { m_values.clear(); }

private:
  QVariant read(std::size_t handle, const std::function<QJSValue(const QJSValue &)> &get);
  State *m_state;
  std::vector<QJSValue> m_values;
};

struct KUPageScriptEngine::State {
  std::unique_ptr<KUPageScriptBridge> bridge;
  std::unique_ptr<QJSEngine> engine;
  std::unique_ptr<Watchdog> watchdog;
  std::shared_ptr<Objects> objects;
  QJSValue helpers;
  QJSValue tagOf, invoke, readOnly, scriptObject;
  std::vector<QString> methods; // selector per `store` method index
  QString title;
  std::vector<KUDOMElementPtr> elements;
  QStringList pictures;
  std::vector<QJSValue> elementValues;
  std::map<QString, std::size_t> byId;
  int depth = 0;
  bool stopped = false;
  bool plain = false;

  ~State() {
    watchdog.reset();
    if (objects) objects->clear();
    elementValues.clear();
    helpers = tagOf = invoke = readOnly = scriptObject = QJSValue();
    engine.reset();
  }

  QVariant fromScript(const QJSValue &value) {
    if (value.isUndefined() || value.isNull()) return {};
    if (value.isBool()) return value.toBool();
    if (value.isNumber()) return value.toNumber();
    if (value.isString()) return value.toString();
    if (value.isObject()) {
      if (engine->isInterrupted()) return {};
      const QJSValue tagged = tagOf.call({value});
      const int tag = tagged.isNumber() ? tagged.toInt() : -1;
      if (tag >= 0 && std::size_t(tag) < elements.size()) return QVariant::fromValue(elements[std::size_t(tag)]);
      return QVariant::fromValue(std::make_shared<KUWebScriptObject>(objects, objects->keep(value)));
    }
    return {};
  }

  // A value for the caller of evaluate: objects and arrays as maps and lists.
  QVariant fromScriptPlain(const QJSValue &value) {
    if (value.isObject() && !value.isCallable()) return value.toVariant();
    if (value.isObject()) return {};
    return fromScript(value);
  }

  QJSValue toScript(const QVariant &value, int depth = 0) {
    if (!value.isValid() || value.isNull() || depth > 16) return QJSValue(QJSValue::UndefinedValue);
    switch (value.metaType().id()) {
    case QMetaType::Bool: return QJSValue(value.toBool());
    case QMetaType::QString: return QJSValue(value.toString());
    case QMetaType::QVariantMap: {
      QJSValue object = engine->newObject();
      const QVariantMap map = value.toMap();
      for (auto it = map.begin(); it != map.end(); ++it)
        object.setProperty(it.key(), toScript(it.value(), depth + 1));
      return object;
    }
    case QMetaType::QVariantList: {
      const QVariantList list = value.toList();
      QJSValue array = engine->newArray(uint(list.size()));
      for (qsizetype i = 0; i < list.size(); ++i)
        array.setProperty(quint32(i), toScript(list[i], depth + 1));
      return array;
    }
    default: break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok) return QJSValue(number);
    return QJSValue(value.toString());
  }

  QJSValue toScript(const KUScriptValue &value) {
    if (const auto *plain = std::get_if<QVariant>(&value)) return toScript(*plain);
    if (const auto *dictionary = std::get_if<KUScriptDictionary>(&value))
      return readOnly.call({toScript(QVariant(dictionary->values))});
    if (const auto *object = std::get_if<KUScriptObjectPtr>(&value)) {
      if (!*object) return QJSValue(QJSValue::UndefinedValue);
      QJSValue values = engine->newObject();
      for (const QString &key : (*object)->scriptKeys()) {
        const QString name = (*object)->webScriptNameForKey(key);
        if (!name.isEmpty()) values.setProperty(name, toScript((*object)->valueForKey(key)));
      }
      return scriptObject.call({QJSValue((*object)->className()), values});
    }
    return QJSValue(QJSValue::UndefinedValue);
  }

  // One run as the page's own; nested runs (a handler's call reading a page object) share the
  // outermost run's time.
  std::optional<QJSValue> run(const std::function<QJSValue(QString *thrown)> &body, QString *error) {
    if (depth == 0) {
      stopped = false;
      watchdog->arm();
    }
    ++depth;
    QString thrown;
    QJSValue result = body(&thrown);
    --depth;
    if (depth == 0) {
      stopped = watchdog->disarm() || stopped;
      if (stopped) engine->setInterrupted(false);
      objects->clear();
      if (stopped) {
        NSLog(QStringLiteral("Store page: a script ran longer than %d ms and was stopped"), runLimitMilliseconds());
        if (error) *error = QStringLiteral("stopped");
        return std::nullopt;
      }
    }
    if (!thrown.isNull()) {
      NSLog(QStringLiteral("Store page: script exception: %@"), thrown.left(500));
      if (error) *error = thrown;
      return std::nullopt;
    }
    return result;
  }
};

QVariant KUPageScriptEngine::Objects::read(std::size_t handle, const std::function<QJSValue(const QJSValue &)> &get) {
  if (handle >= m_values.size() || !m_state->engine || m_state->engine->isInterrupted()) return {};
  const QJSValue value = get(m_values[handle]);
  if (m_state->engine->hasError()) {
    (void)m_state->engine->catchError();
    return {};
  }
  return m_state->fromScript(value);
}

QVariant KUPageScriptEngine::Objects::valueForKey(std::size_t handle, const QString &key) {
  return read(handle, [&](const QJSValue &object) { return object.property(key); });
}

QVariant KUPageScriptEngine::Objects::valueAtIndex(std::size_t handle, quint32 index) {
  return read(handle, [&](const QJSValue &object) { return object.property(index); });
}

QJSValue KUPageScriptBridge::call(int method, const QJSValue &arguments) {
  auto &state = *m_page->m_state;
  if (method < 0 || std::size_t(method) >= state.methods.size()) return QJSValue(QJSValue::UndefinedValue);
  KUScriptArguments values;
  const int count = std::min(arguments.property(QStringLiteral("length")).toInt(), 64);
  for (int i = 0; i < count; ++i)
    values.push_back(state.fromScript(arguments.property(quint32(i))));
  try {
    return state.toScript(m_page->m_interface->invokeSelector(state.methods[std::size_t(method)], values));
  } catch (const KUScriptException &exception) {
    state.engine->throwError(QJSValue::GenericError, exception.message());
    return QJSValue(QJSValue::UndefinedValue);
  }
}

void KUPageScriptEngine::setRunLimitForTesting(int milliseconds) { KUPageScriptEngine_testRunLimit = milliseconds; }

int KUPageScriptEngine::runLimitMilliseconds() {
  const int test = KUPageScriptEngine_testRunLimit.load();
  return test > 0 ? test : kRunLimitMilliseconds;
}

KUPageScriptEngine::KUPageScriptEngine(std::shared_ptr<KUScriptInterface> interface)
    : m_interface(std::move(interface)) {
  startEngine();
}

KUPageScriptEngine::~KUPageScriptEngine() = default;

void KUPageScriptEngine::startEngine() {
  m_state.reset();
  m_state = std::make_unique<State>();
  auto &state = *m_state;
  state.bridge = std::make_unique<KUPageScriptBridge>(this);
  state.engine = std::make_unique<QJSEngine>();
  state.watchdog = std::make_unique<Watchdog>(state.engine.get());
  state.objects = std::make_shared<Objects>(&state);
  QJSValue global = state.engine->globalObject();
  for (const char *name : kNonStandardGlobals)
    global.deleteProperty(QString::fromLatin1(name));
}

namespace {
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
  startEngine();
  auto &state = *m_state;
  ParsedPage page = parsePage(html);
  state.title = page.title;
  state.pictures = std::move(page.pictures);
  if (!withInterface) {
    state.plain = true;
    return;
  }
  state.elements = std::move(page.elements);

  QJSEngine &engine = *state.engine;
  QJSValue methods = engine.newArray();
  if (m_interface) {
    for (const QString &selector : m_interface->scriptSelectors()) {
      const QString name = m_interface->webScriptNameForSelector(selector);
      if (name.isEmpty()) continue;
      methods.setProperty(quint32(state.methods.size()), name);
      state.methods.push_back(selector);
    }
  }
  QJSValue keys = engine.newObject();
  if (m_interface) {
    for (const QString &key : m_interface->scriptKeys()) {
      const QString name = m_interface->webScriptNameForKey(key);
      if (!name.isEmpty()) keys.setProperty(name, state.toScript(m_interface->valueForKey(key)));
    }
  }
  QJSValue elementData = engine.newArray(uint(state.elements.size()));
  for (std::size_t i = 0; i < state.elements.size(); ++i) {
    QJSValue data = engine.newObject();
    data.setProperty(QStringLiteral("id"),
                     state.elements[i]->idName().isNull() ? QString(QLatin1String("")) : state.elements[i]->idName());
    const auto &map = state.elements[i]->attributes();
    QJSValue attributes = engine.newArray(uint(map.size()));
    quint32 n = 0;
    for (auto it = map.begin(); it != map.end(); ++it) {
      QJSValue pair = engine.newArray(2);
      pair.setProperty(0, it.key());
      pair.setProperty(1, it.value());
      attributes.setProperty(n++, pair);
    }
    data.setProperty(QStringLiteral("attributes"), attributes);
    elementData.setProperty(quint32(i), data);
    if (!state.elements[i]->idName().isEmpty()) state.byId.emplace(state.elements[i]->idName(), i);
  }
  QJSValue setup = engine.evaluate(QString::fromUtf8(kSetupScript));
  QJSEngine::setObjectOwnership(state.bridge.get(), QJSEngine::CppOwnership);
  state.helpers =
      setup.call({engine.newQObject(state.bridge.get()), methods, keys, elementData, QJSValue(state.title)});
  if (state.helpers.isError() || !state.helpers.isObject()) {
    NSLog(QStringLiteral("Store page: the script engine did not start: %@"), state.helpers.toString());
    return;
  }
  state.tagOf = state.helpers.property(QStringLiteral("tagOf"));
  state.invoke = state.helpers.property(QStringLiteral("invoke"));
  state.readOnly = state.helpers.property(QStringLiteral("readOnly"));
  state.scriptObject = state.helpers.property(QStringLiteral("scriptObject"));
  const QJSValue elements = state.helpers.property(QStringLiteral("elements"));
  for (std::size_t i = 0; i < state.elements.size(); ++i)
    state.elementValues.push_back(elements.property(quint32(i)));
  QJSValue global = engine.globalObject();
  global.setProperty(QStringLiteral("store"), state.helpers.property(QStringLiteral("store")));
  global.setProperty(QStringLiteral("document"), state.helpers.property(QStringLiteral("document")));

  for (const QString &script : page.scripts)
    (void)evaluate(script);
}

QString KUPageScriptEngine::title() const { return m_state->title; }

bool KUPageScriptEngine::hasInterface() const { return !m_state->plain; }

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
  if (!element || it == state.elements.end() || !state.invoke.isCallable()) return false;
  const QString handler = element->getAttribute(QStringLiteral("onclick"));
  if (handler.isNull()) return false;
  if (refuseLongScript(handler)) return true;
  const QJSValue self = state.elementValues[std::size_t(it - state.elements.begin())];
  (void)state.run(
      [&](QString *thrown) {
        QStringList trace;
        const QJSValue function = state.engine->evaluate(QStringLiteral("(function () {\n%1\n})").arg(handler),
                                                         QStringLiteral("onclick"), 0, &trace);
        if (!trace.isEmpty() || !function.isCallable()) {
          *thrown = function.toString();
          return QJSValue();
        }
        const QJSValue outcome = state.invoke.call({function, self});
        if (outcome.isObject()) *thrown = outcome.property(QStringLiteral("message")).toString();
        return QJSValue();
      },
      nullptr);
  return true;
}

std::optional<QVariant> KUPageScriptEngine::evaluate(const QString &script, QString *error) {
  auto &state = *m_state;
  if (state.plain) {
    if (error) *error = QStringLiteral("plain page");
    return std::nullopt;
  }
  if (refuseLongScript(script)) {
    if (error) *error = QStringLiteral("refused");
    return std::nullopt;
  }
  std::optional<QVariant> value;
  const auto result = state.run(
      [&](QString *thrown) {
        QStringList trace;
        QJSValue outcome = state.engine->evaluate(script, QStringLiteral("page"), 1, &trace);
        if (!trace.isEmpty())
          *thrown = outcome.toString();
        else
          value = state.fromScriptPlain(outcome);
        return outcome;
      },
      error);
  if (!result) return std::nullopt;
  return value ? value : std::optional<QVariant>(QVariant());
}
