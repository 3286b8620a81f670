#pragma once
// The operations the bootstrap properties document names under "QXWeb_operations".

#include "Network/LMRResourceOperation.h"

class LMRPropertiesOperations {
public:
  const LMRResourceOperationPtr &wake() const { return m_wake; }
  void setWake(const LMRResourceOperationPtr &value) { m_wake = value; }
  const LMRResourceOperationPtr &auth() const { return m_auth; } // the store-authenticated login
  void setAuth(const LMRResourceOperationPtr &value) { m_auth = value; }
  const LMRResourceOperationPtr &login() const { return m_login; } // the developer login
  void setLogin(const LMRResourceOperationPtr &value) { m_login = value; }
  const LMRResourceOperationPtr &localizations() const { return m_localizations; }
  void setLocalizations(const LMRResourceOperationPtr &value) { m_localizations = value; }
  const LMRResourceOperationPtr &constants() const { return m_constants; }
  void setConstants(const LMRResourceOperationPtr &value) { m_constants = value; }

private:
  LMRResourceOperationPtr m_wake;
  LMRResourceOperationPtr m_auth;
  LMRResourceOperationPtr m_login;
  LMRResourceOperationPtr m_localizations;
  LMRResourceOperationPtr m_constants;
};

using LMRPropertiesOperationsPtr = std::shared_ptr<LMRPropertiesOperations>;
