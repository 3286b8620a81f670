#include "LMRTestDataProvider.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"

#include <QFile>

LMRTestDataProvider &LMRTestDataProvider::sharedInstance() {
  static LMRTestDataProvider provider;
  return provider;
}

QString LMRTestDataProvider::currentTestingFile() const {
  return NSUserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("IntegrationTestMode"))
             ? QStringLiteral("integrationTestData")
             : QStringLiteral("unitTestingData");
}

LMRTestDataProvider::LMRTestDataProvider(const QString &resourceDirectory) {
  const QString directory = resourceDirectory.isNull() ? NSBundle::mainBundle()->resourcePath() : resourceDirectory;
  QFile file(directory + QLatin1Char('/') + currentTestingFile() + QStringLiteral(".js"));
  if (!file.open(QIODevice::ReadOnly)) {
    NSLog("LMRTestDataProvider: %@", file.errorString());
    return;
  }
  const QByteArray text = file.readAll();
  NSErrorPtr error;
  const QVariant json = NSJSONSerialization::JSONObjectWithData(text, 0, &error);
  if (json.typeId() != QMetaType::QVariantMap) {
    NSLog("***Unable to load test data, something is wrong with the testDataString:\n%@\nError:%@",
          QString::fromUtf8(text), error ? error->description() : QStringLiteral("not an object"));
    return;
  }
  m_data = json.toMap();
}
