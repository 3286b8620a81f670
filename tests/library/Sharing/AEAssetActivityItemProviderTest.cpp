// Share items of a book and its annotations: the citation's parts, the short recommendation's
// fall-backs, what the share entry expands into, the excerpt's word limit, the message text, and
// the store links of a store book (looked up once, the services' lengths around the short link)
// against the fixture's catalogue over TLS.

#include "StoreFixtureTest.h"

#include "Sharing/AEAssetActivityItemProvider.h"

#include "Foundation/dispatch.h"
#include "UIKit/UIActivity.h"
#include "UIKit/UIMarkupTextPrintFormatter.h"

#include <atomic>

using namespace lumora::test;

namespace {

using Properties = QVariantMap;

AEAssetActivityItemProviderSource::PropertySource sourceOf(const Properties &properties,
                                                           std::shared_ptr<QStringList> asked = nullptr) {
  return [properties, asked](const QString &, const QString &key) {
    if (asked) *asked << key;
    return properties.value(key);
  };
}

Properties book(const QString &storeId = {}) {
  Properties p{{kAEAssetActivityItemProviderPropertyTitle, QStringLiteral("Tides")},
               {kAEAssetActivityItemProviderPropertyAuthor, QStringLiteral("Mira Kell")}};
  if (!storeId.isNull()) p.insert(kAEAssetActivityItemProviderPropertyStoreId, storeId);
  return p;
}

struct Highlight : AEAnnotationProtocol {
  QString selected, note;
  NSInteger annotationType() const override { return 2; }
  QString annotationLocation() const override { return {}; }
  QString annotationNote() const override { return note; }
  QString annotationRepresentativeText() const override { return {}; }
  QString annotationSelectedText() const override { return selected; }
  QString annotationUuid() const override { return {}; }
  std::optional<NSDate> annotationCreationDate() const override { return {}; }
  std::optional<NSDate> annotationModificationDate() const override { return {}; }
  NSInteger annotationStyle() const override { return 1; }
};

std::shared_ptr<Highlight> highlight(const QString &selected, const QString &note = {}) {
  auto h = std::make_shared<Highlight>();
  h->selected = selected;
  h->note = note;
  return h;
}

QString words(int count) {
  QStringList list;
  for (int i = 1; i <= count; ++i) list << QStringLiteral("w%1").arg(i);
  return list.join(u' ');
}

QStringList typesOf(const std::vector<QVActivityObjectPtr> &providers) {
  QStringList types;
  for (const auto &p : providers) {
    if (auto source = std::dynamic_pointer_cast<QVActivityItemSource>(p))
      types << source->supportedActivityTypes().join(u'+');
    else if (auto social = std::dynamic_pointer_cast<AEAssetFacebookActivityItemProvider>(p))
      types << social->supportedActivityTypes().join(u'+');
    else if (auto note = std::dynamic_pointer_cast<AEAnnotationSocialActivityItemProvider>(p))
      types << note->supportedActivityTypes().join(u'+');
  }
  return types;
}

QVariant itemOf(const QVActivityObjectPtr &provider, const QString &type) {
  return std::dynamic_pointer_cast<QVActivityItemSource>(provider)->itemForSheetActivityType(nullptr, type);
}

} // namespace

class AEAssetActivityItemProviderTest : public LumoraTest {};

