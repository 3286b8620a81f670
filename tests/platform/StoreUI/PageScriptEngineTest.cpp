#include "StoreUI/KUPageScriptEngine.h"

#include "LumoraTest.h"
#include "TestWatchdog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using lumora::test::LumoraTest;
using lumora::test::TestWatchdog;

namespace {

class RecordingObject : public KUScriptObject {
public:
  QString className() const override { return QStringLiteral("Recorded"); }
  QStringList scriptKeys() const override { return {QStringLiteral("_shown"), QStringLiteral("_secret")}; }
  QString webScriptNameForKey(const QString &key) const override {
    return key == QLatin1String("_shown") ? QStringLiteral("shown") : QString();
  }
  QVariant valueForKey(const QString &key) const override {
    return key == QLatin1String("_shown") ? QVariant(QStringLiteral("yes")) : QVariant(QStringLiteral("no"));
  }
};

// Names three methods and hides one; records what each call received.
class RecordingInterface : public KUScriptInterface {
public:
  QStringList scriptSelectors() const override {
    return KUScriptInterface::scriptSelectors() + QStringList{QStringLiteral("take:"), QStringLiteral("answer:"),
                                                              QStringLiteral("fail"), QStringLiteral("secret")};
  }
  QStringList scriptKeys() const override { return {QStringLiteral("_version")}; }
  QString webScriptNameForKey(const QString &key) const override {
    return key == QLatin1String("_version") ? QStringLiteral("version") : QString();
  }
  QVariant valueForKey(const QString &) const override { return QStringLiteral("1.0"); }
  QString webScriptNameForSelector(const QString &selector) const override {
    if (selector == QLatin1String("take:")) return QStringLiteral("take");
    if (selector == QLatin1String("answer:")) return QStringLiteral("answer");
    if (selector == QLatin1String("fail")) return QStringLiteral("fail");
    return KUScriptInterface::webScriptNameForSelector(selector);
  }
  KUScriptValue invokeSelector(const QString &selector, const KUScriptArguments &arguments) override {
    if (selector == QLatin1String("take:")) {
      taken = arguments;
      if (onTake) onTake(arguments);
      return {};
    }
    if (selector == QLatin1String("answer:")) {
      const QString kind = arguments.empty() ? QString() : arguments[0].toString();
      if (kind == QLatin1String("dictionary")) return KUScriptDictionary{{{QStringLiteral("5"), true}}};
      if (kind == QLatin1String("object")) return KUScriptObjectPtr(std::make_shared<RecordingObject>());
      if (kind == QLatin1String("text")) return QVariant(QStringLiteral("text"));
      if (kind == QLatin1String("keys")) {
        QVariantMap keys;
        // The last two hold characters whose low byte is a digit's.
        for (const char16_t *key : {u"7", u"07", u"0", u"-1", u"1e3", u"4294967294", u"4294967295", u"99999999999",
                                    u"\u0131", u"1\u0130"})
          keys.insert(QString::fromUtf16(key), QString::fromUtf16(key));
        return KUScriptDictionary{keys};
      }
      if (kind == QLatin1String("nested"))
        return KUScriptDictionary{{{QStringLiteral("list"),
                                    QVariantList{1.5, QStringLiteral("two"), QVariantMap{{QStringLiteral("three"), 3}}}},
                                   {QStringLiteral("nan"), std::nan("")},
                                   {QStringLiteral("far"), -HUGE_VAL},
                                   {QStringLiteral("text"), QString::fromUtf16(u"a\0b\U0001F600", 5)}}};
      return {};
    }
    if (selector == QLatin1String("fail")) throw KUScriptException(QStringLiteral("Could not get it"));
    return KUScriptInterface::invokeSelector(selector, arguments);
  }
  KUScriptArguments taken;
  std::function<void(const KUScriptArguments &)> onTake;
};

class PageScriptEngineTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    interface = std::make_shared<RecordingInterface>();
    page = std::make_unique<KUPageScriptEngine>(interface);
  }
  QVariant run(const QString &script) {
    QString error;
    const auto value = page->evaluate(script, &error);
    EXPECT_TRUE(value.has_value()) << qPrintable(script) << ": " << qPrintable(error);
    return value.value_or(QVariant());
  }
  std::shared_ptr<RecordingInterface> interface;
  std::unique_ptr<KUPageScriptEngine> page;
};

