#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSData.h"
#include "Foundation/NSXMLParser.h"

#include <QFile>

#include <libxml/parser.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora::test;

namespace {

// Records every message as one line.
class Recorder : public NSXMLParserDelegate {
public:
  QStringList events;
  NSErrorPtr error;
  QString abortAt;

  void didStartDocument(NSXMLParser &) override { events << QStringLiteral("doc"); }
  void didEndDocument(NSXMLParser &) override { events << QStringLiteral("/doc"); }
  void didStartElement(NSXMLParser &parser, const QString &name, const QString &uri, const QString &qname,
                       const QVariantMap &attributes) override {
    QStringList attrs;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
      attrs << it.key() + u'=' + it.value().toString();
    events << QStringLiteral("<%1|%2|%3 %4")
                  .arg(name, uri.isNull() ? QStringLiteral("-") : uri, qname.isNull() ? QStringLiteral("-") : qname,
                       attrs.join(u','));
    if (name == abortAt) parser.abortParsing();
  }
  void didEndElement(NSXMLParser &, const QString &name, const QString &, const QString &) override {
    events << QStringLiteral("</") + name;
  }
  void foundCharacters(NSXMLParser &, const QString &s) override {
    if (!events.isEmpty() && events.last().startsWith(QStringLiteral("text:"))) {
      events.last() += s;
    } else {
      events << QStringLiteral("text:") + s;
    }
  }
  void foundCDATA(NSXMLParser &, const QByteArray &bytes) override { events << QStringLiteral("cdata:") + bytes; }
  void parseErrorOccurred(NSXMLParser &, const NSErrorPtr &e) override {
    error = e;
    events << QStringLiteral("error");
  }
};

// A FIFO that tells whether anything opened it for reading while `run` ran. A writer waits for
// a reader; a reader other than the one after `run` is the code under test. The writer then
// closes, so that reader sees the end at once: nothing hangs, with or without the fault.
class FifoWatch {
public:
  explicit FifoWatch(const QString &path) : m_path(path.toLocal8Bit()) {
    m_made = mkfifo(m_path.constData(), 0600) == 0;
  }
  bool made() const { return m_made; }

  bool openedDuring(const std::function<void()> &run) {
    std::atomic<bool> done{false}, openedEarly{false};
    std::thread writer([&] {
      const int fd = ::open(m_path.constData(), O_WRONLY);
      openedEarly = !done;
      if (fd >= 0) ::close(fd);
    });
    run();
    done = true;
    // Our own reader releases the writer when nobody else did.
    const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (fd >= 0) ::close(fd);
    return openedEarly;
  }

private:
  QByteArray m_path;
  bool m_made = false;
};

} // namespace

class XMLParserTest : public LumoraTest {};

TEST_F(XMLParserTest, NamespacesCDATAAndEntities) {
  const QString secret = dataDir() + QStringLiteral("/secret.txt");
  ASSERT_TRUE(NSData::writeToFile("TOPSECRET", secret, 0));
  const QByteArray xml = "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE rss [<!ENTITY who \"World\"><!ENTITY ext SYSTEM \"file://" +
                         secret.toUtf8() +
                         "\">]>\n"
                         "<rss xmlns:c=\"urn:course\" version=\"2.0\">"
                         "<c:courseid a=\"x&amp;y &who;\">42</c:courseid>"
                         "<t>Hello &who; &lt;&#65;&gt;<![CDATA[<raw>&amp;]]>&ext;</t>"
                         "</rss>";
  const QStringList withNamespaces{
      QStringLiteral("doc"),
      QStringLiteral("<rss|-|rss version=2.0"),
      QStringLiteral("<courseid|urn:course|c:courseid a=x&y World"),
      QStringLiteral("text:42"),
      QStringLiteral("</courseid"),
      QStringLiteral("<t|-|t "),
      QStringLiteral("text:Hello World <A>"),
      QStringLiteral("cdata:<raw>&amp;"),
      QStringLiteral("</t"),
      QStringLiteral("</rss"),
      QStringLiteral("/doc"),
  };
  for (const bool namespaces : {true, false}) {
    SCOPED_TRACE(namespaces);
    auto recorder = std::make_shared<Recorder>();
    NSXMLParser parser(xml);
    parser.setDelegate(recorder);
    parser.setShouldProcessNamespaces(namespaces);
    parser.setShouldResolveExternalEntities(false);
    EXPECT_TRUE(parser.parse()) << (parser.parserError() ? parser.parserError()->description().toStdString() : "");
    EXPECT_FALSE(recorder->events.join(u'\n').contains(QStringLiteral("TOPSECRET")));
    if (namespaces) {
      EXPECT_EQ(recorder->events, withNamespaces) << recorder->events.join(u'\n').toStdString();
    } else {
      EXPECT_TRUE(recorder->events.contains(QStringLiteral("<c:courseid|-|- a=x&y World")));
      EXPECT_TRUE(recorder->events.contains(QStringLiteral("<rss|-|- version=2.0,xmlns:c=urn:course")));
    }
  }
}

