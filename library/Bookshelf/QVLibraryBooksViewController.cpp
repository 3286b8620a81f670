/*
 * Holds what the library's display modes share: the item source, the container's predicate, the
 * search text and the embedded toolbar. A change of predicate or search text takes the same path,
 * reloading the data source and then calling the virtual repopulateDisplay so that the mode
 * refreshes its view. The search field and toolbar are made on first request through virtual
 * getters, which lets a mode supply its own. releaseViews drops the toolbar and the search bar
 * item so that later requests build new ones.
 */
#include "QVLibraryBooksViewController.h"

#include "Views/QVSearchField.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"

namespace {
// The same pointer, or null on both sides, is a match; two separate predicates match when their
// format strings are equal.
bool samePredicate(const NSPredicatePtr &a, const NSPredicatePtr &b) {
  if (a == b) return true;
  return a && b && a->predicateFormat() == b->predicateFormat();
}
// Qt's == treats a null and an empty string as equal, so nullness is compared first: no key path
// matches only no key path.
bool sameKeyPath(const QString &a, const QString &b) {
  if (a.isNull() && b.isNull()) return true;
  return !a.isNull() && !b.isNull() && a == b;
}
} // namespace

QVLibraryBooksViewController::QVLibraryBooksViewController(Token token, const QString &nibName,
                                                           const std::shared_ptr<NSBundle> &bundle)
    : QVViewController(token, nibName, bundle) {}

QVLibraryBooksViewController::~QVLibraryBooksViewController() { m_delegate.reset(); }

void QVLibraryBooksViewController::setMainPredicate(const NSPredicatePtr &predicate) {
  if (samePredicate(predicate, m_mainPredicate)) {
    // The same filter: a reload is owed only when this controller now wants other sections.
    const QString wanted = m_dataSource ? sectionNameKeyPathForDataSource(m_dataSource) : QString();
    const QString current = m_dataSource ? m_dataSource->currentSectionNameKeyPath() : QString();
    if (sameKeyPath(wanted, current)) return;
  } else {
    m_mainPredicate = predicate;
    // The old filter is already replaced at this point, but the items on display stay until
    // something else reloads them.
    if (!predicate) return;
  }
  if (m_dataSource) {
    m_dataSource->reloadData();
    repopulateDisplay();
  }
}

void QVLibraryBooksViewController::setCellPrototype(Class cellClass, CellMaker make) {
  // The class and its maker are replaced together or not at all, so they stay a matching pair.
  if (!cellClass || !make || !class_isSubclassOfClass(cellClass, NSClassFromString(QStringLiteral("QVGridViewCell"))))
    return;
  m_cellPrototype = cellClass;
  m_makeCell = std::move(make);
}

QVGridViewCellPtr QVLibraryBooksViewController::makePrototypeCell(const CGRect &frame) const {
  if (m_makeCell) return m_makeCell(frame);
  return std::make_shared<QVGridViewCell>(frame);
}

void QVLibraryBooksViewController::viewWillAppear(bool animated) {
  // The source is reloaded first so that a mode which calls this before its own work measures and
  // scrolls over current items.
  if (m_dataSource) m_dataSource->reloadData();
  QVViewController::viewWillAppear(animated);
}

void QVLibraryBooksViewController::viewDidDisappear(bool animated) { QVViewController::viewDidDisappear(animated); }

void QVLibraryBooksViewController::releaseViews() {
  QVViewController::releaseViews();
  // Cleared along with the toolbar; otherwise setting the same items again would count as no
  // change and no new toolbar would be built.
  m_embeddedToolbarItems.clear();
  m_embeddedToolbar.reset();
  m_searchBarItem.reset();
}

void QVLibraryBooksViewController::repopulateDisplay() {
  // shared_from_this() needs a shared_ptr that owns the controller, so this cannot run from a
  // constructor.
  if (m_dataSource)
    m_dataSource->setDelegate(std::dynamic_pointer_cast<QVLibraryBooksDataSourceDelegate>(shared_from_this()));
}

void QVLibraryBooksViewController::searchTextDidChange(const std::shared_ptr<void> &sender) {
  (void)sender;
  if (m_dataSource) m_dataSource->reloadData();
  repopulateDisplay();
}

QString QVLibraryBooksViewController::searchText() const { return m_searchField ? m_searchField->text() : QString(); }