const QByteArray kPage = R"html(<html><head><title>  Featured
 Courses </title></head><body>
<div id="courseUrl" courseurl=" https://directory.lumora.test/course/1 " enrollState="PendingApproval"
     onclick="store.take(this, this.getAttribute('ENROLLSTATE'))">Enroll</div>
<a id="courseUrl">second of the same id</a>
<script>var order = ['first'];</script>
<script src="https://elsewhere.test/x.js">order.push('fetched');</script>
<script type="text/plain">order.push('not script');</script>
<script>order.push('second');</script>
</body></html>)html";

TEST_F(PageScriptEngineTest, OnlyTheBridgeAndTheDocumentAreAddedToTheLanguagesGlobals) {
  page->loadPage(kPage);
  const QStringList builtIns =
      QStringLiteral(
          "Object,String,Symbol,Number,Boolean,Array,Function,Date,RegExp,Error,EvalError,RangeError,ReferenceError,"
          "SyntaxError,TypeError,URIError,Promise,SharedArrayBuffer,ArrayBuffer,DataView,WeakSet,Set,WeakMap,Map,"
          "Int8Array,"
          "Uint8Array,Int16Array,Uint16Array,Int32Array,Uint32Array,Uint8ClampedArray,Float32Array,Float64Array,"
          "Atomics,"
          "Math,JSON,Reflect,Proxy,undefined,NaN,Infinity,eval,parseInt,parseFloat,isNaN,isFinite,decodeURI,"
          "decodeURIComponent,encodeURI,encodeURIComponent,escape,unescape,globalThis,order")
          .split(QLatin1Char(','));
  QStringList added;
  for (const QVariant &name : run(QStringLiteral("Object.getOwnPropertyNames(this)")).toList())
    if (!builtIns.contains(name.toString())) added << name.toString();
  added.sort();
  EXPECT_EQ(added, (QStringList{QStringLiteral("document"), QStringLiteral("store")}));
  EXPECT_EQ(run(QStringLiteral("[typeof XMLHttpRequest, typeof setTimeout, typeof print, typeof console, typeof Qt,"
                               " typeof URL, typeof require].join()"))
                .toString(),
            QStringLiteral("undefined,undefined,undefined,undefined,undefined,undefined,undefined"));
  // Exactly the names the interface gives: hidden selectors and keys are absent.
  EXPECT_EQ(run(QStringLiteral("Object.keys(store).sort().join()")).toString(),
            QStringLiteral("answer,fail,openURL,performPurchaseAnimation,performPurchaseAnimationWithStyle,"
                           "showMediaPlayer,take,version"));
  EXPECT_EQ(run(QStringLiteral("typeof store.secret + ' ' + store.version")).toString(),
            QStringLiteral("undefined 1.0"));
}

TEST_F(PageScriptEngineTest, TheDocumentIsThePageAsParsedAndItsInlineScriptsRunInOrder) {
  page->loadPage(kPage);
  EXPECT_EQ(page->title(), QStringLiteral("Featured Courses"));
  EXPECT_EQ(run(QStringLiteral("document.title")).toString(), QStringLiteral("Featured Courses"));
  EXPECT_EQ(run(QStringLiteral("order.join()")).toString(), QStringLiteral("first,second"));
  const QVariantList found =
      run(QStringLiteral(
              "var e = document.getElementById('courseUrl');"
              "[e.idName, e.getAttribute('courseurl'), e.getAttribute('enrollstate'), e.getAttribute('missing'),"
              " document.getElementById('nothing'), e.getAttribute('onclick') !== null]"))
          .toList();
  ASSERT_EQ(found.size(), 6);
  EXPECT_EQ(found[0].toString(), QStringLiteral("courseUrl"));
  EXPECT_EQ(found[1].toString(), QStringLiteral(" https://directory.lumora.test/course/1 "));
  EXPECT_EQ(found[2].toString(), QStringLiteral("PendingApproval"));
  EXPECT_FALSE(found[3].isValid() && !found[3].isNull());
  EXPECT_FALSE(found[4].isValid() && !found[4].isNull());
  EXPECT_TRUE(found[5].toBool());
  // Elements cannot be changed by the page.
  EXPECT_EQ(
      run(QStringLiteral("var e = document.getElementById('courseUrl'); e.idName = 'feedUrl'; e.idName")).toString(),
      QStringLiteral("courseUrl"));
}

