// lumora-pagescript: runs one store page's scripts on behalf of the application, which starts it
// under address-space and processor limits and kills it past its time, so that a page's script can
// take neither the application's memory nor its main thread. It holds the page's script engine and
// nothing else: no file, network or timer; what the page may do goes to the application as
// messages, which checks and answers them.
//
//   lumora-pagescript serve
//
// says "ready" once it has started and then speaks in the frames of platform/StoreUI/KUPageScriptWire.h
// over standard input and output. Requests: a load (binary: the interface's names and keys, the
// page's elements, title and inline scripts), "click" (an element's handler), "evaluate" (one
// script). Each carries "limit", the milliseconds of processor time one run may take, and
// "budget", the milliseconds the whole request may take, the promise reactions it queues included
// (0: only the run limit). While a request runs, the helper makes calls (binary: a `store` method,
// its arrays and plain objects carried with it by value within bounds), answered by a return or
// "throw", and answers reads (binary: a key or index of a page object the application was given by
// handle); it tells "exception" and "stopped" as they happen, "reactions" once a handler has
// returned, and ends the request with "done" ("spent" when its budget ran out: the application
// ends the page). Exit status 0 at the end of the input, 2 for a wrong command line or message.

#include "StoreUI/KUPageScriptWire.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

namespace Wire = KUPageScriptWire;

// A message longer than this ends the helper: no page sends one.
constexpr size_t kMaximumMessage = 8 * 1024 * 1024;
// Calls from the page nested in reads of the application nested in calls, at most.
constexpr int kMaximumNesting = 16;
// What of one call's arguments goes with it by value: arrays and plain objects down to this
// depth, holding this many values and characters in all. An object past these goes by handle and
// the application reads it on demand, as it reads any other object.
constexpr int kCarriedDepth = 8;
constexpr int kCarriedValues = 4096;
constexpr qsizetype kCarriedCharacters = qsizetype(1) << 20;