void QVLibraryBooksViewController::setSearchText(const QString &text) {
  // Calls the virtual getter, so the field is made if needed, unlike searchText(), which only
  // reads an existing one. Without a field the search still runs.
  const auto field = searchField();
  const QString current = field ? field->text() : QString();
  // As a string comparison with nil on either side: never equal.
  if (!current.isNull() && !text.isNull() && current == text) return;
  if (field) field->setText(text);
  // UIKit sends the editing-changed event for the user's typing but not for setText, so the search
  // is started by hand. setSearchTextWithoutSearching relies on the same rule to stay silent.
  searchTextDidChange(field);
}

void QVLibraryBooksViewController::setSearchTextWithoutSearching(const QString &text) {
  if (const auto field = searchField()) field->setText(text);
}

UIBarButtonItemPtr QVLibraryBooksViewController::searchBarItem() {
  if (!m_searchBarItem) m_searchBarItem = std::make_shared<UIBarButtonItem>(UIViewPtr(searchField()));
  return m_searchBarItem;
}

QVToolbarPtr QVLibraryBooksViewController::embeddedToolbar() {
  if (!m_embeddedToolbar && wantsEmbeddedToolbar()) {
    // Before the view is loaded the width is 0; setEmbeddedToolbarItems later sets the frame from
    // the view's width.
    const CGFloat width = isViewLoaded() ? view()->bounds().size.width : 0;
    auto toolbar = std::make_shared<QVToolbar>(CGRectMake(0, 0, width, kEmbeddedToolbarHeight));
    toolbar->setTranslucent(true);
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    setEmbeddedToolbar(toolbar);
  }
  return m_embeddedToolbar;
}

void QVLibraryBooksViewController::setEmbeddedToolbarItems(const std::vector<UIBarButtonItemPtr> &items) {
  // The items are compared as pointers, so new item objects count as a change even if they look
  // the same.
  if (items == m_embeddedToolbarItems) return;
  m_embeddedToolbarItems = items;
  if (items.empty()) {
    m_embeddedToolbar.reset();
    return;
  }
  // The virtual call lets a mode style a new toolbar before the items go in; it gives null when
  // the mode wants no toolbar.
  if (const auto toolbar = embeddedToolbar()) {
    toolbar->setItems(items);
    toolbar->setFrame(CGRectMake(0, 0, view()->bounds().size.width, kEmbeddedToolbarHeight));
    toolbar->setNeedsLayout();
  }
}

CGPoint QVLibraryBooksViewController::contentOffsetForTop() {
  // Asking for the toolbar makes it when wanted, as the modes' first showing does.
  const auto toolbar = embeddedToolbar();
  // A toolbar 62 high gives (0, 62), which puts its lower edge at the top of the visible area.
  return CGPointMake(0, toolbar ? toolbar->frame().size.height : 0);
}

std::vector<NSManagedObjectPtr> QVLibraryBooksViewController::allObjects() const {
  return m_dataSource ? m_dataSource->allObjects() : std::vector<NSManagedObjectPtr>{};
}

void QV::alignForPreferredLanguage(UITextField &field) {
  const QStringList languages = NSLocale::preferredLanguages();
  // With no preferred language the field keeps its alignment. Otherwise every direction but right
  // to left, an unknown one included, aligns left.
  if (languages.isEmpty()) return;
  field.setTextAlignment(NSLocale::characterDirectionForLanguage(languages.first()) ==
                                 NSLocaleLanguageDirectionRightToLeft
                             ? NSTextAlignmentRight
                             : NSTextAlignmentLeft);
}

std::shared_ptr<QVSearchField>
QVLibraryBooksViewController::makeSearchField(const QString &background, const QString &glyph,
                                              const std::shared_ptr<UITextFieldDelegate> &delegate) {
  auto field = std::make_shared<QVSearchField>(CGRectMake(0, 0, 178, 31));
  if (const auto art = UIImage::imageNamed(background))
    field->setBackground(art->stretchableImageWithLeftCapWidth(14, 14));
  QVSearchField::applySearchFieldSettings(*field);
  field->addTargetActionForControlEvents(selfPtr(), QStringLiteral("searchTextDidChange:"),
                                         &QVLibraryBooksViewController::searchTextDidChange,
                                         UIControlEventEditingChanged);
  field->setPlaceholder(NSLocalizedString(QStringLiteral("Search")));
  field->setDelegate(delegate);
  QV::alignForPreferredLanguage(*field);
  field->setLeftView(std::make_shared<UIImageView>(UIImage::imageNamed(glyph)));
  // A text field's left view is hidden by default, so the glyph would not show without this mode.
  field->setLeftViewMode(UITextFieldViewModeAlways);
  return field;
}