TEST_F(PageScriptEngineTest, AHandlerRunsWithItsElementAndElementsReachTheApplicationAsElements) {
  page->loadPage(kPage);
  const auto clickable = page->clickableElements();
  ASSERT_EQ(clickable.size(), 1u);
  EXPECT_TRUE(page->click(clickable[0]));
  ASSERT_EQ(interface->taken.size(), 2u);
  const auto element = interface->taken[0].value<KUDOMElementPtr>();
  ASSERT_TRUE(element);
  EXPECT_EQ(element, page->elementWithId(QStringLiteral("courseUrl")));
  EXPECT_EQ(element->getAttribute(QStringLiteral("enrollState")), QStringLiteral("PendingApproval"));
  EXPECT_EQ(interface->taken[1].toString(), QStringLiteral("PendingApproval"));
  // Another page's element is not this page's.
  KUPageScriptEngine other(interface);
  other.loadPage(kPage);
  EXPECT_FALSE(page->click(other.clickableElements()[0]));
  // A copy that merely looks like an element is a plain object.
  run(QStringLiteral("store.take({idName: 'courseUrl', getAttribute: function () { return 'x'; }})"));
  ASSERT_EQ(interface->taken.size(), 1u);
  EXPECT_FALSE(interface->taken[0].value<KUDOMElementPtr>());
  EXPECT_TRUE(interface->taken[0].value<KUWebScriptObjectPtr>());
}

TEST_F(PageScriptEngineTest, ArraysAreReadDuringTheCallOnly) {
  page->loadPage("<html></html>");
  QVariant length, first, third, nested;
  interface->onTake = [&](const KUScriptArguments &arguments) {
    const auto array = arguments[0].value<KUWebScriptObjectPtr>();
    ASSERT_TRUE(array);
    length = array->valueForKey(QStringLiteral("length"));
    first = array->webScriptValueAtIndex(0);
    third = array->webScriptValueAtIndex(2);
    const auto inner = array->webScriptValueAtIndex(1).value<KUWebScriptObjectPtr>();
    ASSERT_TRUE(inner);
    nested = inner->valueForKey(QStringLiteral("itemId"));
  };
  run(QStringLiteral("store.take([5, {itemId: 'a7'}])"));
  EXPECT_EQ(length.toInt(), 2);
  EXPECT_EQ(first.toInt(), 5);
  EXPECT_FALSE(third.isValid());
  EXPECT_EQ(nested.toString(), QStringLiteral("a7"));
  // Kept past its call, the array answers nothing.
  const auto kept = interface->taken[0].value<KUWebScriptObjectPtr>();
  EXPECT_FALSE(kept->valueForKey(QStringLiteral("length")).isValid());
  page.reset();
  EXPECT_FALSE(kept->webScriptValueAtIndex(0).isValid());
}

