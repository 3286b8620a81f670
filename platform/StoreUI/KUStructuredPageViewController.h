#pragma once
// A structured page of the store: its groups as the sections of a table, each item a row with its
// title and subtitle; a row that leads somewhere opens it (a store link on the page's stack). What
// the table shows comes from a data source made from the page's data source class: the plain
// table's by default, the grouped table's (KUStructuredPageGroupedTableDataSource) when set.

#include "StoreUI/KUStorePage.h"
#include "StoreUI/KUViewController.h"

#include "Foundation/NSObjCRuntime.h"
#include "UIKit/UITableView.h"

#include <functional>
#include <type_traits>

class KUStructuredPageDataSource;
using KUStructuredPageDataSourcePtr = std::shared_ptr<KUStructuredPageDataSource>;

// The rows of a page's groups in a plain table.
class KUStructuredPageDataSource : public UITableViewDataSource {
public:
  explicit KUStructuredPageDataSource(KUStorePagePtr page) : m_page(std::move(page)) {}

  static UITableViewStyle tableViewStyle() { return UITableViewStylePlain; }
  const KUStorePagePtr &page() const { return m_page; }
  // Null past the page's rows.
  const KUStorePageItem *itemAtIndexPath(const NSIndexPath &indexPath) const;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  QString titleForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;

protected:
  virtual UITableViewCellStyle cellStyle() const { return UITableViewCellStyleSubtitle; }

private:
  KUStorePagePtr m_page;
};

// The same rows in a grouped table, each subtitle at the row's trailing edge.
class KUStructuredPageGroupedTableDataSource : public KUStructuredPageDataSource {
public:
  using KUStructuredPageDataSource::KUStructuredPageDataSource;
  static UITableViewStyle tableViewStyle() { return UITableViewStyleGrouped; }

protected:
  UITableViewCellStyle cellStyle() const override { return UITableViewCellStyleValue1; }
};

// What a data source class names: its name, its table's style and how to make one for a page.
struct KUStructuredPageDataSourceClass {
  QString name;
  UITableViewStyle tableViewStyle = UITableViewStylePlain;
  std::function<KUStructuredPageDataSourcePtr(const KUStorePagePtr &page)> make;

  template <class Source> static KUStructuredPageDataSourceClass of() {
    static_assert(std::is_base_of_v<KUStructuredPageDataSource, Source>);
    return {NSClassNameFromTypeInfo(typeid(Source)), Source::tableViewStyle(),
            [](const KUStorePagePtr &page) -> KUStructuredPageDataSourcePtr { return std::make_shared<Source>(page); }};
  }
};

class KUStructuredPageViewController : public KUViewController, public KUStorePageContent, public UITableViewDelegate {
public:
  KUStructuredPageViewController();

  const KUStructuredPageDataSourceClass &dataSourceClass() const { return m_dataSourceClass; }
  // Takes effect when the table is next made.
  void setDataSourceClass(const KUStructuredPageDataSourceClass &cls) { m_dataSourceClass = cls; }

  const KUStorePagePtr &page() const { return m_page; }
  // Null until the view has loaded with a page.
  const KUStructuredPageDataSourcePtr &dataSource() const { return m_dataSource; }
  UITableViewPtr tableView();

  void showStorePage(const KUStorePagePtr &page) override;
  void setStoreLinkHandler(StoreLinkHandler handler) override { m_storeLinkHandler = std::move(handler); }

  void loadView() override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  void reloadTable();

  KUStructuredPageDataSourceClass m_dataSourceClass;
  KUStorePagePtr m_page;
  KUStructuredPageDataSourcePtr m_dataSource;
  UITableViewPtr m_tableView;
  StoreLinkHandler m_storeLinkHandler;
};
