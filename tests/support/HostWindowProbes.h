#pragma once
// For tests and benchmarks of the host window: one that counts its paints, and a table's rows
// numbered "Row n" in reused cells.

#include "UIKit/PlatformWindow.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"

namespace lumora::test {

class CountingHostWindow : public platform::HostWindow {
public:
  int paints = 0;

protected:
  void paintEvent(QPaintEvent *event) override {
    ++paints;
    HostWindow::paintEvent(event);
  }
};

class NumberedRows : public UITableViewDataSource {
public:
  explicit NumberedRows(NSInteger count) : count(count) {}
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return count; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    UITableViewCellPtr cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, QStringLiteral("row"));
    cell->textLabel()->setText(QStringLiteral("Row %1").arg(path.row()));
    return cell;
  }
  NSInteger count;
};

} // namespace lumora::test
