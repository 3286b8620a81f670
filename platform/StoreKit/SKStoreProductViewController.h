#pragma once
// The product sheet: one store item over the current screen, loaded by its parameters (the item
// identifier, or the parameters a store link gives), with a Done button that asks the delegate to
// take it away. The item comes from the store's item lookup; a failed lookup leaves the sheet up
// with its error shown and reports the error to the completion.

#include "Foundation/NSError.h"
#include "UIKit/UIViewController.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class SKStoreProductViewController;
class UIActivityIndicatorView;
class UIButton;
class UILabel;
using SKStoreProductViewControllerPtr = std::shared_ptr<SKStoreProductViewController>;

// SKStoreProductParameterITunesItemIdentifier.
extern const QString SKStoreProductParameterITunesItemIdentifier;

class SKStoreProductViewControllerDelegate {
public:
  virtual ~SKStoreProductViewControllerDelegate() = default;
  // productViewControllerDidFinish: — the Done button.
  virtual void productViewControllerDidFinish(const SKStoreProductViewControllerPtr &controller) {
    (void)controller;
  }
};

class SKStoreProductViewController : public UIViewController {
public:
  using LoadCompletion = std::function<void(bool result, const NSErrorPtr &error)>;
  SKStoreProductViewController();
  ~SKStoreProductViewController() override;

  std::shared_ptr<SKStoreProductViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<SKStoreProductViewControllerDelegate> &delegate) { m_delegate = delegate; }

  // loadProductWithParameters:completionBlock: — the completion runs on the main queue.
  void loadProductWithParameters(const QVariantMap &parameters, LoadCompletion completion);
  const QVariantMap &parameters() const { return m_parameters; }

  void loadView() override;
  void viewWillLayoutSubviews() override;

  // Platform layer: the Done button, for taps.
  std::shared_ptr<UIButton> doneButton() const { return m_doneButton; }
  QString shownTitle() const;
  QString shownError() const;

private:
  void done();
  void show(const QString &title, const QString &detail, const NSErrorPtr &error);
  class Lookup;

  std::weak_ptr<SKStoreProductViewControllerDelegate> m_delegate;
  QVariantMap m_parameters;
  std::shared_ptr<UIButton> m_doneButton;
  std::shared_ptr<UILabel> m_titleLabel;
  std::shared_ptr<UILabel> m_detailLabel;
  std::shared_ptr<UIActivityIndicatorView> m_spinner;
  std::shared_ptr<Lookup> m_lookup;
  NSErrorPtr m_error;
};