// Arrays and plain objects come copied with their call: what the interface reads of them (again
// and again) runs no page script, a getter runs once, as the call is made, and a throwing one
// reads as undefined. One too big to copy is read from the page as before; a getter that calls
// back while its array is copied meets the nesting bound, and the page goes on.
TEST_F(PageScriptEngineTest, ArraysAndPlainObjectsComeWithTheirCall) {
  page->loadPage(R"html(<p id="tap" onclick="1"></p>
<script>var reads = 0;
var shaped = [7, 'seven', {itemId: 'a7', tags: ['x'], nothing: null}, document.getElementById('tap'),
              function () {}];
Object.defineProperty(shaped, 5, {enumerable: true, get: function () { ++reads; return 'got'; }});
Object.defineProperty(shaped, 6, {enumerable: true, get: function () { throw new Error('no'); }});
var endless = [1];
Object.defineProperty(endless, 1, {get: function () { store.take(endless); return 2; }});</script>)html");
  struct Read {
    QVariant length, number, text, itemId, tag, missing, got, thrown, beyond, last;
    KUDOMElementPtr element;
    bool function = false;
  } read;
  interface->onTake = [&](const KUScriptArguments &arguments) {
    const auto array = arguments[0].value<KUWebScriptObjectPtr>();
    ASSERT_TRUE(array);
    read.length = array->valueForKey(QStringLiteral("length"));
    read.number = array->webScriptValueAtIndex(0);
    read.text = array->valueForKey(QStringLiteral("1"));
    const auto item = array->webScriptValueAtIndex(2).value<KUWebScriptObjectPtr>();
    ASSERT_TRUE(item);
    read.itemId = item->valueForKey(QStringLiteral("itemId"));
    const auto tags = item->valueForKey(QStringLiteral("tags")).value<KUWebScriptObjectPtr>();
    ASSERT_TRUE(tags);
    read.tag = tags->webScriptValueAtIndex(0);
    read.missing = item->valueForKey(QStringLiteral("toString"));
    read.element = array->webScriptValueAtIndex(3).value<KUDOMElementPtr>();
    read.function = bool(array->webScriptValueAtIndex(4).value<KUWebScriptObjectPtr>());
    for (int i = 0; i < 3; ++i)
      read.got = array->webScriptValueAtIndex(5);
    read.thrown = array->webScriptValueAtIndex(6);
    read.beyond = array->webScriptValueAtIndex(7);
  };
  EXPECT_EQ(run(QStringLiteral("store.take(shaped); reads")).toInt(), 1);
  EXPECT_EQ(read.length.toInt(), 7);
  EXPECT_EQ(read.number.toInt(), 7);
  EXPECT_EQ(read.text.toString(), QStringLiteral("seven"));
  EXPECT_EQ(read.itemId.toString(), QStringLiteral("a7"));
  EXPECT_EQ(read.tag.toString(), QStringLiteral("x"));
  EXPECT_FALSE(read.missing.isValid());
  EXPECT_EQ(read.element, page->elementWithId(QStringLiteral("tap")));
  EXPECT_TRUE(read.function);
  EXPECT_EQ(read.got.toString(), QStringLiteral("got"));
  EXPECT_FALSE(read.thrown.isValid());
  EXPECT_FALSE(read.beyond.isValid());

  interface->onTake = [&](const KUScriptArguments &arguments) {
    const auto array = arguments[0].value<KUWebScriptObjectPtr>();
    ASSERT_TRUE(array);
    read.length = array->valueForKey(QStringLiteral("length"));
    read.last = array->webScriptValueAtIndex(99999);
  };
  run(QStringLiteral("var big = []; for (var i = 0; i < 100000; ++i) big.push(i); store.take(big)"));
  EXPECT_EQ(read.length.toInt(), 100000);
  EXPECT_EQ(read.last.toInt(), 99999);

  // A copy lives as long as its call: the application holds none of a run's earlier calls.
  KUWebScriptObjectPtr kept;
  interface->onTake = [&](const KUScriptArguments &arguments) {
    if (!kept) {
      kept = arguments[0].value<KUWebScriptObjectPtr>();
      read.length = kept ? kept->valueForKey(QStringLiteral("length")) : QVariant();
    } else {
      read.last = kept->valueForKey(QStringLiteral("length"));
    }
  };
  run(QStringLiteral("store.take([1, 2]); store.take(3)"));
  EXPECT_EQ(read.length.toInt(), 2);
  EXPECT_FALSE(read.last.isValid());

  interface->onTake = nullptr;
  QString error;
  (void)page->evaluate(QStringLiteral("store.take(endless)"), &error);
  EXPECT_FALSE(page->failed());
  EXPECT_EQ(run(QStringLiteral("6 * 7")).toInt(), 42);
}

TEST_F(PageScriptEngineTest, AnswersComeBackAsTheirKinds) {
  page->loadPage("<html></html>");
  EXPECT_EQ(run(QStringLiteral("var d = store.answer('dictionary'); var r = d['5'];"
                               "try { d['5'] = false; r += ' written'; } catch (e) { r += ' ' + e.message; }"
                               "r + ' ' + d['5'] + ' ' + Object.keys(d).join()"))
                .toString(),
            QStringLiteral("true 5 is readonly true 5"));
  EXPECT_EQ(run(QStringLiteral("var o = store.answer('object');"
                               "[o.shown, typeof o.secret, typeof o._shown, Object.prototype.toString.call(o)].join()"))
                .toString(),
            QStringLiteral("yes,undefined,undefined,[object Recorded]"));
  EXPECT_EQ(run(QStringLiteral("store.answer('text') + ' ' + typeof store.answer('nothing')")).toString(),
            QStringLiteral("text undefined"));
  EXPECT_EQ(run(QStringLiteral("try { store.fail(); 'no error' } catch (e) { e instanceof Error ? e.message : 'odd' }"))
                .toString(),
            QStringLiteral("Could not get it"));
}

