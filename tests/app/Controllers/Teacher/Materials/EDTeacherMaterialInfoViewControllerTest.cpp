// The material info popover: which metadata rows a material gets, when Edit is offered and what
// it tells, the height without a description, and the description's detected links.

#include "../Import/ImportScreensTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Materials/EDTeacherMaterialInfoViewController.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSAttributedString.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPopoverController.h"

using namespace lumora::test;

namespace {

struct EDMaterialInfoTest_Delegate : EDTeacherMaterialInfoViewControllerDelegate {
  void didTapEditButton(const LMRMaterialPtr &material) override { edited.push_back(material); }
  std::vector<LMRMaterialPtr> edited;
};

class EDTeacherMaterialInfoTest : public ImportScreensTest {
protected:
  std::shared_ptr<EDTeacherMaterialInfoViewController> make(const QVariantMap &record, bool allowEdit = true) {
    auto info = std::make_shared<EDTeacherMaterialInfoViewController>();
    info->setMaterial(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRMaterial>(QVariant(record)));
    info->setAllowEdit(allowEdit);
    info->setDelegate(delegate);
    return info;
  }
  std::shared_ptr<EDMaterialInfoTest_Delegate> delegate = std::make_shared<EDMaterialInfoTest_Delegate>();
};

} // namespace

// Each row appears only with what it shows; a store material has neither Duration nor Edit.
TEST_F(EDTeacherMaterialInfoTest, RowsAndEditFollowTheMaterial) {
  const struct {
    const char *what;
    QVariantMap record;
    QStringList titles;
    bool edit;
  } cases[] = {
      {"uploaded video",
       {{"name", "Mitosis"}, {"mediaType", "video"}, {"materialOrigin", "upload"}, {"duration", 3600},
        {"fileSize", 1048576}},
       {"Duration", "Type", "Size"},
       true},
      {"store video",
       {{"name", "Cells"}, {"mediaType", "video"}, {"materialOrigin", "store"}, {"duration", 60}, {"category", "Science"}},
       {"Type", "Category"},
       false},
      {"no size, no type", {{"name", "Plain"}, {"fileSize", 0}, {"materialOrigin", "upload"}}, {}, true},
      {"catalogue item with its course",
       {{"name", "Lecture 1"}, {"mediaType", "audio"}, {"materialOrigin", "rss"}, {"isLumora", true}, {"feedName", "Biology 101"}},
       {"Duration", "Type", "Course"},
       true},
      {"feed name without the catalogue", {{"name", "Episode"}, {"materialOrigin", "rss"}, {"feedName", "Pod"}}, {}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto info = make(c.record);
    info->view();
    QStringList titles = info->metadataTitles();
    for (auto &t : titles) t.replace(u'_', u' ');
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(info->metadataFields().size(), c.titles.size());
    EXPECT_EQ(bool(info->navigationItem()->rightBarButtonItem()), c.edit);
    EXPECT_EQ(info->navigationItem()->title(), "Material Info");
  }
  const auto readOnly = make(cases[0].record, false);
  readOnly->view();
  EXPECT_FALSE(readOnly->navigationItem()->rightBarButtonItem()) << "no Edit when not allowed";
}

// Without a description the popover ends 15 points below the table and has no second line; with
// one, its web address and telephone number are links, and the popover is shown as callers do.
TEST_F(EDTeacherMaterialInfoTest, DescriptionLinksAndHeight) {
  const auto bare = make({{"name", "Plain"}, {"mediaType", "doc"}, {"materialOrigin", "upload"}});
  bare->view();
  EXPECT_FALSE(bare->bottomBorder()->superview());
  EXPECT_EQ(bare->preferredContentSize().height, std::round(CGRectGetMaxY(bare->metadataView()->frame()) + 15));
  EXPECT_EQ(bare->preferredContentSize().width, 320);

  const auto info = make({{"name", "Cell walls and membranes of plant cells"},
                          {"artistName", "R. Hooke"},
                          {"mediaType", "doc"},
                          {"materialOrigin", "upload"},
                          {"fileSize", 48213},
                          {"description", "<p>Read <b>chapter 2</b> at www.other.test/cells or call 555-0142.</p>"}});
  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto navigation = std::make_shared<UINavigationController>(info);
  auto popover = std::make_shared<UIPopoverController>(navigation);
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(CGRectMake(600, 100, 20, 20), root->view(),
                                                                      UIPopoverArrowDirectionRight, false);
  settle();
  EXPECT_TRUE(info->bottomBorder()->superview());
  EXPECT_EQ(info->preferredContentSize().height, CGRectGetMaxY(info->descriptionTextView()->UIView::frame()));
  QStringList links;
  const auto shown = info->descriptionTextView()->attributedText();
  for (NSUInteger at = 0; at < shown->length();) {
    NSRange range{};
    const QVariant link = shown->attributeAtIndex(NSLinkAttributeName, at, &range);
    if (link.isValid()) links.append(shown->string().mid(qsizetype(range.location), qsizetype(range.length)));
    at = range.location + std::max<NSUInteger>(range.length, 1);
  }
  EXPECT_EQ(links, (QStringList{"www.other.test/cells", "555-0142"}));
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("material-info-popover"), QStringLiteral("teacher")));

  info->didTapEdit();
  ASSERT_EQ(delegate->edited.size(), 1u);
  EXPECT_EQ(delegate->edited[0], info->material());
  popover->dismissPopoverAnimated(false);
}
