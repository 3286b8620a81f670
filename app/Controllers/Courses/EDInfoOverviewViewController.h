#pragma once
// The overview info page of a course from the course store: the course header with its cover,
// names and institution, then the session dates or self-paced length, the owner, department,
// creation and update dates, the explicit mark and the description.

#include "Controllers/Courses/EDInfoOverviewView.h"
#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"

#include "UIKit/UIViewController.h"

#include <memory>

class EDInfoOverviewViewController : public UIViewController, public EDInfoPageViewControllerProtocol {
public:
  EDInfoOverviewViewController() = default;

  const NSManagedObjectContextPtr &moc() const { return m_moc; }
  void setMoc(const NSManagedObjectContextPtr &moc) override { m_moc = moc; }
  QString infoPageID() const override { return m_infoPageID; }
  // A different identifier reloads at once when the view is loaded.
  void setInfoPageID(const QString &pageID) override;
  // Fills the page from the store; a missing page leaves the view as it was.
  void reloadInfoPageData() override;

  EDInfoOverviewViewPtr overviewView();

  void loadView() override;
  void viewDidLoad() override;

private:
  NSManagedObjectContextPtr m_moc;
  QString m_infoPageID;
};
using EDInfoOverviewViewControllerPtr = std::shared_ptr<EDInfoOverviewViewController>;