// Numbers that are no JSON numbers, strings with a nul and a surrogate pair, empty ones, nested
// lists and maps cross both ways as what they were; a map's keys are its keys, whether or not
// they read as array indices.
TEST_F(PageScriptEngineTest, ValuesCrossTheBridgeAsTheyWere) {
  page->loadPage("<html></html>");
  QVariant length, emptyLength, last;
  bool nestedObject = false;
  interface->onTake = [&](const KUScriptArguments &arguments) {
    const auto array = arguments.at(6).value<KUWebScriptObjectPtr>();
    ASSERT_TRUE(array);
    length = array->valueForKey(QStringLiteral("length"));
    const auto empty = array->webScriptValueAtIndex(0).value<KUWebScriptObjectPtr>();
    emptyLength = empty ? empty->valueForKey(QStringLiteral("length")) : QVariant();
    nestedObject = bool(array->webScriptValueAtIndex(1).value<KUWebScriptObjectPtr>());
    last = array->webScriptValueAtIndex(2);
  };
  run(QStringLiteral("store.take(NaN, Infinity, -Infinity, -0, '', 'a\\u0000b\\ud83d\\ude00', [[], {}, null])"));
  ASSERT_EQ(interface->taken.size(), 7u);
  EXPECT_TRUE(std::isnan(interface->taken[0].toDouble()));
  EXPECT_EQ(interface->taken[1].toDouble(), HUGE_VAL);
  EXPECT_EQ(interface->taken[2].toDouble(), -HUGE_VAL);
  EXPECT_TRUE(std::signbit(interface->taken[3].toDouble()));
  EXPECT_EQ(interface->taken[4].typeId(), QMetaType::QString);
  EXPECT_TRUE(interface->taken[4].toString().isEmpty());
  EXPECT_EQ(interface->taken[5].toString(), QString::fromUtf16(u"a\0b\U0001F600", 5));
  EXPECT_EQ(length.toInt(), 3);
  EXPECT_EQ(emptyLength.toInt(), 0);
  EXPECT_TRUE(nestedObject);
  EXPECT_FALSE(last.isValid());
  EXPECT_EQ(run(QStringLiteral("var d = store.answer('nested');"
                               "[d.list.length, d.list[0], d.list[1], d.list[2].three, isNaN(d.nan), d.far,"
                               " d.text.length, d.text.charCodeAt(1), d.text.codePointAt(3)].join()"))
                .toString(),
            QStringLiteral("3,1.5,two,3,true,-Infinity,5,0,128512"));
  EXPECT_EQ(run(QStringLiteral("var k = store.answer('keys');"
                               "Object.keys(k).map(function (key) { return key + '=' + k[key]; }).join()"))
                .toString(),
            QString::fromUtf16(u"0=0,7=7,4294967294=4294967294,-1=-1,07=07,1e3=1e3,1\u0130=1\u0130,"
                               u"4294967295=4294967295,99999999999=99999999999,\u0131=\u0131"));
}