TEST_F(AEAssetActivityItemProviderTest, CitationParts) {
  struct Case {
    const char *name;
    Properties properties;
    NSRange pages;
    QString expected;
  };
  const std::vector<Case> cases{
      {"two-word author, pages 12-5", book(), NSMakeRange(12, 3), QStringLiteral("Kell, Mira. “Tides.” 12-5. Paginet. ")},
      {"one page", book(), NSMakeRange(12, 0), QStringLiteral("Kell, Mira. “Tides.” 12. Paginet. ")},
      {"three words, title with its period, no pages",
       {{kAEAssetActivityItemProviderPropertyAuthor, QStringLiteral("Ana de Luz")},
        {kAEAssetActivityItemProviderPropertyTitle, QStringLiteral(" Tides.\t")}},
       NSNotFoundRange(), QStringLiteral("Ana de Luz. “Tides.” Paginet. ")},
      {"one word, publisher and year, version",
       {{kAEAssetActivityItemProviderPropertyAuthor, QStringLiteral("Mira")},
        {kAEAssetActivityItemProviderPropertyVersion, QStringLiteral("2")},
        {kAEAssetActivityItemProviderPropertyPublisherLocation, QStringLiteral("Perth")},
        {kAEAssetActivityItemProviderPropertyPublisherName, QStringLiteral("Quay")},
        {kAEAssetActivityItemProviderPropertyPublisherYear, QStringLiteral("2020")}},
       NSNotFoundRange(), QStringLiteral("Mira. Version 2. Perth, Quay, 2020. Paginet. ")},
      {"a year alone is not cited", {{kAEAssetActivityItemProviderPropertyPublisherYear, QStringLiteral("2020")}},
       NSNotFoundRange(), QStringLiteral("Paginet. ")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AEAssetActivityItemProviderSource::citationWithPropertySource(sourceOf(c.properties), {}, {}, c.pages),
              c.expected);
  }
  // For mail the texts are escaped and the title links to the store.
  Properties hostile = book();
  hostile.insert(kAEAssetActivityItemProviderPropertyTitle, QStringLiteral("<Tides> & co"));
  EXPECT_EQ(AEAssetActivityItemProviderSource::citationWithPropertySource(
                sourceOf(hostile), {}, QStringLiteral("https://s.test/b?a=1&b=2"), NSNotFoundRange(), true),
            QStringLiteral("Kell, Mira. “<a href=\"https://s.test/b?a=1&amp;b=2\">&lt;Tides&gt; &amp; co.</a>” Paginet. "));
}

// A book outside the store ("0", not a number): no lookup, the lead-in for such books, Twitter's
// 140, and the text falling back from lead-in and byline to the title cut at a word.
TEST_F(AEAssetActivityItemProviderTest, ShortRecommendationFallsBack) {
  for (const QString &id : {QStringLiteral("0"), QStringLiteral("abc")}) {
    SCOPED_TRACE(id.toStdString());
    Properties p = book(id);
    p.insert(kAEAssetActivityItemProviderPropertyTitle, QStringLiteral("The Long Tide Of The Western Shore"));
    auto twitter = AEAssetActivityItemProviderSource::activityItemProviderWithPropertySource<
        AEAssetTwitterWeiboActivityItemProvider>(sourceOf(p));
    EXPECT_FALSE(twitter->isStoreAsset());
    EXPECT_EQ(twitter->characterLimit(), 140u);
    EXPECT_EQ(twitter->expandedItemProviders().size(), 1u);  // no URL item
    const QString lead = QStringLiteral("Check out this book:");
    const QString title = p.value(kAEAssetActivityItemProviderPropertyTitle).toString();
    EXPECT_EQ(twitter->checkOutBookWithShortCitationWithCharacterLimit(200),
              lead + QStringLiteral(" “") + title + QStringLiteral("” by Mira Kell"));
    EXPECT_EQ(twitter->checkOutBookWithShortCitationWithCharacterLimit(60), lead + u' ' + title);
    EXPECT_EQ(twitter->checkOutBookWithShortCitationWithCharacterLimit(40), title);
    EXPECT_EQ(twitter->checkOutBookWithShortCitationWithCharacterLimit(20), QStringLiteral("The Long Tide Of…"));
    auto text = AEAssetActivityItemProviderSource::activityItemProviderWithPropertySource<AEAssetTextActivityItemProvider>(
        sourceOf(p));
    EXPECT_TRUE(itemOf(text, UIActivityTypeMessage).toString().endsWith(QStringLiteral("by Mira Kell")));
    EXPECT_FALSE(itemOf(text, UIActivityTypeMail).isValid());
  }
}

