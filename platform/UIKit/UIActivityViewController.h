#pragma once
// The system share sheet over a list of items (item sources, asked on the main thread). It offers
// message (when texts can be sent), mail (when mail can be sent), print and copy, less the excluded
// types; an activity asks every item for its value, then message and mail open their composers
// with the texts (mail with the subject, HTML when the text is a document), print renders the
// first print formatter among the items (else the texts) to a PDF in the outbox, and copy puts the
// text on the general pasteboard. The completion hears the type and whether it was carried out,
// once; cancelling answers a null type.

#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Mail/MFMessageComposeViewController.h"
#include "UIKit/UIActivity.h"
#include "UIKit/UIActivityItemSource.h"
#include "UIKit/UIViewController.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class UIActivityViewController : public UIViewController,
                                 public MFMailComposeViewControllerDelegate,
                                 public MFMessageComposeViewControllerDelegate {
public:
  using CompletionHandler = std::function<void(const QString &activityType, bool completed)>;

  explicit UIActivityViewController(std::vector<std::shared_ptr<UIActivityItemSource>> activityItems);

  const QStringList &excludedActivityTypes() const { return m_excluded; }
  void setExcludedActivityTypes(const QStringList &types) { m_excluded = types; }
  void setCompletionHandler(CompletionHandler handler) { m_completion = std::move(handler); }

  // The activities offered, in the sheet's order.
  QStringList availableActivityTypes() const;
  // What the items answer for the type (nil answers left out), and the first subject given.
  QVariantList activityItemsForActivityType(const QString &activityType);
  QString subjectForActivityType(const QString &activityType);

  // A tap on the activity's button: false when it is not offered.
  bool performActivity(const QString &activityType);
  // The sheet's Cancel.
  void cancel();

  void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                           const NSErrorPtr &error) override;
  void messageComposeDidFinishWithResult(MFMessageComposeViewController *controller,
                                         MessageComposeResult result) override;
  // The PDF the last Print wrote.
  const QString &lastPrintedPath() const { return m_lastPrintedPath; }

private:
  std::shared_ptr<UIActivityViewController> selfPtr();
  void finish(const QString &activityType, bool completed);
  // The composer takes the sheet's place; false when the sheet was never presented.
  bool presentComposer(const UIViewControllerPtr &composer, const QString &activityType);

  std::vector<std::shared_ptr<UIActivityItemSource>> m_items;
  QStringList m_excluded;
  CompletionHandler m_completion;
  QString m_composerActivity;
  QString m_lastPrintedPath;
};

using UIActivityViewControllerPtr = std::shared_ptr<UIActivityViewController>;