TEST_F(PageScriptEngineTest, HostileScriptsAreStoppedOrRefusedAndThePageGoesOn) {
  struct Case {
    const char *name;
    QString script;
  };
  const Case cases[] = {
      {"endless loop", QStringLiteral("for (;;) {}")},
      {"loop that catches", QStringLiteral("for (;;) { try { for (;;) {} } catch (e) {} }")},
      {"endless getter read by the application",
       QStringLiteral("store.take([{ get itemId() { for (;;) {} } }].concat([1]))")},
      {"throw", QStringLiteral("throw new Error('boom')")},
      {"throw of a string", QStringLiteral("throw 'boom'")},
      {"syntax error", QStringLiteral("var = ;")},
      {"over 256 KiB", QStringLiteral("var big = '%1';").arg(QString(KUPageScriptEngine::kScriptByteLimit, u'x'))},
  };
  page->loadPage("<html></html>");
  interface->onTake = [](const KUScriptArguments &arguments) {
    const auto array = arguments[0].value<KUWebScriptObjectPtr>();
    const auto first = array->webScriptValueAtIndex(0).value<KUWebScriptObjectPtr>();
    (void)first->valueForKey(QStringLiteral("itemId"));
    (void)array->webScriptValueAtIndex(1);
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    EXPECT_FALSE(page->evaluate(c.script, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(run(QStringLiteral("1 + 1")).toInt(), 2);
  }
  // A handler that throws or loops leaves the page too.
  page->loadPage(
      R"html(<p id="a" onclick="for (;;) {}"></p><p id="b" onclick="throw 1"></p><script>var kept = 1;</script>)html");
  EXPECT_TRUE(page->click(page->elementWithId(QStringLiteral("a"))));
  EXPECT_TRUE(page->click(page->elementWithId(QStringLiteral("b"))));
  EXPECT_EQ(run(QStringLiteral("kept")).toInt(), 1);
}

// The application's resident memory.
qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The page script helpers this process runs.
std::vector<pid_t> pageScriptHelpers() {
  std::vector<pid_t> found;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!number || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (line.mid(open + 1, close - open - 1).startsWith("lumora-pagescr") && fields.value(1).toInt() == ::getpid())
      found.push_back(pid);
  }
  return found;
}

QByteArray scripts(const char *script, int count) {
  QByteArray html;
  for (int i = 0; i < count; ++i)
    html += QByteArray("<script>") + script + "</script>";
  return html;
}

// Pages whose scripts would take the application's memory or hold its load: each stops within its
// one budget in its helper, the application's memory stays where it was, and the next page's
// scripts run (in a fresh helper).
TEST_F(PageScriptEngineTest, HostilePagesStopWithinTheirBudgetAndTheNextPageRuns) {
  struct Case {
    const char *name;
    QByteArray html;
    bool ended;
  };
  const Case cases[] = {
      {"one builtin call allocating without bound", "<script>new Array(1e9).fill(0)</script>", true},
      {"24 scripts keeping 64 MiB each",
       scripts("var kept = kept || []; kept.push(new Array(8 * 1024 * 1024).fill(0.5));", 24), true},
      {"40 looping scripts", scripts("for (;;) {}", 40), true},
      {"40 scripts whose reactions loop", scripts("(function f() { Promise.resolve().then(f); })()", 40), true},
      {"one script whose reactions loop, then the page goes on",
       "<script>(function f() { Promise.resolve().then(f); })()</script><script>var after = 1;</script>", false},
  };
  // The load's budget is the helper's processor time; the wait for it is bounded by twice that
  // and ten seconds (a machine running the whole suite side by side, one builtin call the helper
  // cannot stop), well short of a page that is never stopped.
  const qint64 bound = 2 * KUPageScriptEngine::kLoadBudgetMilliseconds + 10000;
  const qint64 before = residentBytes();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TestWatchdog watchdog(std::chrono::seconds(30), QString::fromLatin1(c.name));
    QElapsedTimer took;
    took.start();
    page->loadPage("<title>Hostile</title>" + c.html);
    EXPECT_LT(took.elapsed(), bound);
    EXPECT_EQ(page->failed(), c.ended);
    if (!c.ended) {
      EXPECT_EQ(run(QStringLiteral("after")).toInt(), 1);
    }
    const int started = KUPageScriptEngine::helperProcessesStarted();
    page->loadPage("<script>var answer = 6 * 7;</script>");
    EXPECT_EQ(KUPageScriptEngine::helperProcessesStarted(), started + 1);
    EXPECT_FALSE(page->failed());
    EXPECT_EQ(run(QStringLiteral("answer")).toInt(), 42);
  }
  EXPECT_LT(residentBytes() - before, qint64(64) << 20);
}

