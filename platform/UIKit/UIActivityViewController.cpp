#include "UIKit/UIActivityViewController.h"

#include "Foundation/NSURL.h"
#include "Services/Pasteboard/UIPasteboard.h"
#include "UIKit/UIMarkupTextPrintFormatter.h"

UIActivityViewController::UIActivityViewController(std::vector<std::shared_ptr<UIActivityItemSource>> activityItems)
    : m_items(std::move(activityItems)) {}

std::shared_ptr<UIActivityViewController> UIActivityViewController::selfPtr() {
  return std::static_pointer_cast<UIActivityViewController>(shared_from_this());
}

QStringList UIActivityViewController::availableActivityTypes() const {
  QStringList types;
  if (MFMessageComposeViewController::canSendText()) types << UIActivityTypeMessage;
  if (MFMailComposeViewController::canSendMail()) types << UIActivityTypeMail;
  types << UIActivityTypePrint << UIActivityTypeCopyToPasteboard;
  QStringList offered;
  for (const QString &type : types)
    if (!m_excluded.contains(type)) offered << type;
  return offered;
}

QVariantList UIActivityViewController::activityItemsForActivityType(const QString &activityType) {
  QVariantList values;
  const auto self = selfPtr();
  for (const auto &item : m_items) {
    // The placeholder asked first, as the sheet learns what each item is.
    (void)item->activityViewControllerPlaceholderItem(self);
    const QVariant value = item->itemForActivityType(self, activityType);
    if (value.isValid()) values << value;
  }
  return values;
}

QString UIActivityViewController::subjectForActivityType(const QString &activityType) {
  const auto self = selfPtr();
  for (const auto &item : m_items) {
    const QString subject = item->subjectForActivityType(self, activityType);
    if (!subject.isNull()) return subject;
  }
  return {};
}

bool UIActivityViewController::performActivity(const QString &activityType) {
  if (!availableActivityTypes().contains(activityType)) return false;
  const QVariantList values = activityItemsForActivityType(activityType);
  QStringList texts;
  UIMarkupTextPrintFormatterPtr formatter;
  for (const QVariant &value : values) {
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) texts << value.toString();
    else if (value.metaType() == QMetaType::fromType<NSURL>() && !value.value<NSURL>().isNil())
      texts << value.value<NSURL>().absoluteString();
    else if (value.metaType() == QMetaType::fromType<UIMarkupTextPrintFormatterPtr>() && !formatter)
      formatter = value.value<UIMarkupTextPrintFormatterPtr>();
  }
  if (activityType == UIActivityTypeCopyToPasteboard) {
    UIPasteboard::generalPasteboard()->setString(texts.join(u'\n'));
    finish(activityType, true);
    return true;
  }
  if (activityType == UIActivityTypePrint) {
    // Texts without a formatter print as text, not as markup.
    if (!formatter)
      formatter = std::make_shared<UIMarkupTextPrintFormatter>(
          texts.join(u'\n').toHtmlEscaped().replace(u'\n', QLatin1String("<br>")));
    m_lastPrintedPath = formatter->printToOutbox();
    finish(activityType, !m_lastPrintedPath.isNull());
    return true;
  }
  if (activityType == UIActivityTypeMessage) {
    const auto composer = std::make_shared<MFMessageComposeViewController>();
    composer->setBody(texts.join(u'\n'));
    composer->setMessageComposeDelegate(std::weak_ptr<MFMessageComposeViewControllerDelegate>(selfPtr()));
    if (!presentComposer(composer, activityType)) finish(activityType, false);
    return true;
  }
  // Mail: the sheet makes way for the composer, which tells it how the mail ended.
  const auto composer = std::make_shared<MFMailComposeViewController>();
  composer->setSubject(subjectForActivityType(activityType));
  const QString body = texts.join(u'\n');
  composer->setMessageBodyIsHTML(body, body.trimmed().startsWith(QLatin1String("<html"), Qt::CaseInsensitive));
  composer->setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate>(selfPtr()));
  if (!presentComposer(composer, activityType)) finish(activityType, false);
  return true;
}

bool UIActivityViewController::presentComposer(const UIViewControllerPtr &composer, const QString &activityType) {
  const auto presenter = presentingViewController();
  if (!presenter) return false;
  m_composerActivity = activityType;
  dismissViewControllerAnimatedCompletion(false);
  presenter->presentViewControllerAnimatedCompletion(composer, true);
  return true;
}

void UIActivityViewController::didFinishWithResult(MFMailComposeViewController *controller, MFMailComposeResult result,
                                                   const NSErrorPtr &) {
  if (const auto presenter = controller->presentingViewController())
    presenter->dismissViewControllerAnimatedCompletion(true);
  finish(std::exchange(m_composerActivity, QString()),
         result == MFMailComposeResultSent || result == MFMailComposeResultSaved);
}

void UIActivityViewController::messageComposeDidFinishWithResult(MFMessageComposeViewController *controller,
                                                                 MessageComposeResult result) {
  if (const auto presenter = controller->presentingViewController())
    presenter->dismissViewControllerAnimatedCompletion(true);
  finish(std::exchange(m_composerActivity, QString()), result == MessageComposeResultSent);
}

void UIActivityViewController::cancel() {
  if (presentingViewController()) dismissViewControllerAnimatedCompletion(true);
  finish(QString(), false);
}

void UIActivityViewController::finish(const QString &activityType, bool completed) {
  if ((activityType == UIActivityTypeCopyToPasteboard || activityType == UIActivityTypePrint) &&
      presentingViewController())
    dismissViewControllerAnimatedCompletion(true);
  // Once: the handler may drop the last hold on the sheet.
  if (const CompletionHandler handler = std::exchange(m_completion, {})) handler(activityType, completed);
}
