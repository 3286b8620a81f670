// The kit's share stack: entries flattened into providers and the exclusions they leave, the block
// provider's placeholders and answers, the kit's sheet offering and running its activities (as a
// menu, and as a callout bar walked by a tap), and the mail, message and copy activities.

#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "AssetsEngine/Annotations/QVCalloutBarMenuViewController.h"
#include "Sharing/QVActivityController.h"

#include "Foundation/NSURL.h"
#include "Services/Pasteboard/UIPasteboard.h"
#include "UIKit/UIActivity.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIWindow.h"

#include <QFile>

using namespace lumora::test;

namespace {

QVariant entry(const QVActivityObjectPtr &object) { return QVariant::fromValue(object); }

std::shared_ptr<QVBlockActivityItemProvider> textProvider(const QStringList &types, const QString &text,
                                                          int *calls = nullptr) {
  auto provider = std::make_shared<QVBlockActivityItemProvider>(QStringLiteral("public.plain-text"),
                                                                [text, calls](const QString &) {
                                                                  if (calls) ++*calls;
                                                                  return QVariant(text);
                                                                });
  provider->setSupportedActivityTypes(types);
  return provider;
}

// An entry that expands into what it is given, and may be a provider itself.
class Expanding : public QVActivityItemSourceExpanding {
public:
  explicit Expanding(std::vector<QVActivityObjectPtr> providers) : m_providers(std::move(providers)) {}
  std::vector<QVActivityObjectPtr> expandedItemProviders() override { return m_providers; }

private:
  std::vector<QVActivityObjectPtr> m_providers;
};

class ExpandingProvider : public Expanding, public QVBlockActivityItemProvider {
public:
  explicit ExpandingProvider(std::vector<QVActivityObjectPtr> providers)
      : Expanding(std::move(providers)),
        QVBlockActivityItemProvider(QStringLiteral("public.plain-text"), [](const QString &) { return QVariant(); }) {
    setSupportedActivityTypes({UIActivityTypePrint});
  }
};

class QVActivityControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
    UIPasteboard::useMemoryPasteboard(true);
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    UIPasteboard::useMemoryPasteboard(false);
    LumoraTest::TearDown();
  }
  std::vector<QString> offeredTypes(const QVActivityViewControllerPtr &sheet) {
    std::vector<QString> types;
    for (const auto &activity : sheet->supportedActivities()) types.push_back(activity->activityType());
    return types;
  }
  UIWindowPtr window;
};

} // namespace

// Providers that support mail and copy leave the eight other known types excluded; expansions
// are followed to the end, an entry that is both comes before its expansion, others are dropped.
TEST_F(QVActivityControllerTest, FlatteningAndExclusions) {
  const auto mail = textProvider({UIActivityTypeMail}, QStringLiteral("m"));
  const auto copy = textProvider({UIActivityTypeCopyToPasteboard, QStringLiteral("com.other.share")},
                                 QStringLiteral("c"));
  const auto inner = std::make_shared<Expanding>(std::vector<QVActivityObjectPtr>{copy});
  const auto both = std::make_shared<ExpandingProvider>(std::vector<QVActivityObjectPtr>{inner});
  QVActivityController controller({entry(mail), QStringLiteral("plain"), entry(both)}, {});
  const auto &flat = controller.expandedActivityItems();
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[0], mail);
  EXPECT_EQ(flat[1].get(), static_cast<QVActivityItemSource *>(both.get()));
  EXPECT_EQ(flat[2], copy);
  EXPECT_EQ(controller.excludedActivityTypes(),
            (QStringList{UIActivityTypePostToFacebook, UIActivityTypePostToTwitter, UIActivityTypePostToWeibo,
                         UIActivityTypeMessage, UIActivityTypeAssignToContact, UIActivityTypeSaveToCameraRoll,
                         UIActivityTypeSendwisp}))
      << "print is supported by the entry that is both";

  QVActivityController mailAndCopy({entry(mail), entry(copy)}, {});
  EXPECT_EQ(mailAndCopy.excludedActivityTypes().size(), 8);
  const auto system = std::dynamic_pointer_cast<UIActivityViewController>(mailAndCopy.viewController());
  ASSERT_TRUE(system) << "the platform's sheet unless forced";
  EXPECT_EQ(system->excludedActivityTypes(), mailAndCopy.excludedActivityTypes());
  EXPECT_EQ(system->activityItemsForActivityType(UIActivityTypeMail), QVariantList{QStringLiteral("m")});
  EXPECT_TRUE(std::dynamic_pointer_cast<QVActivityViewController>(mailAndCopy.viewControllerForceQV(true)));

  QVActivityController none({}, {});
  EXPECT_TRUE(none.expandedActivityItems().empty());
  EXPECT_EQ(none.excludedActivityTypes(), QVActivityController::knownActivityTypes());
}

