#include "Controllers/Search/EDSearchView.h"

#include "Controllers/Search/EDSearchResult.h"
#include "Controllers/Search/EDSearchTableViewController.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Library/EDUtil.h"
#include "Logging/QVLogger.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Views/QVSearchField.h"

#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

#include <cmath>

namespace {
// y of an element of that height centred in the bar below the status-bar allowance.
CGFloat centredInBar(CGFloat headerHeight, CGFloat statusBar, CGFloat height) {
  return statusBar + std::round((headerHeight - statusBar - height) / 2);
}
} // namespace

EDSearchViewPtr EDSearchView::make(const CGRect &frame) { return std::make_shared<EDSearchView>(frame); }

EDSearchView::EDSearchView(const CGRect &frame) : UIView(frame) {}

void EDSearchView::setMode(std::int32_t mode) {
  m_mode = mode;
  setNeedsLayout();
}

const UIViewPtr &EDSearchView::headerView() {
  // The table goes in first, so that the header lies above it.
  if (!m_tableViewController) tableViewController();
  if (!m_headerView) {
    m_headerView = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    m_headerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addSubview(m_headerView);
  }
  return m_headerView;
}

const UIViewPtr &EDSearchView::navigationBarSeparator() {
  if (!m_separator) {
    m_separator = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, EDUtil::onePixel()));
    m_separator->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_separator->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
    headerView()->addSubview(m_separator);
  }
  return m_separator;
}

const std::shared_ptr<EDSearchField> &EDSearchView::searchField() {
  // Making the table asks for the field.
  if (!m_tableViewController) tableViewController();
  if (!m_searchField) {
    auto field = std::make_shared<EDSearchField>(CGRectMake(0, 0, 178, 31));
    m_searchField = field;
    QVSearchField::applySearchFieldSettings(*field);
    field->addTargetActionForControlEvents(self(), QStringLiteral("searchTextDidChange:"),
                                           &EDSearchView::searchTextDidChange, UIControlEventEditingChanged);
    field->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(self()));
    field->setPlaceholder(NSLocalizedString(QStringLiteral("Search")));
    auto glass = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_searchbox")));
    glass->sizeToFit();
    field->setLeftView(glass);
    field->setLeftViewMode(UITextFieldViewModeAlways);
    headerView()->addSubview(field);
    if (m_tableViewController) m_tableViewController->setSearchField(field);
    field->setBackgroundColor(QVDeviceIsPadIdiom() ? UIColor::colorWithWhite(200.0 / 255.0, 1) : UIColor::whiteColor());
    field->layer()->setCornerRadius(5);
    field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
  }
  return m_searchField;
}

const UIButtonPtr &EDSearchView::backButton() {
  if (!m_backButton) {
    const auto search = EDSearchViewController::sharedController();
    m_backButton = EDThemeNotebook::sharedTheme()->backButtonForSearchWithTitle(
        NSLocalizedString(QStringLiteral("Search")), search, QStringLiteral("backAction:"));
    headerView()->addSubview(m_backButton);
  }
  return m_backButton;
}

const UIButtonPtr &EDSearchView::cancelButton() {
  if (!m_cancelButton) {
    m_cancelButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_cancelButton->setTitleForState(NSLocalizedString(QStringLiteral("Done")), UIControlStateNormal);
    m_cancelButton->addTargetActionForControlEvents(EDSearchViewController::sharedController(),
                                                    QStringLiteral("cancelAction:"), UIControlEventTouchUpInside);
    headerView()->addSubview(m_cancelButton);
  }
  return m_cancelButton;
}

const UILabelPtr &EDSearchView::searchTermLabel() {
  if (!m_searchTermLabel) {
    m_searchTermLabel = std::make_shared<UILabel>(CGRectZero);
    m_searchTermLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_searchTermLabel->setTextColor(UIColor::blackColor());
    m_searchTermLabel->setTextAlignment(NSTextAlignmentCenter);
    m_searchTermLabel->setBackgroundColor(UIColor::clearColor());
    headerView()->addSubview(m_searchTermLabel);
  }
  return m_searchTermLabel;
}

const std::shared_ptr<EDSearchTableViewController> &EDSearchView::tableViewController() {
  if (!m_tableViewController) {
    m_tableViewController = EDSearchTableViewController::make();
    const auto table = m_tableViewController->tableView();
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(table);
    m_tableViewController->setSearchField(searchField());
  }
  return m_tableViewController;
}

void EDSearchView::layoutSubviews() {
  UIView::layoutSubviews();
  const auto table = tableViewController()->tableView();
  const CGFloat width = bounds().size.width, height = bounds().size.height;
  const CGFloat statusBar = QVDeviceIsPadIdiom() ? 0 : 20;
  if (m_mode == 0 || m_mode == 2)
    layoutFieldFace(width, statusBar);
  else if (m_mode == 1 || m_mode == 3)
    layoutTermFace(width, statusBar);
  table->setFrame(CGRectMake(0, 0, width, height));
}