TEST_F(XMLParserTest, ErrorsCarryTheLineAndStopTheParse) {
  const struct {
    QByteArray xml;
    int line;
  } cases[] = {
      {"", 1},           {"<a>\n<b>\n</a>", 3},   {"<a>\n&undeclared;</a>", 2},
      {"<a><b></b>", 1}, {"<a x='1' x='2'/>", 1}, {"\xff\xfe<\x00", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xml.toStdString());
    auto recorder = std::make_shared<Recorder>();
    NSXMLParser parser(c.xml);
    parser.setDelegate(recorder);
    EXPECT_FALSE(parser.parse());
    ASSERT_TRUE(parser.parserError());
    EXPECT_EQ(parser.parserError()->domain(), NSXMLParserErrorDomain);
    EXPECT_EQ(recorder->events.count(QStringLiteral("error")), 1);
    EXPECT_EQ(recorder->error, parser.parserError());
    EXPECT_EQ(parser.parserError()->userInfo().value(NSXMLParserErrorLineNumberKey).toInt(), c.line);
  }
  // Entities that expand exponentially stop with an error instead of filling the memory.
  QByteArray laughs = "<!DOCTYPE l [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
              QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
  }
  laughs += "]><l>&l9;</l>";
  NSXMLParser bomb(laughs);
  EXPECT_FALSE(bomb.parse());
  ASSERT_TRUE(bomb.parserError());

  // An empty document is its own error.
  NSXMLParser empty{QByteArray()};
  EXPECT_FALSE(empty.parse());
  EXPECT_EQ(empty.parserError()->code(), NSXMLParserEmptyDocumentError);
}

TEST_F(XMLParserTest, AbortAndStreamedInput) {
  auto recorder = std::make_shared<Recorder>();
  recorder->abortAt = QStringLiteral("b");
  NSXMLParser aborted(QByteArray("<a><b/><c/></a>"));
  aborted.setDelegate(recorder);
  EXPECT_FALSE(aborted.parse());
  EXPECT_EQ(aborted.parserError()->code(), NSXMLParserDelegateAbortedParseError);
  EXPECT_FALSE(recorder->events.join(u' ').contains(QStringLiteral("<c")));

  // A large document fed a few bytes at a time arrives whole and in order.
  QByteArray doc = "<feed>";
  for (int i = 0; i < 3000; ++i)
    doc += "<item n=\"" + QByteArray::number(i) + "\">é" + QByteArray::number(i) + "</item>";
  doc += "</feed>";
  qint64 offset = 0;
  NSXMLParser streamed([&](char *buffer, qint64 max) -> qint64 {
    const qint64 n = std::min({max, qint64(7), qint64(doc.size()) - offset});
    memcpy(buffer, doc.constData() + offset, size_t(n));
    offset += n;
    return n;
  });
  auto all = std::make_shared<Recorder>();
  streamed.setDelegate(all);
  EXPECT_TRUE(streamed.parse());
  EXPECT_EQ(all->events.count(), 2 + 2 + 3 * 3000);
  EXPECT_EQ(all->events[2 + 3 * 2999], QStringLiteral("<item|-|- n=2999"));
  EXPECT_EQ(all->events[3 + 3 * 2999], QStringLiteral("text:é2999"));
}