// Built once per page before any page script runs, so the page cannot replace what it uses.
const char *const kSetupScript = R"JS((function (bridge, methods, keys, elementData, title) {
  'use strict';
  var apply = Reflect.apply, defineProperty = Object.defineProperty, freeze = Object.freeze;
  var hasOwn = Object.prototype.hasOwnProperty, toLower = String.prototype.toLowerCase;
  var getPrototypeOf = Object.getPrototypeOf, objectKeys = Object.keys, objectPrototype = Object.prototype;
  var weakGet = WeakMap.prototype.get, weakSet = WeakMap.prototype.set;
  var tags = new WeakMap(), elements = [], byId = Object.create(null);
  // Looked up once: each lookup on the native object makes a new method object.
  var bridgeCall = bridge.call;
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
    // The function's own arguments object goes as it is (a strict function's holds only the
    // values): the page cannot reach it, and no copy is made a call.
    defineProperty(store, name, {enumerable: true, value: function () {
      return bridgeCall(index, arguments);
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
    plainKeys: function (value) {
      var prototype = getPrototypeOf(value);
      return prototype === objectPrototype || prototype === null ? objectKeys(value) : null;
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

[[noreturn]] void protocolError() {
  std::fputs("lumora-pagescript: a message out of protocol\n", stderr);
  std::_Exit(2);
}

void sendBytes(const QByteArray &bytes) {
  for (qsizetype sent = 0; sent < bytes.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + sent, size_t(bytes.size() - sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(0); // the application has gone
    sent += n;
  }
}

void send(const QJsonObject &message) {
  sendBytes(Wire::jsonFrame(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}
void send(Wire::Writer &message) { sendBytes(message.frame()); }

// A frame of the application: a JSON object, or a binary frame of the kind its first byte names.
struct Message {
  QByteArray frame;
  QJsonObject object;
  bool json() const { return Wire::isJson(frame); }
  char kind() const { return json() ? 0 : frame.front(); }
  QString op() const { return object.value(QLatin1String("op")).toString(); }
  Wire::Reader reader() const { return Wire::Reader(QByteArrayView(frame).sliced(1)); }
};

// The next message; the end of the input ends the helper. Read in blocks: a call's answer is one
// of thousands a page may wait for.
Message receive() {
  static QByteArray buffer;
  char chunk[65536];
  for (;;) {
    bool tooLong = false;
    if (auto frame = Wire::takeFrame(buffer, qsizetype(kMaximumMessage), &tooLong)) {
      Message message{std::move(*frame), {}};
      if (message.frame.isEmpty()) protocolError();
      if (message.json()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(message.frame, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) protocolError();
        message.object = document.object();
      }
      return message;
    }
    if (tooLong) protocolError();
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(0);
    buffer.append(chunk, n);
  }
}

std::chrono::nanoseconds threadTime(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Stops a run past its processor time: the engine is told from this thread, which it allows. A
// run ends at its own limit or at the end of its request's budget, whichever comes first.
class Watchdog {
public:
  explicit Watchdog(QJSEngine *engine) : m_engine(engine) {
    pthread_getcpuclockid(pthread_self(), &m_clock);
    m_thread = std::thread([this] { loop(); });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  // The main thread's processor time.
  std::chrono::nanoseconds now() const { return threadTime(m_clock); }
  // Arms until the main thread's processor time reaches `end`.
  void arm(std::chrono::nanoseconds end) {
    {
      std::lock_guard lock(m_mutex);
      m_armed = true;
      m_fired = false;
      m_end = end;
      m_deadline = std::chrono::steady_clock::now() + std::max(end - now(), std::chrono::nanoseconds(0));
    }
    m_wake.notify_all();
  }
  // Whether the run was stopped.
  bool disarm() {
    std::lock_guard lock(m_mutex);
    m_armed = false;
    return std::exchange(m_fired, false);
  }

private:
  void loop() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
      if (!m_armed) {
        m_wake.wait(lock);
      } else if (std::chrono::steady_clock::now() >= m_deadline) {
        // The limit counts the time the script ran, not the time a busy machine kept it waiting.
        const auto left = m_end - now();
        if (left > std::chrono::nanoseconds(0)) {
          m_deadline = std::chrono::steady_clock::now() + left;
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
  QJSEngine *m_engine;
  clockid_t m_clock{};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false, m_armed = false, m_fired = false;
  std::chrono::nanoseconds m_end{};
  std::chrono::steady_clock::time_point m_deadline;
  std::thread m_thread;
};

// Counts the events the helper delivers: the engine's promise reactions come as posted events, one
// round each, so a drain goes on while rounds deliver something.
class DeliveryCounter : public QObject {
public:
  bool eventFilter(QObject *, QEvent *) override {
    ++delivered;
    return false;
  }
  quint64 delivered = 0;
};

class Page;

// The one native object the page's engine holds: the `store` functions call through it. It is
// reachable only from inside the closures that the setup builds, never as a global.
class Bridge : public QObject {
  Q_OBJECT
public:
  explicit Bridge(Page *page) : m_page(page) {}
  Q_INVOKABLE QJSValue call(int method, const QJSValue &arguments);

private:
  Page *m_page;
};

class Page {
public:
  Page() : m_bridge(this), m_watchdog(&m_engine) {
    QJSValue global = m_engine.globalObject();
    for (const char *name : kNonStandardGlobals)
      global.deleteProperty(QString::fromLatin1(name));
    QJSEngine::setObjectOwnership(&m_bridge, QJSEngine::CppOwnership);
    QCoreApplication::instance()->installEventFilter(&m_counter);
  }

  // The request's run limit and budget in milliseconds.
  static std::pair<int, int> limits(const Message &request) {
    if (request.json())
      return {request.object.value(QLatin1String("limit")).toInt(250),
              request.object.value(QLatin1String("budget")).toInt()};
    Wire::Reader in = request.reader();
    const int limit = int(std::min<quint32>(in.count(), INT_MAX)), budget = int(std::min<quint32>(in.count(), INT_MAX));
    if (!in.ok()) protocolError();
    return {limit, budget};
  }

  void serve(const Message &message) {
    const auto [limit, budget] = limits(message);
    startRequest(limit, budget);
    if (!message.json()) {
      if (message.kind() != Wire::kLoad) protocolError();
      Wire::Reader in = message.reader();
      (void)in.count();
      (void)in.count();
      load(in);
      finish({});
      return;
    }
    const QJsonObject &request = message.object;
    const QString op = message.op();
    if (op == QLatin1String("click")) {
      click(request);
      finish({});
    } else if (op == QLatin1String("evaluate")) {
      evaluate(request);
    } else {
      protocolError();
    }
  }

  // A `store` method called by the page: asked of the application, which answers with a value
  // or an exception; meanwhile it may read the objects it was given.
  QJSValue call(int method, const QJSValue &arguments) {
    if (m_engine.isInterrupted()) return QJSValue(QJSValue::UndefinedValue);
    if (m_nesting >= kMaximumNesting) {
      m_engine.throwError(QJSValue::RangeError, QStringLiteral("calls nested too deeply"));
      return QJSValue(QJSValue::UndefinedValue);
    }
    // Counted from here: a getter met while the arguments are copied may call again.
    ++m_nesting;
    Wire::Writer message(Wire::kCall);
    message.count(quint32(std::max(method, 0)));
    Carried carried;
    const int count = std::clamp(arguments.property(QStringLiteral("length")).toInt(), 0, 64);
    message.count(quint32(count));
    for (int i = 0; i < count; ++i)
      toMessage(message, arguments.property(quint32(i)), &carried);
    if (m_engine.isInterrupted()) {
      --m_nesting;
      return QJSValue(QJSValue::UndefinedValue);
    }
    send(message);
    const Message answer = awaitAnswer();
    --m_nesting;
    if (answer.json()) {
      m_engine.throwError(QJSValue::GenericError, answer.object.value(QLatin1String("message")).toString());
      return QJSValue(QJSValue::UndefinedValue);
    }
    Wire::Reader in = answer.reader();
    QJSValue value = fromMessage(in);
    if (!in.ok() || !in.atEnd()) protocolError();
    return value;
  }

private:
  void startRequest(int limit, int budget) {
    m_runLimit = std::chrono::milliseconds(std::max(1, limit));
    budget = std::max(0, budget);
    m_requestEnd = budget > 0 ? std::optional(m_watchdog.now() + std::chrono::milliseconds(budget)) : std::nullopt;
    m_spent = false;
  }

  void finish(QJsonObject done) {
    done.insert(QStringLiteral("op"), QStringLiteral("done"));
    if (m_spent) done.insert(QStringLiteral("spent"), true);
    send(done);
  }

  void drainReactions(bool evenInterrupted = false) {
    for (;;) {
      if (m_engine.isInterrupted() && !evenInterrupted) return;
      const quint64 before = m_counter.delivered;
      QCoreApplication::sendPostedEvents(nullptr, 0);
      if (m_counter.delivered == before) return;
    }
  }

  bool budgetLeft() const { return !m_requestEnd || m_watchdog.now() < *m_requestEnd; }

  // One run as the page's own, then the promise reactions it queued, under one watchdog; the
  // application's reads of page objects inside its calls share the run's time. Nothing when it
  // threw (told to the application) or was stopped.
  std::optional<QJSValue> run(const std::function<QJSValue(QString *thrown)> &body, bool announceReactions = false) {
    if (m_spent || !budgetLeft()) {
      m_spent = true;
      m_lastError = QStringLiteral("stopped");
      return std::nullopt;
    }
    auto end = m_watchdog.now() + m_runLimit;
    if (m_requestEnd) end = std::min(end, *m_requestEnd);
    m_watchdog.arm(end);
    QString thrown;
    QJSValue result = body(&thrown);
    // Reactions run now, inside the request that queued them and under its time.
    if (announceReactions && !m_engine.isInterrupted()) send({{QStringLiteral("op"), QStringLiteral("reactions")}});
    drainReactions();
    const bool stopped = m_watchdog.disarm() || m_engine.isInterrupted();
    m_objects.clear();
    if (stopped) {
      // What the stop left queued is dropped with it.
      drainReactions(true);
      m_engine.setInterrupted(false);
      if (!budgetLeft()) m_spent = true;
      m_lastError = QStringLiteral("stopped");
      send({{QStringLiteral("op"), QStringLiteral("stopped")},
            {QStringLiteral("milliseconds"),
             int(std::chrono::duration_cast<std::chrono::milliseconds>(m_runLimit).count())},
            {QStringLiteral("spent"), m_spent}});
      return std::nullopt;
    }
    if (!thrown.isNull()) {
      m_lastError = thrown;
      send({{QStringLiteral("op"), QStringLiteral("exception")}, {QStringLiteral("text"), thrown.left(500)}});
      return std::nullopt;
    }
    return result;
  }

  // Methods (names), keys (name, value), elements (id, attribute pairs), title, scripts.
  void load(Wire::Reader &in) {
    QJSValue methods = m_engine.newArray();
    const quint32 methodCount = in.countOf(4);
    for (quint32 i = 0; i < methodCount; ++i)
      methods.setProperty(i, in.text());
    QJSValue keys = m_engine.newObject();
    const quint32 keyCount = in.countOf(5);
    for (quint32 i = 0; i < keyCount && in.ok(); ++i) {
      const QString name = in.text();
      keys.setProperty(name, fromMessage(in));
    }
    const quint32 elementCount = in.countOf(8);
    QJSValue elementData = m_engine.newArray(elementCount);
    for (quint32 i = 0; i < elementCount && in.ok(); ++i) {
      QJSValue data = m_engine.newObject();
      data.setProperty(QStringLiteral("id"), in.text());
      const quint32 pairs = in.countOf(8);
      QJSValue attributes = m_engine.newArray(pairs);
      for (quint32 n = 0; n < pairs; ++n) {
        QJSValue pair = m_engine.newArray(2);
        pair.setProperty(0, in.text());
        pair.setProperty(1, in.text());
        attributes.setProperty(n, pair);
      }
      data.setProperty(QStringLiteral("attributes"), attributes);
      elementData.setProperty(i, data);
    }
    const QString title = in.text();
    QStringList scripts;
    const quint32 scriptCount = in.countOf(4);
    for (quint32 i = 0; i < scriptCount; ++i)
      scripts.append(in.text());
    if (!in.ok() || !in.atEnd()) protocolError();
    const QJSValue setup = m_engine.evaluate(QString::fromUtf8(kSetupScript));
    m_helpers = setup.call({m_engine.newQObject(&m_bridge), methods, keys, elementData, QJSValue(title)});
    if (m_helpers.isError() || !m_helpers.isObject()) {
      send({{QStringLiteral("op"), QStringLiteral("exception")},
            {QStringLiteral("text"), QStringLiteral("the script engine did not start: ") + m_helpers.toString()}});
      return;
    }
    m_tagOf = m_helpers.property(QStringLiteral("tagOf"));
    m_plainKeys = m_helpers.property(QStringLiteral("plainKeys"));
    m_invoke = m_helpers.property(QStringLiteral("invoke"));
    m_readOnly = m_helpers.property(QStringLiteral("readOnly"));
    m_scriptObject = m_helpers.property(QStringLiteral("scriptObject"));
    const QJSValue values = m_helpers.property(QStringLiteral("elements"));
    for (quint32 i = 0; i < elementCount; ++i)
      m_elements.push_back(values.property(i));
    QJSValue global = m_engine.globalObject();
    global.setProperty(QStringLiteral("store"), m_helpers.property(QStringLiteral("store")));
    global.setProperty(QStringLiteral("document"), m_helpers.property(QStringLiteral("document")));
    for (const QString &script : scripts) {
      (void)run([&](QString *thrown) {
        QStringList trace;
        const QJSValue outcome = m_engine.evaluate(script, QStringLiteral("page"), 1, &trace);
        if (!trace.isEmpty()) *thrown = outcome.toString();
        return outcome;
      });
      if (m_spent) return;
    }
  }

  void click(const QJsonObject &request) {
    const qsizetype index = request.value(QLatin1String("element")).toInteger(-1);
    if (index < 0 || index >= qsizetype(m_elements.size()) || !m_invoke.isCallable()) return;
    const QString handler = request.value(QLatin1String("handler")).toString();
    const QJSValue self = m_elements[std::size_t(index)];
    (void)run(
        [&](QString *thrown) {
          QStringList trace;
          const QJSValue function = m_engine.evaluate(QStringLiteral("(function () {\n%1\n})").arg(handler),
                                                      QStringLiteral("onclick"), 0, &trace);
          if (!trace.isEmpty() || !function.isCallable()) {
            *thrown = function.toString();
            return QJSValue();
          }
          const QJSValue outcome = m_invoke.call({function, self});
          if (outcome.isObject()) *thrown = outcome.property(QStringLiteral("message")).toString();
          return QJSValue();
        },
        true);
  }

  void evaluate(const QJsonObject &request) {
    if (!m_helpers.isObject()) {
      finish({{QStringLiteral("error"), QStringLiteral("no page")}});
      return;
    }
    QJsonValue value;
    const auto result = run([&](QString *thrown) {
      QStringList trace;
      QJSValue outcome =
          m_engine.evaluate(request.value(QLatin1String("script")).toString(), QStringLiteral("page"), 1, &trace);
      if (!trace.isEmpty())
        *thrown = outcome.toString();
      else
        value = plainMessage(outcome);
      return outcome;
    });
    if (!result) {
      finish({{QStringLiteral("error"), m_lastError}});
      return;
    }
    finish({{QStringLiteral("value"), value}});
  }

  // Waits for the call's answer (a return, or "throw"), serving the application's reads meanwhile.
  Message awaitAnswer() {
    for (;;) {
      const Message message = receive();
      if (message.json() ? message.op() == QLatin1String("throw") : message.kind() == Wire::kReturn) return message;
      if (message.kind() != Wire::kReadKey && message.kind() != Wire::kReadIndex) protocolError();
      Wire::Reader in = message.reader();
      const std::size_t handle = in.count();
      const QString key = message.kind() == Wire::kReadKey ? in.text() : QString();
      const quint32 index = message.kind() == Wire::kReadIndex ? in.count() : 0;
      if (!in.ok() || !in.atEnd()) protocolError();
      QJSValue value;
      if (handle < m_objects.size() && !m_engine.isInterrupted()) {
        ++m_nesting;
        value = message.kind() == Wire::kReadKey ? m_objects[handle].property(key) : m_objects[handle].property(index);
        --m_nesting;
        if (m_engine.hasError()) {
          (void)m_engine.catchError();
          value = QJSValue();
        }
      }
      Wire::Writer answer(Wire::kValue);
      toMessage(answer, value);
      send(answer);
    }
  }

  static QJsonValue number(double value) {
    if (std::isfinite(value)) return value;
    return QJsonObject{{QStringLiteral("number"), std::isnan(value) ? QStringLiteral("NaN")
                                                  : value > 0       ? QStringLiteral("Infinity")
                                                                    : QStringLiteral("-Infinity")}};
  }

  // What a call may still carry by value.
  struct Carried {
    int values = kCarriedValues;
    qsizetype characters = kCarriedCharacters;
    int depth = 0;
  };

  // A page value as the application sees it: plain values, its elements by index, and, given
  // `carried`, arrays and plain objects as copies while it lasts; any other object by a handle it
  // may read while the call runs.
  void toMessage(Wire::Writer &out, const QJSValue &value, Carried *carried = nullptr) {
    if (value.isBool()) return out.boolean(value.toBool());
    if (value.isNumber()) return out.number(value.toNumber());
    if (value.isString()) {
      const QString text = value.toString();
      if (carried) carried->characters -= text.size();
      return out.string(text);
    }
    if (value.isObject() && !m_engine.isInterrupted()) {
      // The page's elements are plain objects: an array, the common argument, is none of them.
      const QJSValue tagged = value.isArray() ? QJSValue(-1) : m_tagOf.call({value});
      const int tag = tagged.isNumber() ? tagged.toInt() : -1;
      if (tag >= 0 && std::size_t(tag) < m_elements.size()) {
        out.tag(Wire::kElement);
        return out.count(quint32(tag));
      }
      if (carried && !value.isCallable() && copyOf(out, value, *carried)) return;
      m_objects.push_back(value);
      out.tag(Wire::kHandle);
      return out.count(quint32(m_objects.size() - 1));
    }
    out.tag(Wire::kUndefined);
  }

  // A property as a read of the application gets it: what a getter throws reads as undefined.
  QJSValue readProperty(const QJSValue &object, const QJSValue &key) {
    QJSValue value = key.isNumber() ? object.property(quint32(key.toUInt())) : object.property(key.toString());
    if (m_engine.hasError()) {
      (void)m_engine.catchError();
      value = QJSValue();
    }
    return value;
  }

  // The array or plain object copied; false, with nothing written, when it is neither or does not
  // fit what is left.
  bool copyOf(Wire::Writer &out, const QJSValue &object, Carried &carried) {
    if (carried.depth >= kCarriedDepth) return false;
    const bool array = object.isArray();
    QJSValue keys;
    quint32 count = 0;
    if (array) {
      count = object.property(QStringLiteral("length")).toUInt();
    } else {
      keys = m_plainKeys.call({object});
      if (m_engine.hasError()) (void)m_engine.catchError();
      if (!keys.isArray()) return false;
      count = keys.property(QStringLiteral("length")).toUInt();
    }
    if (count > quint32(std::max(carried.values, 0))) return false;
    carried.values -= int(count);
    ++carried.depth;
    const qsizetype start = out.mark();
    out.tag(array ? Wire::kArray : Wire::kObject);
    const qsizetype counted = out.placeCount();
    quint32 written = 0;
    for (quint32 i = 0; i < count && !m_engine.isInterrupted() && carried.characters >= 0; ++i, ++written) {
      if (array) {
        toMessage(out, readProperty(object, QJSValue(i)), &carried);
        continue;
      }
      const QString key = keys.property(i).toString();
      carried.characters -= key.size();
      out.text(key);
      toMessage(out, readProperty(object, QJSValue(key)), &carried);
    }
    --carried.depth;
    if (m_engine.isInterrupted() || carried.characters < 0) {
      out.rewind(start);
      return false;
    }
    out.patchCount(counted, written);
    return true;
  }

  // The result of an evaluation: objects and arrays as maps and lists.
  QJsonValue plainMessage(const QJSValue &value) {
    if (value.isObject() && value.isCallable()) return QJsonValue::Null;
    if (value.isObject()) return QJsonObject{{QStringLiteral("plain"), QJsonValue::fromVariant(value.toVariant())}};
    if (value.isBool()) return value.toBool();
    if (value.isNumber()) return number(value.toNumber());
    if (value.isString()) return value.toString();
    return QJsonValue::Null;
  }

  // The key (its UTF-16 bytes in the frame) as an array index: digits without a leading zero,
  // below 2^32 - 1. Read from the bytes: a map of identifiers needs no string per key.
  static std::optional<quint32> arrayIndex(QByteArrayView key) {
    const qsizetype length = key.size() / qsizetype(sizeof(char16_t));
    if (length == 0 || length > 10) return std::nullopt;
    quint64 index = 0;
    for (qsizetype i = 0; i < length; ++i) {
      char16_t c;
      std::memcpy(&c, key.data() + i * qsizetype(sizeof c), sizeof c);
      if (c < u'0' || c > u'9' || (i == 0 && c == u'0' && length > 1)) return std::nullopt;
      index = index * 10 + quint64(c - u'0');
    }
    if (index >= 0xFFFFFFFFULL) return std::nullopt;
    return quint32(index);
  }

  // The application's answer: plain values, maps and lists, a read-only dictionary, a script
  // object of a class with its named values; nested deeper than the application sends, the frame
  // is out of protocol.
  QJSValue fromMessage(Wire::Reader &in, int depth = 0) {
    if (depth > 32) protocolError();
    const auto members = [&] {
      QJSValue result = m_engine.newObject();
      const quint32 count = in.countOf(5);
      for (quint32 i = 0; i < count && in.ok(); ++i) {
        const QByteArrayView key = in.textBytes();
        const QJSValue value = fromMessage(in, depth + 1);
        // An index, as the application's maps of identifiers have, is set without naming it.
        if (const auto index = arrayIndex(key))
          result.setProperty(*index, value);
        else
          result.setProperty(Wire::Reader::textOf(key), value);
      }
      return result;
    };
    switch (in.tag()) {
    case Wire::kUndefined: return QJSValue(QJSValue::UndefinedValue);
    case Wire::kFalse: return QJSValue(false);
    case Wire::kTrue: return QJSValue(true);
    case Wire::kNumber: return QJSValue(in.number());
    case Wire::kString: return QJSValue(in.text());
    case Wire::kList: {
      const quint32 count = in.countOf(1);
      QJSValue array = m_engine.newArray(count);
      for (quint32 i = 0; i < count && in.ok(); ++i)
        array.setProperty(i, fromMessage(in, depth + 1));
      return array;
    }
    case Wire::kMap: return members();
    case Wire::kDictionary: return m_readOnly.call({members()});
    case Wire::kScriptObject: {
      const QString className = in.text();
      if (in.tag() != Wire::kMap) protocolError();
      return m_scriptObject.call({QJSValue(className), members()});
    }
    default: protocolError();
    }
  }

  DeliveryCounter m_counter;
  QJSEngine m_engine;
  Bridge m_bridge;
  Watchdog m_watchdog;
  QJSValue m_helpers, m_tagOf, m_plainKeys, m_invoke, m_readOnly, m_scriptObject;
  std::vector<QJSValue> m_elements;
  // The page's objects handed to the application during one outermost run.
  std::vector<QJSValue> m_objects;
  std::chrono::nanoseconds m_runLimit{};
  std::optional<std::chrono::nanoseconds> m_requestEnd;
  QString m_lastError;
  int m_nesting = 0;
  bool m_spent = false;
};

QJSValue Bridge::call(int method, const QJSValue &arguments) { return m_page->call(method, arguments); }

// Each request may use the processor for its budget again, whatever the ones before it used.
void renewProcessorLimit(std::pair<int, int> limits) {
  const int milliseconds = std::max(limits.first, limits.second);
  rusage usage{};
  rlimit limit{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0 || ::getrlimit(RLIMIT_CPU, &limit) != 0) return;
  const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  const rlim_t wanted = used + rlim_t(2 * milliseconds / 1000 + 2);
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
  ::setrlimit(RLIMIT_CPU, &limit);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2 || std::string(argv[1]) != "serve") {
    std::fputs("Usage: lumora-pagescript serve\n", stderr);
    return 2;
  }
  Page page;
  send(QJsonObject{{QStringLiteral("op"), QStringLiteral("ready")}});
  for (;;) {
    const Message request = receive();
    if (!request.json() && request.kind() != Wire::kLoad) protocolError();
    renewProcessorLimit(Page::limits(request));
    page.serve(request);
  }
}

#include "main.moc"
