#pragma once
// The teacher's upload form for a document handed over by another application: it reads the
// document's name, extension and data at once. The upload screens register the maker; until then
// make() logs once and answers nil (no form is shown).

#include "Foundation/NSURL.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDFileUploadMetadataViewController : public UIViewController {
public:
  using Maker = std::function<std::shared_ptr<EDFileUploadMetadataViewController>(const NSURL &fileURL)>;
  // initWithOpenInItemURL:.
  static std::shared_ptr<EDFileUploadMetadataViewController> make(const NSURL &fileURL);
  static void setMaker(Maker maker);

  const QString &previousAppBundleIdentifier() const { return m_previousAppBundleIdentifier; }
  void setPreviousAppBundleIdentifier(const QString &identifier) { m_previousAppBundleIdentifier = identifier; }
  bool isOpenInMode() const { return m_openInMode; }
  void setIsOpenInMode(bool openInMode) { m_openInMode = openInMode; }

private:
  QString m_previousAppBundleIdentifier;
  bool m_openInMode = false;
};
