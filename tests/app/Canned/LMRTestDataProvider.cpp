#include "LMRTestDataProvider.h"

LMRTestDataProvider &LMRTestDataProvider::sharedInstance() {
  static LMRTestDataProvider provider;
  return provider;
}

LMRTestDataProvider::LMRTestDataProvider() {}

QString LMRTestDataProvider::currentTestingFile() const { return QStringLiteral("unitTestingData"); }
