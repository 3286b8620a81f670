#include "LumoraTest.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSURL.h"
#include "Shell/Controllers/EDActivityItem.h"
#include "UIKit/UIActivity.h"

using namespace lumora::test;

namespace {

// Answers by the item's class, as the share controller does; subjects and thumbnails only when
// told to.
class ShareSource : public EDActivityItemDataSource {
public:
  QVariant itemForActivityType(const EDActivityItemPtr &item, const QString &type) override {
    asked.append(type);
    if (item->itemClass() == QMetaType::fromType<QString>()) return QStringLiteral("text for ") + type;
    if (item->itemClass() == QMetaType::fromType<NSURL>())
      return QVariant::fromValue(NSURL::URLWithString("https://x.test/c"));
    return {};
  }
  QStringList asked;
};

class SubjectSource : public ShareSource {
public:
  QString subjectForActivityType(const EDActivityItemPtr &, const QString &type) override {
    return type == UIActivityTypeMail ? QStringLiteral("A course") : QString();
  }
  UIImagePtr thumbnailForActivityTypeSuggestedSize(const EDActivityItemPtr &, const QString &, CGSize size) override {
    lastSize = size;
    return thumbnail;
  }
  UIImagePtr thumbnail = std::make_shared<UIImage>(CGImageRef(), 2, UIImageOrientationUp);
  CGSize lastSize{};
};

} // namespace

class EDActivityItemTest : public LumoraTest {};

struct PlaceholderCase {
  const char *what;
  QMetaType itemClass;
  QMetaType placeholderType; // invalid: nil
};

// The share sheet learns from the placeholder which activities can take the item.
TEST_F(EDActivityItemTest, PlaceholdersAreEmptyValuesOfTheItemsClass) {
  const auto source = std::make_shared<ShareSource>();
  const PlaceholderCase cases[] = {
      {"string", QMetaType::fromType<QString>(), QMetaType::fromType<QString>()},
      {"image", QMetaType::fromType<UIImagePtr>(), QMetaType::fromType<UIImagePtr>()},
      {"URL", QMetaType::fromType<NSURL>(), QMetaType::fromType<NSURL>()},
      {"other class", QMetaType::fromType<NSDate>(), QMetaType()},
      {"no class", QMetaType(), QMetaType()},
  };
  for (const PlaceholderCase &c : cases) {
    const auto item = std::make_shared<EDActivityItem>(c.itemClass, source);
    const QVariant placeholder = item->activityViewControllerPlaceholderItem(nullptr);
    EXPECT_EQ(placeholder.isValid(), c.placeholderType.isValid()) << c.what;
    if (!placeholder.isValid()) continue;
    EXPECT_EQ(placeholder.metaType(), c.placeholderType) << c.what;
    if (c.placeholderType == QMetaType::fromType<QString>()) {
      EXPECT_TRUE(placeholder.toString().isEmpty());
      EXPECT_FALSE(placeholder.toString().isNull()) << "the empty string, not nil";
    }
    if (c.placeholderType == QMetaType::fromType<UIImagePtr>()) {
      const auto image = placeholder.value<UIImagePtr>();
      ASSERT_TRUE(image);
      EXPECT_EQ(image->size(), CGSizeZero);
    }
  }
  EXPECT_TRUE(source->asked.isEmpty()) << "placeholders ask nobody";
}

struct AnswerCase {
  const char *what;
  bool subjects;   // the data source answers subjects and thumbnails
  bool sourceGone; // released before the sheet asks
  bool expectItem;
  bool expectSubject; // for mail
};

// The item, subject and thumbnail come from the data source; optional answers it does not give
// are nil, and so is everything once the data source is gone.
TEST_F(EDActivityItemTest, AnswersComeFromTheDataSourceWhileItLives) {
  const AnswerCase cases[] = {
      {"required only", false, false, true, false},
      {"with subjects", true, false, true, true},
      {"source released", true, true, false, false},
  };
  for (const AnswerCase &c : cases) {
    std::shared_ptr<ShareSource> source =
        c.subjects ? std::make_shared<SubjectSource>() : std::make_shared<ShareSource>();
    const auto text = std::make_shared<EDActivityItem>(QMetaType::fromType<QString>(), source);
    const auto link = std::make_shared<EDActivityItem>(QMetaType::fromType<NSURL>(), source);
    if (c.sourceGone) source.reset();

    const QVariant mailText = text->itemForActivityType(nullptr, UIActivityTypeMail);
    EXPECT_EQ(mailText.isValid(), c.expectItem) << c.what;
    if (c.expectItem) {
      EXPECT_EQ(mailText.toString(), QStringLiteral("text for ") + UIActivityTypeMail);
    }
    const QVariant url = link->itemForActivityType(nullptr, UIActivityTypePostToTwitter);
    EXPECT_EQ(url.isValid(), c.expectItem) << c.what;
    if (c.expectItem) {
      EXPECT_EQ(url.value<NSURL>().absoluteString(), QStringLiteral("https://x.test/c"));
    }

    EXPECT_EQ(text->subjectForActivityType(nullptr, UIActivityTypeMail).isNull(), !c.expectSubject) << c.what;
    EXPECT_TRUE(text->subjectForActivityType(nullptr, UIActivityTypeMessage).isNull()) << c.what;
    const UIImagePtr thumbnail =
        text->thumbnailImageForActivityTypeSuggestedSize(nullptr, UIActivityTypeMail, {60, 40});
    EXPECT_EQ(thumbnail != nullptr, c.expectSubject) << c.what;
    if (const auto withSubjects = std::dynamic_pointer_cast<SubjectSource>(source)) {
      EXPECT_EQ(withSubjects->lastSize, CGSizeMake(60, 40));
      EXPECT_EQ(withSubjects->asked, (QStringList{UIActivityTypeMail, UIActivityTypePostToTwitter}));
    }
  }
}