// The placeholder of each kind; an unsupported type answers nil without running the block.
TEST_F(QVActivityControllerTest, BlockProvider) {
  struct Case {
    const char *UTI;
    QMetaType placeholder;
  };
  for (const Case &c : {Case{"public.plain-text", QMetaType::fromType<QString>()},
                        Case{"public.image", QMetaType::fromType<UIImagePtr>()},
                        Case{"public.url", QMetaType::fromType<NSURL>()}, Case{"public.data", QMetaType()}}) {
    SCOPED_TRACE(c.UTI);
    QVBlockActivityItemProvider provider(QString::fromLatin1(c.UTI), [](const QString &) { return QVariant(); });
    EXPECT_EQ(provider.placeholderItemForSheet(nullptr).metaType(), c.placeholder);
  }
  EXPECT_EQ(textProvider({}, {})->placeholderItemForSheet(nullptr).toString(),
            "kPGBlockActivityItemProviderTextPlaceholder");

  int calls = 0;
  const auto provider = textProvider({UIActivityTypeMail}, QStringLiteral("body"), &calls);
  EXPECT_FALSE(provider->itemForSheetActivityType(nullptr, UIActivityTypeMessage).isValid());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(provider->itemForSheetActivityType(nullptr, UIActivityTypeMail).toString(), "body");
  EXPECT_EQ(calls, 1);
  QVBlockActivityItemProvider blockless(QStringLiteral("public.plain-text"), {});
  blockless.setSupportedActivityTypes({UIActivityTypeMail});
  EXPECT_FALSE(blockless.itemForSheetActivityType(nullptr, UIActivityTypeMail).isValid());
}

// What the kit's sheet offers for its items: only URLs give mail but no message or copy; message
// only where texts can be sent; exclusions hold; a plain entry is its own placeholder and reaches
// every activity as it is.
TEST_F(QVActivityControllerTest, OfferedActivities) {
  const QVariant url = QVariant::fromValue(NSURL::URLWithString(QStringLiteral("https://store.lumora.test/b/1")));
  const auto urlsOnly = QVViewController::make<QVActivityViewController>(QVariantList{url}, std::vector<QVActivityPtr>{});
  EXPECT_EQ(offeredTypes(urlsOnly), std::vector<QString>{UIActivityTypeMail});
  const auto mail = std::make_shared<QVActivityMail>();
  mail->prepareWithActivityItems(urlsOnly->populatedActivityItemsForActivityType(UIActivityTypeMail));
  EXPECT_EQ(mail->mailViewController()->messageBody(), "") << "URLs are not attached";

  const auto provider = textProvider({UIActivityTypeMail, UIActivityTypeCopyToPasteboard}, QStringLiteral("A & B\nC"));
  const auto sheet = QVViewController::make<QVActivityViewController>(
      QVariantList{entry(provider), QStringLiteral("!")}, std::vector<QVActivityPtr>{});
  EXPECT_EQ(sheet->placeholders(),
            (QVariantList{QStringLiteral("kPGBlockActivityItemProviderTextPlaceholder"), QStringLiteral("!")}));
  EXPECT_EQ(offeredTypes(sheet), (std::vector<QString>{UIActivityTypeMail, UIActivityTypeCopyToPasteboard}));
  writeDeviceSettings({{QStringLiteral("message.canSendText"), 1}, {QStringLiteral("mail.canSendMail"), 0}});
  EXPECT_EQ(offeredTypes(sheet), (std::vector<QString>{UIActivityTypeMessage, UIActivityTypeCopyToPasteboard}));
  sheet->setExcludedActivityTypes({UIActivityTypeCopyToPasteboard});
  EXPECT_EQ(offeredTypes(sheet), std::vector<QString>{UIActivityTypeMessage});
  EXPECT_EQ(sheet->populatedActivityItemsForActivityType(UIActivityTypeMessage), QVariantList{QStringLiteral("!")})
      << "the provider answers nothing for message";
  EXPECT_EQ(sheet->populatedActivityItemsForActivityType(UIActivityTypeMail),
            (QVariantList{QStringLiteral("A & B\nC"), QStringLiteral("!")}));
}

