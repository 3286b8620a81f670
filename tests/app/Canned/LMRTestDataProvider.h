#pragma once
// Sample teacher data for tests: one JSON document of the resources ("unitTestingData.js", or
// "integrationTestData.js" when the preference "IntegrationTestMode" is on), keyed by model class
// name. Test builds only.

#include "Teacher/LMRObjectMapper.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

class LMRTestDataProvider {
public:
  static LMRTestDataProvider &sharedInstance();

  QString currentTestingFile() const;
  const QVariantMap &currentTestData() const { return m_data; }
  // A new object of the class from the JSON under its name, or under the key; null when there is none.
  template <class T> std::shared_ptr<T> testDataForDataClass() const {
    return testDataForKey<T>(T::modelClass().name());
  }
  template <class T> std::shared_ptr<T> testDataForKey(const QString &key) const {
    return m_mapper.newObjectFromJSONObject<T>(m_data.value(key));
  }

  // Reads the current file from that folder (the main bundle's resources when null).
  explicit LMRTestDataProvider(const QString &resourceDirectory = QString());

private:
  QVariantMap m_data;
  LMRObjectMapper m_mapper{25};
};
