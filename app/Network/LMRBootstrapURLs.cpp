#include "Network/LMRBootstrapURLs.h"

void LMRBootstrapURLs::addPropertiesResponse(const LMRPropertiesOperationsPtr &operations) {
  if (operations) {
    m_wake = operations->wake();
    m_login = operations->login();
    m_localizations = operations->localizations();
    m_constants = operations->constants();
    m_auth = operations->auth();
  } else {
    m_constants = nullptr;
  }
  m_isReadyForWake = true;
}

void LMRBootstrapURLs::addWakeResponse(const LMRWakeResponsePtr &wake) { (void)wake; }

QString LMRBootstrapURLs::podTeacherHostPattern() { return {}; }
void LMRBootstrapURLs::setPodTeacherHostPattern(const QString &pattern) { (void)pattern; }
