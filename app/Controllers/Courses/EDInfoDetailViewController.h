#pragma once
// The Info tab's page area: one page controller per info page of the course, made once per page
// identifier and kept while the identifier stays listed, the selected one shown as the only child.
// Courses with native page data get a controller by page type; others get the HTML page for every
// page. It also holds the typography every info page shares.

#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"

#include "UIKit/UIViewController.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class EDInfoDetailViewController : public UIViewController {
public:
  EDInfoDetailViewController();

  const QStringList &infoPageIDs() const { return m_infoPageIDs; }
  // Rebuilds the controllers; an equal list does nothing. Controllers of identifiers still listed
  // are kept (with their state); a listed identifier without a stored page, or of a type with no
  // native controller, gets an empty placeholder page so the pairing by position holds.
  void setInfoPageIDs(const QStringList &pageIDs);
  const QString &selectedInfoPageID() const { return m_selectedInfoPageID; }
  void setSelectedInfoPageID(const QString &pageID);
  UIViewControllerPtr selectedInfoPageViewController() const;
  bool useNativeInfoPageUI() const { return m_useNativeInfoPageUI; }
  void setUseNativeInfoPageUI(bool native) { m_useNativeInfoPageUI = native; }
  const std::vector<UIViewControllerPtr> &orderedInfoPageViewControllers() const { return m_ordered; }

  // Makes the selected controller the only child.
  void updateChildViewControllers();
  // A new page controller for the page, or nil for a type with no native controller.
  UIViewControllerPtr newInfoPageViewControllerWithPageID(const QString &pageID, const QString &pageType) const;
  // "pageID" and "pageType" of each stored page of the list, in the list's order.
  std::vector<QVariantMap> propertiesForPageIDs(const QStringList &pageIDs) const;

  void viewDidLoad() override;

  // The shared typography of the info pages, each table made once and answered as the same
  // object. The body table is a replacement set for the HTML converter.
  static const QVariantMap &defaultInfoPageBodyAttributes();
  static const QVariantMap &defaultInfoPageTitleAttributes();
  static const QVariantMap &defaultInfoPageSubtitleAttributes();

private:
  QStringList m_infoPageIDs;
  bool m_hasPageList = false;
  QString m_selectedInfoPageID;
  bool m_useNativeInfoPageUI = false;
  std::vector<UIViewControllerPtr> m_ordered;
};
using EDInfoDetailViewControllerPtr = std::shared_ptr<EDInfoDetailViewController>;
