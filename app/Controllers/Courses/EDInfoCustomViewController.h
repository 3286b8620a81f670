#pragma once
// A teacher-written info page: its title (large and bold on tablets, in the navigation bar on
// phones) over its HTML body, as one scrolling read-only text in the info pages' body style.

#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"

#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class LMRPage;

class EDInfoCustomViewController : public UIViewController, public EDInfoPageViewControllerProtocol {
public:
  EDInfoCustomViewController() = default;

  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  void setMoc(const NSManagedObjectContextPtr &moc) override { m_moc = moc; }
  QString infoPageID() const override { return m_infoPageID; }
  void setInfoPageID(const QString &pageID) override;
  // Teacher side (no store): the page's own title and body are shown.
  const std::shared_ptr<LMRPage> &page() const { return m_page; }
  void setPage(const std::shared_ptr<LMRPage> &page) { m_page = page; }
  // A page that is not found leaves the last title and body shown.
  void reloadInfoPageData() override;

  const UITextViewPtr &bodyTextView() const { return m_bodyTextView; }
  const QString &pageTitle() const { return m_pageTitle; }
  const QString &pageBody() const { return m_pageBody; }

  void loadView() override;
  void viewDidLoad() override;

private:
  void reloadFromStore();

  NSManagedObjectContextPtr m_moc;
  QString m_infoPageID;
  std::shared_ptr<LMRPage> m_page;
  UITextViewPtr m_bodyTextView;
  QString m_pageTitle;
  QString m_pageBody;
};
using EDInfoCustomViewControllerPtr = std::shared_ptr<EDInfoCustomViewController>;