// A tap's handler and the reactions it queues are one run: stopped at its limit, the page goes on;
// past the helper's memory the page is ended, and clicks do nothing more.
// A helper stopped from outside in the middle of a call answers no more: the wait for it ends at
// its allowance (twice the run limit and two seconds), not before and not much after, the page is
// ended, and the next page runs in a fresh helper.
TEST_F(PageScriptEngineTest, AHelperThatStopsAnsweringEndsItsPageAtItsAllowance) {
  page->loadPage("<html></html>");
  int stopped = 0;
  interface->onTake = [&](const KUScriptArguments &) {
    for (const pid_t helper : pageScriptHelpers())
      stopped += ::kill(helper, SIGSTOP) == 0;
  };
  const TestWatchdog watchdog(std::chrono::seconds(30), QStringLiteral("a stopped helper"));
  QElapsedTimer took;
  took.start();
  QString error;
  EXPECT_FALSE(page->evaluate(QStringLiteral("store.take(1); 'answered'"), &error));
  const qint64 waited = took.elapsed(), allowance = 2 * KUPageScriptEngine::runLimitMilliseconds() + 2000;
  EXPECT_EQ(stopped, 1);
  EXPECT_TRUE(page->failed());
  EXPECT_GE(waited, allowance - 10);
  EXPECT_LT(waited, allowance + allowance / 10 + 3000);

  interface->onTake = nullptr;
  page->loadPage("<script>var answer = 6 * 7;</script>");
  EXPECT_FALSE(page->failed());
  EXPECT_EQ(run(QStringLiteral("answer")).toInt(), 42);
}

// A helper killed between requests has gone when the next one is sent: the send fails (the
// application is not ended by the broken pipe), the page is ended, and the next page runs.
TEST_F(PageScriptEngineTest, AHelperKilledBetweenRequestsEndsItsPageAndTheApplicationGoesOn) {
  const TestWatchdog watchdog(std::chrono::seconds(30), QStringLiteral("a killed helper"));
  page->loadPage("<p id=\"tap\" onclick=\"store.take(1)\"></p><script>var answer = 6 * 7;</script>");
  ASSERT_FALSE(page->failed());
  const std::vector<pid_t> helpers = pageScriptHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  ASSERT_EQ(::kill(helpers[0], SIGKILL), 0);
  // Until it is gone (a zombie holds no pipe's end), so the request meets no reader.
  const QString stat = QStringLiteral("/proc/%1/stat").arg(helpers[0]);
  for (;;) {
    QFile file(stat);
    if (!file.open(QIODevice::ReadOnly)) break;
    const QByteArray line = file.readAll();
    if (line.mid(line.lastIndexOf(')') + 2, 1) == "Z") break;
  }
  EXPECT_TRUE(page->click(page->elementWithId(QStringLiteral("tap"))));
  EXPECT_TRUE(page->failed());
  EXPECT_TRUE(interface->taken.empty());

  page->loadPage("<script>var answer = 6 * 7;</script>");
  EXPECT_FALSE(page->failed());
  EXPECT_EQ(run(QStringLiteral("answer")).toInt(), 42);
}


TEST_F(PageScriptEngineTest, AHandlerAndItsReactionsHaveOneBudget) {
  const TestWatchdog watchdog(std::chrono::seconds(30), QStringLiteral("handlers"));
  page->loadPage(R"html(<p id="loop" onclick="(function f() { Promise.resolve().then(f); })()"></p>
<p id="later" onclick="Promise.resolve().then(function () { store.take('later'); })"></p>
<p id="huge" onclick="new Array(1e9).fill(0)"></p>)html");
  QElapsedTimer took;
  took.start();
  EXPECT_TRUE(page->click(page->elementWithId(QStringLiteral("loop"))));
  // Bounded for a machine running the whole suite side by side; a run never stopped would not end.
  EXPECT_LT(took.elapsed(), 2 * KUPageScriptEngine::kRunLimitMilliseconds + 10000);
  EXPECT_FALSE(page->failed());
  // A reaction runs before the tap's handling is over.
  EXPECT_TRUE(page->click(page->elementWithId(QStringLiteral("later"))));
  ASSERT_EQ(interface->taken.size(), 1u);
  EXPECT_EQ(interface->taken[0], QVariant(QStringLiteral("later")));
  EXPECT_TRUE(page->click(page->elementWithId(QStringLiteral("huge"))));
  EXPECT_TRUE(page->failed());
  QString error;
  EXPECT_FALSE(page->evaluate(QStringLiteral("1"), &error));
  EXPECT_FALSE(error.isEmpty());
}

} // namespace