// Strings joined with nothing between them; mail escapes a plain text and keeps its breaks, keeps
// a document as it is, and counts a saved mail as done; a message is done only when sent; the
// completion runs once.
TEST_F(QVActivityControllerTest, MailMessageAndCopy) {
  const QVariantList items{QStringLiteral("<b>one</b>\ntwo"), QVariant::fromValue(NSURL::URLWithString("https://a.test")),
                           QStringLiteral("three")};
  const auto mail = std::make_shared<QVActivityMail>();
  mail->prepareWithActivityItems(items);
  ASSERT_TRUE(mail->activityViewController());
  EXPECT_TRUE(mail->mailViewController()->isHTML());
  EXPECT_EQ(mail->mailViewController()->messageBody(), "&lt;b&gt;one&lt;/b&gt;<br>twothree");
  mail->prepareWithActivityItems({QStringLiteral("<html><body>x</body></html>")});
  EXPECT_EQ(mail->mailViewController()->messageBody(), "<html><body>x</body></html>");
  std::vector<bool> finished;
  mail->setCompletion([&](bool completed) { finished.push_back(completed); });
  const auto composer = mail->mailViewController();
  composer->mailComposeDelegate()->didFinishWithResult(composer.get(), MFMailComposeResultSaved, nullptr);
  EXPECT_FALSE(mail->mailViewController()) << "the composer is dropped";
  EXPECT_FALSE(composer->mailComposeDelegate());
  mail->activityDidFinish(false);
  EXPECT_EQ(finished, std::vector<bool>{true}) << "once";

  for (const auto &[result, done] : {std::pair{MessageComposeResultSent, true}, {MessageComposeResultCancelled, false},
                                     {MessageComposeResultFailed, false}}) {
    const auto message = std::make_shared<QVActivityMessage>();
    message->prepareWithActivityItems(items);
    EXPECT_EQ(message->messageViewController()->body(), "<b>one</b>\ntwothree");
    std::optional<bool> heard;
    message->setCompletion([&](bool completed) { heard = completed; });
    const auto texts = message->messageViewController();
    texts->messageComposeDelegate()->messageComposeDidFinishWithResult(texts.get(), result);
    EXPECT_EQ(heard, done) << result;
  }

  const auto copy = std::make_shared<QVActivityCopy>();
  EXPECT_FALSE(copy->canPerformActivityItems({QVariant::fromValue(NSURL::URLWithString("https://a.test"))}));
  copy->prepareWithActivityItems(items);
  EXPECT_FALSE(copy->activityViewController());
  std::optional<bool> copied;
  copy->setCompletion([&](bool completed) { copied = completed; });
  copy->performActivity();
  EXPECT_EQ(copied, true);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "<b>one</b>\ntwothree");
}

// The menu sheet runs mail through the composer it presents, which Send ends; the callout bar
// (always the kit's sheet) lies over its view, runs copy by a tap and leaves when hidden.
TEST_F(QVActivityControllerTest, SheetAsMenuAndAsCalloutBar) {
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  const auto host = std::make_shared<UIViewController>();
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  const auto provider = textProvider({UIActivityTypeMail, UIActivityTypeCopyToPasteboard}, QStringLiteral("note"));
  QVActivityController controller({entry(provider)}, {});
  std::vector<std::pair<QString, bool>> ended;
  controller.setCompletionHandler([&](const QString &type, bool completed) { ended.emplace_back(type, completed); });

  const auto menu = std::static_pointer_cast<QVActivityViewController>(controller.viewControllerForceQV(true));
  host->presentViewControllerAnimatedCompletion(menu, false);
  advance(1);
  ASSERT_TRUE(menu->menuController());
  ASSERT_EQ(menu->menuController()->menuItems().size(), 2u);
  EXPECT_EQ(menu->menuController()->menuItems()[0]->title(), "Mail");
  menu->menuController()->menuItems()[0]->performActionBlock();
  advance(1);
  const auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(menu->presentedViewController());
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->messageBody(), "note");
  composer->send();
  advance(1);
  EXPECT_TRUE(QFile::exists(composer->lastWrittenPath()));
  EXPECT_FALSE(menu->presentedViewController());
  EXPECT_EQ(ended, (std::vector<std::pair<QString, bool>>{{UIActivityTypeMail, true}}));
  host->dismissViewControllerAnimatedCompletion(false);
  advance(1);

  ended.clear();
  const auto target = std::make_shared<UIView>(CGRectMake(0, 100, 320, 300));
  host->view()->addSubview(target);
  std::weak_ptr<QVActivityViewController> weakBar;
  {
    const auto bar = controller.presentFromRect(CGRectMake(100, 100, 50, 20), target);
    weakBar = bar;
    ASSERT_TRUE(bar->calloutBarMenuController());
    EXPECT_EQ(bar->view()->superview(), target);
    EXPECT_EQ(bar->view()->frame(), target->bounds());
  }
  advance(1);
  window->layoutIfNeeded();
  const auto bar = weakBar.lock();
  ASSERT_TRUE(bar) << "held while shown";
  const auto buttons = bar->calloutBarMenuController()->calloutBar()->controls();
  std::shared_ptr<UIButton> copyButton;
  for (const auto &view : buttons)
    if (const auto button = std::dynamic_pointer_cast<UIButton>(view);
        button && button->titleForState(UIControlStateNormal) == QLatin1String("Copy"))
      copyButton = button;
  ASSERT_TRUE(copyButton);
  UIEventGenerator(window).tapView(copyButton);
  advance(1);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "note");
  EXPECT_EQ(ended, (std::vector<std::pair<QString, bool>>{{UIActivityTypeCopyToPasteboard, true}}));
  EXPECT_FALSE(bar->view()->superview()) << "gone with the hidden bar";
}