void EDSearchView::layoutFieldFace(CGFloat width, CGFloat statusBar) {
  const auto &field = searchField();
  const auto &done = cancelButton();
  field->setHidden(false);
  done->setHidden(false);
  backButton()->setHidden(true);
  searchTermLabel()->setHidden(true);
  const auto &header = headerView();
  CGRect frame = header->frame();
  frame.size.height = statusBar + 54;
  header->setFrame(frame);
  header->setBackgroundColor(QVDeviceIsPadIdiom() ? UIColor::colorWithWhite(1, 0.9)
                                                  : UIColor::colorWithWhite(225.0 / 255.0, 0.9));
  const CGFloat right = width - 15;
  done->sizeToFit();
  CGRect d = done->frame();
  d.origin.x = right - d.size.width;
  d.origin.y = centredInBar(frame.size.height, statusBar, d.size.height);
  done->setFrame(d);
  CGRect f = field->frame();
  f.origin.x = 15;
  f.origin.y = centredInBar(frame.size.height, statusBar, f.size.height);
  f.size.width = d.origin.x - 10 - 15;
  field->setFrame(f);
  const auto &separator = navigationBarSeparator();
  CGRect s = separator->frame();
  s.origin.y = frame.size.height - EDUtil::onePixel();
  separator->setFrame(s);
  separator->setHidden(false);
}

void EDSearchView::layoutTermFace(CGFloat width, CGFloat statusBar) {
  searchField()->setHidden(true);
  cancelButton()->setHidden(true);
  const auto &back = backButton();
  const auto &term = searchTermLabel();
  back->setHidden(false);
  term->setHidden(false);
  const auto &header = headerView();
  CGRect frame = header->frame();
  frame.size.height = statusBar + 44;
  header->setFrame(frame);
  header->setBackgroundColor(UIColor::colorWithWhite(1, 0.9));

  back->setTitleForState(NSLocalizedString(QStringLiteral("Search")), UIControlStateNormal);
  back->sizeToFit();
  CGFloat w = back->frame().size.width + back->titleEdgeInsets().left;
  // A title that would make the button too wide goes; the chevron stays alone.
  if (w > 96) {
    back->setTitleForState(QString(), UIControlStateNormal);
    back->sizeToFit();
    w = back->frame().size.width;
  }
  const CGFloat h = back->frame().size.height;
  back->setFrame(CGRectMake(15, centredInBar(frame.size.height, statusBar, h), w, h));

  const auto search = EDSearchViewController::sharedController();
  const auto session = search ? search->recentSearchSession() : nullptr;
  term->setText(NSLocalizedString(QStringLiteral("Search_Text_Quoted"))
                    .replace(QStringLiteral("%@"), session ? session->searchString() : QString()));
  term->sizeToFit();
  CGRect t = term->frame();
  const CGFloat x = CGRectGetMaxX(back->frame()) + 15;
  t.origin.y = centredInBar(frame.size.height, statusBar, t.size.height);
  if (t.size.width < width - 2 * x) {
    t.origin.x = x;
    t.size.width = width - 2 * x;
    term->setTextAlignment(NSTextAlignmentCenter);
  } else {
    t.origin.x = x;
    t.size.width = width - 15 - x;
    term->setTextAlignment(NSTextAlignmentLeft);
  }
  term->setFrame(t);
  navigationBarSeparator()->setHidden(true);
}

void EDSearchView::searchTextDidChange(const std::shared_ptr<UITextField> &field) {
  const auto search = EDSearchViewController::sharedController();
  if (!search || !field) return;
  const QString text = field->text();
  if (text.size() <= 2 && search->isSearchComplete())
    search->clearRecentSearchSession();
  else
    search->performSearchForText(text);
}

bool EDSearchView::textFieldShouldReturn(const UITextFieldPtr &textField) {
  if (const auto search = EDSearchViewController::sharedController()) search->performSearchForText(textField->text());
  textField->resignFirstResponder();
  return true;
}

void EDSearchView::showNoResultsLabel(bool show) {
  const auto &controller = tableViewController();
  const auto table = controller->tableView();
  if (show && !table->emptyContentView())
    table->setEmptyContentView(controller->noContentLabel());
  else if (!show && table->emptyContentView())
    table->setEmptyContentView(nullptr);
}

void EDSearchView::updateNoResultsLabel() {
  const auto search = EDSearchViewController::sharedController();
  const auto session = search ? search->recentSearchSession() : nullptr;
  const auto table = tableViewController()->tableView();
  const bool empty = table->numberOfSections() == 0 || table->numberOfRowsInSection(0) == 0;
  showNoResultsLabel(session && searchField()->text() == session->searchString() && empty);
}

void EDSearchView::addValidSearchResultsToArray(const std::vector<std::shared_ptr<EDSearchResult>> &results,
                                                std::vector<std::shared_ptr<EDSearchResult>> &array) {
  for (const auto &result : results) {
    if (result && result->asset())
      array.push_back(result);
    else
      QVLog(QStringLiteral("Search result without an object: %@"),
            result ? result->description() : QStringLiteral("(null)"));
  }
}
