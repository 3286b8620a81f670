#include "StoreKit/SKStoreProductViewController.h"

#include "Foundation/dispatch.h"
#include "Store/KSItem.h"
#include "Store/KSItemLookupRequest.h"
#include "Store/KSStoreSettings.h"
#include "StoreUI/KUStorePageViewController.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

const QString SKStoreProductParameterITunesItemIdentifier = QStringLiteral("id");

namespace {
const QString kSKErrorDomain = QStringLiteral("SKErrorDomain");
constexpr CGFloat kSKStoreProductViewController_barHeight = 64;
} // namespace

// The lookup's answers arrive on the store thread; the sheet hears them on the main queue, and not
// once it is gone.
class SKStoreProductViewController::Lookup : public KSItemLookupRequestDelegate {
public:
  Lookup(std::weak_ptr<SKStoreProductViewController> sheet, LoadCompletion completion)
      : m_sheet(std::move(sheet)), m_completion(std::move(completion)) {}

  void itemLookupRequestDidFindItems(const KSItemLookupRequestPtr &, const std::vector<KSItemPtr> &items) override {
    QString title, detail;
    NSErrorPtr error;
    if (items.empty() || !items.front())
      error = NSError::errorWithDomain(kSKErrorDomain, 0, {{QStringLiteral("NSLocalizedDescription"),
                                                            QStringLiteral("The item is not in the store.")}});
    else
      title = items.front()->itemTitle(), detail = items.front()->artistName();
    deliver(title, detail, error);
  }
  void requestDidFailWithError(const KSItemLookupRequestPtr &, const NSErrorPtr &error) override {
    deliver({}, {}, error ? error : NSError::errorWithDomain(kSKErrorDomain, 0));
  }

private:
  void deliver(const QString &title, const QString &detail, const NSErrorPtr &error) {
    auto sheet = m_sheet;
    auto completion = m_completion;
    dispatch_async(dispatch_get_main_queue(), [sheet, completion, title, detail, error] {
      const auto s = sheet.lock();
      if (!s) return;
      s->show(title, detail, error);
      if (completion) completion(!error, error);
    });
  }
  std::weak_ptr<SKStoreProductViewController> m_sheet;
  LoadCompletion m_completion;
};

// A form sheet on a tablet, full screen on a phone.
SKStoreProductViewController::SKStoreProductViewController() {
  setModalPresentationStyle(UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad
                                ? UIModalPresentationFormSheet
                                : UIModalPresentationFullScreen);
}

namespace {
// The catalogue host's page of an item.
NSURL SKStoreProductViewController_itemPageURL(quint64 itemIdentifier) {
  QString host = KSStoreSettings::current().catalogueURL.absoluteString();
  while (host.endsWith(u'/')) host.chop(1);
  return NSURL::URLWithString(host + QStringLiteral("/store/items/%1.html").arg(itemIdentifier));
}

// The item's store page, shown as the sheet's one child once the lookup found the item.
std::shared_ptr<KUStorePageViewController> SKStoreProductViewController_itemPage(UIViewController &sheet) {
  for (const auto &child : sheet.childViewControllers())
    if (auto page = std::dynamic_pointer_cast<KUStorePageViewController>(child)) return page;
  return nullptr;
}
} // namespace
SKStoreProductViewController::~SKStoreProductViewController() = default;

void SKStoreProductViewController::loadView() {
  UIViewController::loadView();
  view()->setBackgroundColor(UIColor::whiteColor());
  m_doneButton = UIButton::buttonWithType(UIButtonTypeSystem);
  m_doneButton->setTitleForState(QStringLiteral("Done"), UIControlStateNormal);
  m_doneButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
  m_doneButton->sizeToFit();
  const auto self = std::static_pointer_cast<SKStoreProductViewController>(shared_from_this());
  m_doneButton->addTargetActionForControlEvents(self, QStringLiteral("done"), &SKStoreProductViewController::done,
                                                UIControlEventTouchUpInside);
  view()->addSubview(m_doneButton);
  m_titleLabel = std::make_shared<UILabel>();
  m_titleLabel->setFont(UIFont::boldSystemFontOfSize(20));
  m_titleLabel->setNumberOfLines(0);
  view()->addSubview(m_titleLabel);
  m_detailLabel = std::make_shared<UILabel>();
  m_detailLabel->setFont(UIFont::systemFontOfSize(15));
  m_detailLabel->setTextColor(UIColor::colorWithWhite(0.4, 1));
  m_detailLabel->setNumberOfLines(0);
  view()->addSubview(m_detailLabel);
  m_spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  m_spinner->setHidesWhenStopped(true);
  view()->addSubview(m_spinner);
  if (m_lookup && !m_error && m_titleLabel->text().isEmpty()) m_spinner->startAnimating();
}

void SKStoreProductViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect b = view()->bounds();
  const CGSize done = m_doneButton->frame().size;
  m_doneButton->setFrame(CGRectMake(b.size.width - 15 - done.width, 27, done.width, done.height));
  const CGFloat width = std::max<CGFloat>(0, b.size.width - 40);
  const CGSize title = m_titleLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  m_titleLabel->setFrame(CGRectMake(20, kSKStoreProductViewController_barHeight + 20, width, title.height));
  const CGSize detail = m_detailLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  m_detailLabel->setFrame(CGRectMake(20, CGRectGetMaxY(m_titleLabel->frame()) + 6, width, detail.height));
  if (const auto page = SKStoreProductViewController_itemPage(*this)) {
    const CGFloat top = CGRectGetMaxY(m_detailLabel->frame()) + 12;
    page->view()->setFrame(CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, b.size.height - top)));
  }
  const CGSize spin = m_spinner->frame().size;
  m_spinner->setFrame(CGRectMake(std::floor((b.size.width - spin.width) / 2), std::floor((b.size.height - spin.height) / 2),
                                 spin.width, spin.height));
}

void SKStoreProductViewController::loadProductWithParameters(const QVariantMap &parameters, LoadCompletion completion) {
  m_parameters = parameters;
  m_error.reset();
  const auto self = std::static_pointer_cast<SKStoreProductViewController>(shared_from_this());
  m_lookup = std::make_shared<Lookup>(self, std::move(completion));
  auto request = std::make_shared<KSItemLookupRequest>();
  request->setDelegate(m_lookup);
  request->setValueForParameter(parameters.value(SKStoreProductParameterITunesItemIdentifier),
                                KSItemLookupParameterCorvaneStoreIdentifier);
  if (isViewLoaded()) m_spinner->startAnimating();
  if (!request->start())
    m_lookup->requestDidFailWithError(request, NSError::errorWithDomain(kSKErrorDomain, 0, {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("The sheet names no store item.")}}));
}

void SKStoreProductViewController::show(const QString &title, const QString &detail, const NSErrorPtr &error) {
  view();
  m_error = error;
  m_spinner->stopAnimating();
  m_titleLabel->setText(error ? QStringLiteral("Cannot Connect to Store") : title);
  m_detailLabel->setText(error ? error->localizedDescription() : detail);
  // The item's store page below its title; none after a failure.
  if (const auto page = SKStoreProductViewController_itemPage(*this)) {
    page->willMoveToParentViewController(nullptr);
    page->view()->removeFromSuperview();
    page->removeFromParentViewController();
  }
  const quint64 item = error ? 0 : m_parameters.value(SKStoreProductParameterITunesItemIdentifier).toULongLong();
  if (item) {
    KSMutableURLRequestProperties properties(SKStoreProductViewController_itemPageURL(item));
    properties.setTimeoutInterval(15);
    auto page = std::make_shared<KUStorePageViewController>();
    page->setURLRequestProperties(properties);
    addChildViewController(page);
    view()->addSubview(page->view());
    page->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
  }
  view()->setNeedsLayout();
}

void SKStoreProductViewController::done() {
  if (const auto delegate = m_delegate.lock())
    delegate->productViewControllerDidFinish(std::static_pointer_cast<SKStoreProductViewController>(shared_from_this()));
}

QString SKStoreProductViewController::shownTitle() const { return m_titleLabel ? m_titleLabel->text() : QString(); }
QString SKStoreProductViewController::shownError() const { return m_error ? m_error->localizedDescription() : QString(); }
