#pragma once
// The activities of the kit's own share sheet: a base with the platform activity's shape, and the
// mail, message and copy activities. The sheet asks an activity whether it can work with the
// placeholder items, has it prepare with the real items, presents the composer it supplies (or
// has it perform itself) and hears the outcome once, through the completion. Items are `id`
// values (QVariant): strings, URLs, other objects; string items are joined with nothing between.
// There is no tweet activity: the platform has no tweet composer.

#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Mail/MFMessageComposeViewController.h"
#include "UIKit/UIViewController.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QVActivity;
using QVActivityPtr = std::shared_ptr<QVActivity>;

class QVActivity : public std::enable_shared_from_this<QVActivity> {
public:
  using Completion = std::function<void(bool completed)>;
  virtual ~QVActivity() = default;

  virtual QString activityType() const { return {}; }
  virtual QString activityTitle() const { return {}; }
  virtual bool canPerformActivityItems(const QVariantList &items) const;
  virtual void prepareWithActivityItems(const QVariantList &items);
  // The screen to present; null: the sheet calls performActivity.
  virtual UIViewControllerPtr activityViewController() const { return nullptr; }
  virtual void performActivity() {}

  const Completion &completion() const { return m_completion; }
  void setCompletion(Completion completion) { m_completion = std::move(completion); }
  // Calls the completion once and drops it: a second call does nothing.
  void activityDidFinish(bool completed);

  // What the activities test and join.
  static bool hasString(const QVariantList &items);
  static bool hasURL(const QVariantList &items);
  static QString joinedStrings(const QVariantList &items);

private:
  Completion m_completion;
};

// A mail whose body is the joined strings as HTML: a string that is no document of its own is
// escaped, its line breaks kept as "<br>". URL items are not attached.
class QVActivityMail : public QVActivity, public MFMailComposeViewControllerDelegate {
public:
  ~QVActivityMail() override;
  QString activityType() const override;
  QString activityTitle() const override { return QStringLiteral("Mail"); }
  bool canPerformActivityItems(const QVariantList &items) const override;
  void prepareWithActivityItems(const QVariantList &items) override;
  UIViewControllerPtr activityViewController() const override { return m_mailViewController; }
  const MFMailComposeViewControllerPtr &mailViewController() const { return m_mailViewController; }

  // Sent or saved counts as done.
  void didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                           const NSErrorPtr &error) override;

private:
  MFMailComposeViewControllerPtr m_mailViewController;
};

class QVActivityMessage : public QVActivity, public MFMessageComposeViewControllerDelegate {
public:
  ~QVActivityMessage() override;
  QString activityType() const override;
  QString activityTitle() const override { return QStringLiteral("Message"); }
  bool canPerformActivityItems(const QVariantList &items) const override;
  void prepareWithActivityItems(const QVariantList &items) override;
  UIViewControllerPtr activityViewController() const override { return m_messageViewController; }
  const std::shared_ptr<MFMessageComposeViewController> &messageViewController() const {
    return m_messageViewController;
  }

  // Only a sent message counts as done.
  void messageComposeDidFinishWithResult(MFMessageComposeViewController *controller,
                                         MessageComposeResult result) override;

private:
  std::shared_ptr<MFMessageComposeViewController> m_messageViewController;
};

// Puts the joined strings on the general pasteboard at once, without a screen.
class QVActivityCopy : public QVActivity {
public:
  QString activityType() const override;
  QString activityTitle() const override { return QStringLiteral("Copy"); }
  bool canPerformActivityItems(const QVariantList &items) const override { return hasString(items); }
  void prepareWithActivityItems(const QVariantList &items) override { m_text = joinedStrings(items); }
  void performActivity() override;
  const QString &text() const { return m_text; }

private:
  QString m_text;
};
