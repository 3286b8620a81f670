#include "CloudSyncTestProcessor.h"
#include "LumoraTest.h"

#include "CloudSync/QVCloudSyncDeserializer.h"
#include "CloudSync/QVCloudSyncNode.h"
#include "CloudSync/QVCloudSyncSerializer.h"
#include "CloudSync/QVCloudSyncStoreAuthenticationController.h"

#include "Foundation/NSDataCompression.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"

using namespace lumora::test;

namespace {

QVCloudSyncTransactionPtr transaction(qint32 type, QStringList keys, QVCloudSyncTransactionProcessingPtr processor) {
  auto t = std::make_shared<QVCloudSyncTransaction>(type, QStringLiteral("com.zelvar.paginet"), NSURL(), std::move(keys));
  t->setProcessor(std::move(processor));
  return t;
}

QVariantMap body(const QByteArray &payload) { return NSPropertyListSerialization::propertyListWithData(payload).toMap(); }

QByteArray wrapper(const QVariant &revision, const QString &name, const QVariant &payload) {
  return NSPropertyListSerialization::dataWithPropertyList(QVariantMap{{"DataVersion", revision}, {name, payload}},
                                                           NSPropertyListXMLFormat_v1_0);
}

class KeysProcessor : public CloudSyncTestProcessor {
public:
  std::optional<QStringList> keysForTransaction(const QVCloudSyncTransactionPtr &) override {
    return QStringList{"own"};
  }
};

} // namespace

TEST(QVCloudSyncSerializerTest, RequestBodies) {
  auto p = std::make_shared<CloudSyncTestProcessor>();
  p->versions.insert("known", "v7");
  p->data.insert("known", "payload bytes");
  p->data.insert("fresh", "more bytes");
  p->data.insert("empty", QByteArray()); // compresses to nothing: stays local

  // GET: every key, "0" without a version, no "value".
  const QVariantMap get = body(QVCloudSyncSerializer(transaction(1, {"known", "none"}, p)).payload());
  EXPECT_EQ(get.value("domain").toString(), "com.zelvar.paginet");
  const QVariantList getKeys = get.value("keys").toList();
  ASSERT_EQ(getKeys.size(), 2);
  EXPECT_EQ(getKeys[0].toMap(), (QVariantMap{{"key", "known"}, {"since-version", "v7"}}));
  EXPECT_EQ(getKeys[1].toMap(), (QVariantMap{{"key", "none"}, {"since-version", "0"}}));

  // SET: keys with data only, "1" without a version, the value raw DEFLATE; never an entry without
  // "value".
  const QVariantList setKeys =
      body(QVCloudSyncSerializer(transaction(2, {"known", "fresh", "none", "empty"}, p)).payload())
          .value("keys")
          .toList();
  ASSERT_EQ(setKeys.size(), 2);
  EXPECT_EQ(setKeys[0].toMap().value("since-version").toString(), "v7");
  EXPECT_EQ(setKeys[1].toMap().value("since-version").toString(), "1");
  EXPECT_EQ(NSDataCompression::inflateRaw(setKeys[0].toMap().value("value").toByteArray(), 1 << 20),
            QByteArray("payload bytes"));
  for (const QVariant &k : setKeys)
    EXPECT_TRUE(k.toMap().contains("value"));

  // Nothing to send: no body at all. A processor's own keys replace the transaction's.
  EXPECT_TRUE(QVCloudSyncSerializer(transaction(2, {"none", "empty"}, p)).payload().isEmpty());
  EXPECT_TRUE(QVCloudSyncSerializer(transaction(1, {}, p)).payload().isEmpty());
  const auto own = std::make_shared<KeysProcessor>();
  EXPECT_EQ(QVCloudSyncSerializer(transaction(1, {"a", "b"}, own)).keys(), QStringList{"own"});
}

