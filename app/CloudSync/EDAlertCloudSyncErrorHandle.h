#pragma once
// The alert through which the user settles a store-account change: "Sync" accepts the account now
// signed in and retries, "Don't Sync" cancels. Its message names the account now signed in.

#include "CloudSync/QVCloudSyncErrorHandler.h"

class EDAlertCloudSyncErrorHandle : public QVAlertCloudSyncErrorHandle {
public:
  // The message format's one %@ takes the current account; without one, the alternative message.
  QString message() const override;
};
