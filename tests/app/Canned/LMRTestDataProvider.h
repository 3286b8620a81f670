#pragma once
// Sample teacher data for tests: one JSON document of the resources ("unitTestingData.js", or
// "integrationTestData.js" when the preference "IntegrationTestMode" is on), keyed by model class
// name. Test builds only.

#include <QString>
#include <QVariant>
#include <QVariantMap>

class LMRTestDataProvider {
public:
  static LMRTestDataProvider &sharedInstance();

  QString currentTestingFile() const;
  const QVariantMap &currentTestData() const { return m_data; }
  // The JSON object under the class's name or the key.
  QVariant testDataForDataClass(const QString &className) const { return m_data.value(className); }
  QVariant testDataForKey(const QString &key) const { return m_data.value(key); }

  LMRTestDataProvider();

private:
  QVariantMap m_data;
};