TEST(QVCloudSyncDeserializerTest, StatusesAndPredicates) {
  const auto t = transaction(2, {"k"}, std::make_shared<CloudSyncTestProcessor>());
  struct Case {
    QVariantMap response;
    qint32 status;
    quint32 retry;
    const char *predicate;
  } cases[] = {
      {{{"status", 0}}, 0, 0, "success"},
      {{{"status", 1198}}, 1198, 0, "versionMismatch"},
      {{{"status", 1197}, {"retry-seconds", 30}}, 1197, 30, "hasBackoff"},
      {{{"status", 1197}, {"retry-seconds", 0}}, 1197, 0, ""},
      {{{"status", 1197}}, 1197, 0, ""},
      {{{"status", 0}, {"retry-seconds", 30}}, 0, 0, "success"}, // read only for 1197
      {{{"status", 1101}}, 1101, 0, "unsupportedClient"},
      {{{"status", -2}}, -2, 0, "validationError"},
      {{{"status", -3}}, -3, 0, "genericError"},
      {{{"status", -4}}, -4, 0, "authenticationError"},
      {{}, -1, 0, ""},
      {{{"status", 4711}}, 4711, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    QVCloudSyncDeserializer d(t, c.response);
    EXPECT_EQ(d.status(), c.status);
    EXPECT_EQ(d.retrySeconds(), c.retry);
    const QString p = QString::fromLatin1(c.predicate);
    EXPECT_EQ(d.success(), p == "success");
    EXPECT_EQ(d.versionMismatch(), p == "versionMismatch");
    EXPECT_EQ(d.hasBackoff(), p == "hasBackoff");
    EXPECT_EQ(d.unsupportedClient(), p == "unsupportedClient");
    EXPECT_EQ(d.validationError(), p == "validationError");
    EXPECT_EQ(d.genericError(), p == "genericError");
    EXPECT_EQ(d.authenticationError(), p == "authenticationError");
  }
}

TEST(QVCloudSyncNodeTest, WrapperRevisions) {
  const QVariant payload = QVariantMap{{"a", 1}};
  struct Case {
    const char *name;
    bool annotation;
    QByteArray value;
    bool reads;
    bool registers;
  } cases[] = {
      {"plain, revision 2", false, wrapper(2, "2", payload), true, false},
      {"plain, revision 3", false, wrapper(3, "3", payload), false, true},
      {"annotation, revision 3", true, wrapper(3, "3", payload), true, false},
      {"annotation, revision 4", true, wrapper(4, "4", payload), true, false},
      {"annotation, revision 5", true, wrapper(5, "5", payload), false, true},
      {"revision as the string \"2\"", false, wrapper("2", "2", payload), true, false},
      {"revision neither number nor string", false, wrapper(QVariantList{2}, "2", payload), false, false},
      {"no revision", false, NSPropertyListSerialization::dataWithPropertyList(QVariantMap{{"2", payload}},
                                                                               NSPropertyListXMLFormat_v1_0),
       false, false},
      {"not a dictionary", false, NSPropertyListSerialization::dataWithPropertyList(QVariantList{1},
                                                                                    NSPropertyListXMLFormat_v1_0),
       false, false},
      {"not a property list", false, "garbage", false, false},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString key = QStringLiteral("M-06132010-2-node%1").arg(++n);
    std::unique_ptr<QVCloudSyncNode> node = c.annotation ? std::make_unique<AEAnnotationCloudSyncNode>(key, "v", c.value)
                                                         : std::make_unique<QVCloudSyncNode>(key, "v", c.value);
    EXPECT_EQ(node->objectValue().isValid(), c.reads);
    if (c.reads) {
      EXPECT_EQ(node->dictionaryValue(), payload.toMap());
    }
    EXPECT_EQ(node->stringValue(), std::nullopt);
    EXPECT_EQ(QVCloudSyncNode::isServerRevisionNewerThanClient(key), c.registers);
    // A registered key is neither asked for nor written again.
    EXPECT_EQ(QVCloudSyncNode::keyWithPrefix("M-06132010-2-", key.mid(13)).isNull(), c.registers);
  }

  // Writing: the class's revision, or the one asked for unless it is "0".
  QVCloudSyncNode plain;
  plain.setWrapperRevision("0");
  plain.setStringValue("x");
  EXPECT_EQ(plain.value(), wrapper(2, "2", "x"));
  plain.setWrapperRevision("3");
  plain.setNumberValue(4);
  EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(plain.value()).toMap().value("DataVersion").toInt(), 3);
  EXPECT_FALSE(plain.objectValue().isValid()); // this class reads only 2

  // Characters an XML list cannot carry travel as U+FFFD; the rest of the value stays.
  AEAnnotationCloudSyncNode note("M-06132010-2-book", "v", {});
  note.setObjectValue(QVariantList{QStringLiteral("a\u0001b"), QVariantMap{{QStringLiteral("k\u0002"), "ok"}}, 7});
  ASSERT_TRUE(note.hasData());
  EXPECT_EQ(note.arrayValue(), (QVariantList{QStringLiteral("a\uFFFDb"), QVariantMap{{QStringLiteral("k\uFFFD"), "ok"}},
                                             qlonglong(7)}));
}

