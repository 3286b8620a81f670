#pragma once
// The table of the application's lists: no platform separators (the cells draw their own), and a
// view shown in the middle area while the table has no rows.

#include "UIKit/UITableView.h"

class EDTableView;
using EDTableViewPtr = std::shared_ptr<EDTableView>;

class EDTableView : public UITableView {
public:
  // Views change their look only once they are shared: make() switches the separators off at once,
  // a table made otherwise when it is first placed.
  static EDTableViewPtr make(const CGRect &frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);
  explicit EDTableView(const CGRect &frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);

  const UIViewPtr &emptyContentView() const { return m_emptyContentView; }
  void setEmptyContentView(const UIViewPtr &view);
  // Where the empty-content view sits vertically (0 top, 1 bottom, before the 40-point lift).
  CGFloat emptyContentVerticalCenteringRatio() const { return m_emptyContentVerticalCenteringRatio; }
  void setEmptyContentVerticalCenteringRatio(CGFloat ratio) { m_emptyContentVerticalCenteringRatio = ratio; }

  // Shown while the first section has no row (or there is no section).
  void updateNoContentVisibility();

  void reloadData() override;
  void endUpdates() override;
  void layoutSubviews() override;
  void didMoveToSuperview() override;

private:
  void initCommon();

  bool m_initDone = false;
  UIViewPtr m_emptyContentView;
  CGFloat m_emptyContentVerticalCenteringRatio = 0.5;
};