TEST_F(XMLParserTest, ExternalEntitiesAndDTDsAreNeverLoaded) {
  LoopbackHTTPServer server;
  server.on("*", QStringLiteral("/leak"), HTTPScriptedResponse::text(200, "<!ENTITY leaked \"SECRET\">"));
  const QString declarations = dataDir() + QStringLiteral("/declarations.ent");
  ASSERT_TRUE(NSData::writeToFile("<!ENTITY leaked \"SECRET\">", declarations, 0));
  const QString text = dataDir() + QStringLiteral("/text.ent");
  ASSERT_TRUE(NSData::writeToFile("SECRET", text, 0));
  FifoWatch fifo(dataDir() + QStringLiteral("/fifo"));
  ASSERT_TRUE(fifo.made());
  const QByteArray fifoPath = (dataDir() + QStringLiteral("/fifo")).toUtf8();

  const QByteArray declarationSources[] = {"file://" + declarations.toUtf8(), declarations.toUtf8(),
                                           server.urlString(QStringLiteral("/leak")).toUtf8()};
  const QByteArray textSources[] = {"file://" + text.toUtf8(), text.toUtf8(),
                                    server.urlString(QStringLiteral("/leak")).toUtf8()};
  QList<QByteArray> documents;
  for (const QByteArray &source : declarationSources) {
    documents << "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + source + "\"> %p;]><a>&leaked;</a>"
              << "<!DOCTYPE a SYSTEM \"" + source + "\"><a>&leaked;</a>"
              << "<!DOCTYPE a PUBLIC \"-//X//Y//EN\" \"" + source + "\"><a>x</a>";
  }
  for (const QByteArray &source : textSources)
    documents << "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + source + "\">]><a>&e;</a>";
  const QList<QByteArray> fifoDocuments{
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + fifoPath + "\"> %p;]><a/>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + fifoPath + "\"> %p;]><a/>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + fifoPath + "\">]><a>&e;</a>",
      "<!DOCTYPE a SYSTEM \"" + fifoPath + "\"><a/>",
  };
  for (const bool namespaces : {true, false}) {
    for (const QByteArray &xml : documents + fifoDocuments) {
      SCOPED_TRACE(xml.toStdString());
      auto recorder = std::make_shared<Recorder>();
      NSXMLParser parser(xml);
      parser.setDelegate(recorder);
      parser.setShouldProcessNamespaces(namespaces);
      parser.setShouldResolveExternalEntities(true); // asked for, still refused
      bool parsed = false;
      EXPECT_FALSE(fifo.openedDuring([&] { parsed = parser.parse(); }));
      EXPECT_FALSE(recorder->events.join(u'\n').contains(QStringLiteral("SECRET")));
      EXPECT_TRUE(recorder->events.contains(QStringLiteral("doc")));
      if (fifoDocuments.contains(xml)) {
        EXPECT_TRUE(parsed);
      }
    }
  }
  EXPECT_EQ(server.requestCount(), 0);

  // The loader is the process's: a plain libxml2 read that asks for DTDs and entity substitution
  // gets nothing either.
  NSXMLRefuseExternalEntities();
  const QByteArray plain = "<!DOCTYPE a SYSTEM \"" + declarations.toUtf8() + "\"><a>&leaked;</a>";
  xmlDocPtr doc = xmlReadMemory(plain.constData(), int(plain.size()), nullptr, nullptr,
                                XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ASSERT_TRUE(doc);
  xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc));
  EXPECT_STREQ(reinterpret_cast<const char *>(content), "");
  xmlFree(content);
  xmlFreeDoc(doc);
}

TEST_F(XMLParserTest, InternalEntitiesStillExpand) {
  auto recorder = std::make_shared<Recorder>();
  NSXMLParser parser(QByteArray("<!DOCTYPE a [<!ENTITY % inner \"<!ENTITY who 'World'>\"> %inner;"
                                "<!ENTITY greeting \"Hello &who;\">]><a t=\"&greeting;\">&greeting;!</a>"));
  parser.setDelegate(recorder);
  EXPECT_TRUE(parser.parse());
  EXPECT_EQ(recorder->events,
            (QStringList{QStringLiteral("doc"), QStringLiteral("<a|-|- t=Hello World"),
                         QStringLiteral("text:Hello World!"), QStringLiteral("</a"), QStringLiteral("/doc")}));
}

TEST_F(XMLParserTest, UndeclaredPrefixesAreNotFatal) {
  const QByteArray xml = "<rss xmlns:c=\"urn:c\"><x:item y:k=\"v\"><c:t>1</c:t>tail</x:item><after/></rss>";
  auto recorder = std::make_shared<Recorder>();
  NSXMLParser parser(xml);
  parser.setDelegate(recorder);
  parser.setShouldProcessNamespaces(true);
  EXPECT_TRUE(parser.parse());
  EXPECT_FALSE(parser.parserError());
  EXPECT_EQ(recorder->events,
            (QStringList{QStringLiteral("doc"), QStringLiteral("<rss|-|rss "), QStringLiteral("<x:item|-|x:item y:k=v"),
                         QStringLiteral("<t|urn:c|c:t "), QStringLiteral("text:1"), QStringLiteral("</t"),
                         QStringLiteral("text:tail"), QStringLiteral("</x:item"), QStringLiteral("<after|-|after "),
                         QStringLiteral("</after"), QStringLiteral("</rss"), QStringLiteral("/doc")}))
      << recorder->events.join(u'\n').toStdString();
}