TEST(QVCloudSyncNodeTest, KeysAndAnnotationNodes) {
  QVCloudSyncNode::setServerRevisionNewerThanClient("R-06132010-2-newer");
  EXPECT_EQ(QVCloudSyncNode::keysWithPrefix("R-06132010-2-", {}), std::nullopt);
  EXPECT_EQ(QVCloudSyncNode::keysWithPrefix("R-06132010-2-", {"a", "newer", "b"}),
            (QStringList{"R-06132010-2-a", "R-06132010-2-b"}));
  EXPECT_EQ(QVCloudSyncNode::keyWithPrefix("ED-CL-12192011-1-", QString()), "ED-CL-12192011-1-");
  EXPECT_EQ(QVCloudSyncNode::assetIDForKey("XY-123", "M-0"), "123");
  EXPECT_TRUE(AEAnnotationCloudSyncNode::globalAnnotationsKeyForAssetID("newer").isNull());
  EXPECT_EQ(AEAnnotationCloudSyncNode::userAnnotationsKeyForAssetID("42"), "M-06132010-2-42");

  struct Case {
    const char *key;
    bool global, user;
    const char *assetID;
    const char *name;
  } cases[] = {
      {"R-06132010-2-42", true, false, "42", "AEAnnotationCloudSyncNodeName_Annotations"},
      {"M-06132010-2-42", false, true, "42", "AEAnnotationCloudSyncNodeName_Annotations"},
      {"ED-GN-12152011-1-c1", false, false, nullptr, "given"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    AEAnnotationCloudSyncNode node(c.key, "v", {});
    node.setName("given");
    EXPECT_EQ(node.isGlobalAnnotationsNode(), c.global);
    EXPECT_EQ(node.isUserAnnotationsNode(), c.user);
    EXPECT_EQ(node.isAnnotationsNode(), c.global || c.user);
    EXPECT_EQ(node.assetID(), c.assetID ? QString(c.assetID) : QString());
    EXPECT_EQ(node.name(), c.name);
  }
  const QVCloudSyncNode node("k", "v9", "abc");
  EXPECT_TRUE(node.description().endsWith("{_key:k; _version:v9; _value:[3 bytes]}"));
}

class QVSyncUserDefaultsTest : public LumoraTest {};

TEST_F(QVSyncUserDefaultsTest, SwitchesDefaultOnAndTellObservers) {
  EXPECT_TRUE(QVSyncUserDefaults::isAnnotationSyncEnabled());
  EXPECT_TRUE(QVSyncUserDefaults::isCollectionSyncEnabled());
  QStringList heard;
  auto center = NSNotificationCenter::defaultCenter();
  for (const QString &name : {kQVSyncUserDefaultsWillChangeNotification, kQVSyncUserDefaultsDidChangeNotification})
    center->addObserver(
        &heard,
        [&heard, name](const NSNotification &n) {
          heard << QStringLiteral("%1 %2 %3")
                       .arg(name.contains("Will") ? "will" : "did", n.userInfo().value("key").toString())
                       .arg(QVSyncUserDefaults::isAnnotationSyncEnabled());
        },
        name);
  QVSyncUserDefaults::setAnnotationSyncEnabled(false);
  QVSyncUserDefaults::setCollectionSyncEnabled(false);
  center->removeObserver(&heard);
  EXPECT_EQ(heard, (QStringList{"will annotationSyncEnabled 1", "did annotationSyncEnabled 0",
                                "will collectionSyncEnabled 0", "did collectionSyncEnabled 0"}));
  EXPECT_FALSE(QVSyncUserDefaults::isCollectionSyncEnabled());
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("PGNimbralEnabled"), false);
}