TEST_F(AEAssetActivityItemProviderTest, TheEntryExpandsByWhatIsShared) {
  const QString fb = UIActivityTypePostToFacebook, tw = UIActivityTypePostToTwitter + u'+' + UIActivityTypePostToWeibo,
                mail = UIActivityTypeMail, print = UIActivityTypePrint,
                text = UIActivityTypeMessage + u'+' + UIActivityTypeCopyToPasteboard;
  AEAssetActivityItemProvider one(highlight(QStringLiteral("a quoted line")), sourceOf(book()));
  EXPECT_TRUE(one.expandedItemProviders().empty());
  EXPECT_TRUE(one.pasteboardString().isNull());
  one.citationsAllowed = true;
  EXPECT_EQ(typesOf(one.expandedItemProviders()), (QStringList{fb, tw, mail, text}));
  EXPECT_EQ(one.pasteboardString(), QStringLiteral("a quoted line"));

  AEAssetActivityItemProvider group(AEAssetActivityItemProvider::Annotations{highlight(QStringLiteral("x"))},
                                    sourceOf(book()));
  group.citationsAllowed = true;
  EXPECT_EQ(typesOf(group.expandedItemProviders()), QStringList{mail});
  group.annotations.push_back(highlight(QStringLiteral("y"), QStringLiteral("my note")));
  const auto withNote = group.expandedItemProviders();
  ASSERT_EQ(typesOf(withNote), (QStringList{mail, print}));
  // The printout never quotes, whatever the entry allows.
  const auto formatter = itemOf(withNote[1], print).value<UIMarkupTextPrintFormatterPtr>();
  ASSERT_TRUE(formatter);
  EXPECT_TRUE(formatter->markupText().contains(QStringLiteral("my note")));
  EXPECT_FALSE(formatter->markupText().contains(QStringLiteral("<td class=\"excerpt\">x")));

  AEAssetActivityItemProvider asset(sourceOf(book()));
  EXPECT_EQ(typesOf(asset.expandedItemProviders()), (QStringList{fb, tw, mail, text}));
  EXPECT_TRUE(asset.pasteboardString().startsWith(QStringLiteral("Check out this book:")));
}

// Messages: under four words bare, else quoted with the "Excerpt From" line, citation and
// copyright; the excerpt is cut after its 200th word; posts are cut to the service's length.
TEST_F(AEAssetActivityItemProviderTest, ExcerptTexts) {
  auto textFor = [](const QString &selected) {
    auto p = AEAnnotationActivityItemProviderSource::activityItemProviderSourceWithAnnotations<
        AEAnnotationTextActivityItemProvider>({highlight(selected)}, sourceOf(book()));
    return itemOf(p, UIActivityTypeCopyToPasteboard).toString();
  };
  EXPECT_EQ(textFor(QStringLiteral("one two three")), QStringLiteral("one two three"));
  EXPECT_EQ(textFor(QStringLiteral("one two three four")),
            QStringLiteral("“one two three four”\n\nExcerpt From: Kell, Mira. “Tides.” Paginet. \n"
                           "This material may be protected by copyright."));
  EXPECT_TRUE(textFor(words(150)).contains(words(150) + QStringLiteral("”")));
  const QString cut = textFor(words(250));
  EXPECT_TRUE(cut.contains(QStringLiteral("…”"))) << cut.toStdString();
  EXPECT_FALSE(cut.contains(QStringLiteral("w200 ")));
  EXPECT_FALSE(cut.contains(QStringLiteral("w201")));

  auto facebook = AEAnnotationActivityItemProviderSource::activityItemProviderSourceWithAnnotations<
      AEAnnotationFacebookActivityItemProvider>({highlight(words(150))}, sourceOf(book()));
  const auto items = facebook->expandedItemProviders();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(itemOf(items[0], UIActivityTypePostToFacebook).toString(), QStringLiteral("“") + words(150) + "”\n");
  EXPECT_EQ(itemOf(items[1], UIActivityTypePostToFacebook).toString(),
            QStringLiteral("Excerpt From:\nKell, Mira. “Tides.” Paginet. \nThis material may be protected by copyright."));
  auto twitter = AEAnnotationActivityItemProviderSource::activityItemProviderSourceWithAnnotations<
      AEAnnotationTwitterWeiboActivityItemProvider>({highlight(words(150))}, sourceOf(book()));
  EXPECT_EQ(twitter->characterLimit(), 138u);
  EXPECT_LE(twitter->socialText().size(), 140);
  EXPECT_TRUE(twitter->socialText().endsWith(QStringLiteral("…”")));
}

class AEAssetActivityItemProviderStoreTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    AEUserPublishing::sharedInstance().setCache(std::make_shared<AEUserPublishing::Cache>());
  }
  void TearDown() override {
    AEUserPublishing::sharedInstance().setCache(std::make_shared<AEUserPublishing::Cache>());
    StoreTest::TearDown();
  }
  void addBook(std::uint64_t id, bool withShortURL) {
    QVariantMap record{{QStringLiteral("productUrl"), QStringLiteral("https://store.lumora.test/book/%1").arg(id)}};
    if (withShortURL) record.insert(QStringLiteral("shortUrl"), QStringLiteral("https://s.test/%1").arg(id));
    server->scenario().catalogue()->addItem({id, QStringLiteral("book"), QStringLiteral("Book %1").arg(id), "1.0", 0,
                                             false, {}, record});
  }
  // Store answers block their caller: asked on a worker, the clock stepped meanwhile.
  template <typename Result> Result off(const std::function<Result()> &call) {
    Result result{};
    std::atomic<bool> done{false};
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
      result = call();
      done = true;
    });
    // No clock step: the store answers; its time-out must not run out under load.
    EXPECT_TRUE(runUntil([&] { return done.load(); }, 0));
    return result;
  }
  size_t lookups() const {
    size_t n = 0;
    for (const auto &r : server->requestsTo(QString::fromLatin1(FixtureHost::kStore))) n += r.path == QLatin1String("/lookup");
    return n;
  }
};

// Twitter leaves room for the attribution and the short link ("https://s.test/801" is 18
// characters: 138 − 24), or for the URL item without one (113 − 6); a link the store lacks is
// asked for once.
TEST_F(AEAssetActivityItemProviderStoreTest, StoreLinksAndTwitterLimits) {
  addBook(801, true);
  addBook(802, false);
  auto linked = AEAnnotationActivityItemProviderSource::activityItemProviderSourceWithAnnotations<
      AEAnnotationTwitterWeiboActivityItemProvider>({highlight(words(10))}, sourceOf(book(QStringLiteral("801"))));
  EXPECT_EQ(off<NSUInteger>([&] { return linked->characterLimit(); }), 114u);
  EXPECT_TRUE(off<QString>([&] { return linked->socialText(); }).endsWith(QStringLiteral("” from https://s.test/801")));
  const auto linkedItems = linked->expandedItemProviders();
  ASSERT_EQ(linkedItems.size(), 2u);
  EXPECT_FALSE(off<QVariant>([&] { return itemOf(linkedItems[1], UIActivityTypePostToTwitter); }).isValid());

  auto asked = std::make_shared<QStringList>();
  auto unlinked = AEAnnotationActivityItemProviderSource::activityItemProviderSourceWithAnnotations<
      AEAnnotationTwitterWeiboActivityItemProvider>({highlight(words(10))},
                                                    sourceOf(book(QStringLiteral("802")), asked));
  EXPECT_EQ(off<NSUInteger>([&] { return unlinked->characterLimit(); }), 107u);
  const size_t before = lookups();
  const auto askedBefore = asked->count(kAEAssetActivityItemProviderPropertyStoreShortUrl);
  EXPECT_EQ(off<NSUInteger>([&] { return unlinked->characterLimit(); }), 107u);
  EXPECT_EQ(lookups(), before);
  EXPECT_EQ(asked->count(kAEAssetActivityItemProviderPropertyStoreShortUrl), askedBefore);
  const auto items = unlinked->expandedItemProviders();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(off<QVariant>([&] { return itemOf(items[1], UIActivityTypePostToTwitter); }).value<NSURL>().absoluteString(),
            QStringLiteral("https://store.lumora.test/book/802"));

  // A store book the store has no link for: the message ends after the byline.
  auto lost = AEAssetActivityItemProviderSource::activityItemProviderWithPropertySource<AEAssetTextActivityItemProvider>(
      sourceOf(book(QStringLiteral("899"))));
  EXPECT_EQ(off<QString>([&] { return itemOf(lost, UIActivityTypeMessage).toString(); }),
            QStringLiteral("Check out this book on the PaginetStore: “Tides” by Mira Kell"));

  // A message ends with the store link.
  auto text = AEAssetActivityItemProviderSource::activityItemProviderWithPropertySource<AEAssetTextActivityItemProvider>(
      sourceOf(book(QStringLiteral("802"))));
  EXPECT_EQ(off<QString>([&] { return itemOf(text, UIActivityTypeMessage).toString(); }),
            QStringLiteral("Check out this book on the PaginetStore: “Tides” by Mira Kell https://store.lumora.test/book/802"));
}
