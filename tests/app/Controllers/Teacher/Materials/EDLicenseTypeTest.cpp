// The licence list from the server constants and the chooser's rows.

#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../LaunchedScreens.h"
#include "TouchWindowTest.h"

#include "Controllers/Teacher/Materials/EDLicenseType.h"
#include "Controllers/Teacher/Materials/EDLicenseViewController.h"
#include "Controllers/Teacher/Materials/EDMaterialLicenseCell.h"
#include "Foundation/NSJSONSerialization.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRServerConstants.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"

using namespace lumora::test;

namespace {

class EDLicenseTypeTest : public TouchWindowTest {
protected:
  static void serverSends(const char *json) {
    const LMRObjectMapper mapper{1};
    LMRQXSession::sharedInstance()->setServerConstants(
        mapper.newObjectFromJSONObject<LMRServerConstants>(NSJSONSerialization::JSONObjectWithData(json)));
  }
};

class InfoTaps : public EDMaterialLicenseCellDelegate {
public:
  void didTapLicenseInfoButton(const EDMaterialLicenseCellPtr &cell) override { tapped.push_back(cell); }
  std::vector<EDMaterialLicenseCellPtr> tapped;
};

} // namespace

// Constants that arrive late still give a list; nameless entries are left out; lookups are exact.
TEST_F(EDLicenseTypeTest, ListFromLateConstantsAndExactLookups) {
  LMRQXSession::sharedInstance()->setServerConstants(nullptr);
  EXPECT_TRUE(EDLicenseType::getLicenses().empty());
  serverSends(R"({"creativeCommons":[]})");
  EXPECT_TRUE(EDLicenseType::getLicenses().empty()) << "an empty list is not kept";

  serverSends(R"json({"creativeCommons":[
      {"code":"by","name":"Attribution","symbol":"BY","localized":"Namensnennung"},
      {"code":"anon","name":"","symbol":"?"},
      {"code":"pd","name":"Public Domain","localized":""},
      {"code":"BY","name":"Attribution (upper)","symbol":"B"}]})json");
  const auto licenses = EDLicenseType::getLicenses();
  ASSERT_EQ(licenses.size(), 3u);
  EXPECT_EQ(licenses[0]->shortName(), "by");
  EXPECT_EQ(licenses[0]->symbol(), "BY");
  EXPECT_EQ(licenses[0]->description(), "Namensnennung");
  EXPECT_EQ(licenses[1]->shortName(), "pd");
  EXPECT_TRUE(licenses[1]->symbol().isEmpty());
  EXPECT_FALSE(licenses[1]->description().isEmpty()) << "from the string table under its name";
  EXPECT_EQ(licenses[2]->name(), "Attribution (upper)");

  serverSends(R"({"creativeCommons":[{"code":"other","name":"Other"}]})");
  EXPECT_EQ(EDLicenseType::getLicenses(), licenses) << "built once";

  struct Lookup {
    QString code;
    const char *found;
  };
  const Lookup lookups[] = {{"by", "by"}, {"BY", "BY"}, {"By", nullptr}, {"\"by\"", nullptr},
                            {" by", nullptr}, {"other", nullptr}, {QString(), nullptr}};
  for (const Lookup &l : lookups) {
    const auto found = EDLicenseType::lookupLicenseFromShortName(l.code);
    EXPECT_EQ(found ? found->shortName().toStdString() : std::string("none"), l.found ? l.found : "none")
        << l.code.toStdString();
  }
}

// Name above symbol from 10 points, or the name alone centred; the info button at the right edge;
// the check mark only on the chosen row; the info button tells the delegate.
TEST_F(EDLicenseTypeTest, LicenceRowLayoutCheckMarkAndInfo) {
  window->makeKeyAndVisible();
  const auto taps = std::make_shared<InfoTaps>();
  auto row = [&](const QString &name, const QString &symbol, bool selected, CGFloat y) {
    auto cell = std::make_shared<EDMaterialLicenseCell>();
    cell->setFrame(CGRectMake(0, y, 320, 60));
    cell->setDelegate(taps);
    cell->licenseTitle()->setText(name);
    cell->licenseSymbol()->setText(symbol);
    cell->setIsSelected(selected);
    window->addSubview(cell);
    cell->layoutIfNeeded();
    return cell;
  };
  const auto withSymbol = row("Attribution", "BY", true, 0);
  const auto nameOnly = row("Public Domain", "", false, 60);
  EXPECT_EQ(withSymbol->selectionStyle(), UITableViewCellSelectionStyleNone);
  EXPECT_TRUE(withSymbol->hasSymbol());
  EXPECT_FALSE(nameOnly->hasSymbol());
  EXPECT_EQ(withSymbol->infoButton()->frame(), CGRectMake(320 - 44 - 7, 8, 44, 44));
  EXPECT_EQ(withSymbol->licenseTitle()->frame().origin, CGPointMake(40, 10));
  EXPECT_EQ(withSymbol->licenseTitle()->frame().size.width, 320 - 51 - 40);
  EXPECT_EQ(withSymbol->licenseSymbol()->frame().origin.y, CGRectGetMaxY(withSymbol->licenseTitle()->frame()));
  const CGRect title = nameOnly->licenseTitle()->frame();
  EXPECT_NEAR(title.origin.y, (60 - title.size.height) / 2, 0.5) << "centred without a symbol";
  EXPECT_FALSE(withSymbol->selectionImage()->isHidden());
  EXPECT_EQ(withSymbol->selectionImage()->frame().origin.x, 10);
  EXPECT_TRUE(nameOnly->selectionImage()->isHidden());

  nameOnly->setIsSelected(true);
  nameOnly->setNeedsLayout();
  nameOnly->layoutIfNeeded();
  EXPECT_FALSE(nameOnly->selectionImage()->isHidden());

  UIEventGenerator(window).tapView(withSymbol->infoButton());
  ASSERT_EQ(taps->tapped.size(), 1u);
  EXPECT_EQ(taps->tapped[0], withSymbol);
}

// Without the profile screens the chooser is not there, and says so once.
TEST_F(EDLicenseTypeTest, ChooserWithoutItsScreenIsNil) {
  EXPECT_EQ(EDLicenseViewController::make(nullptr), nullptr);
}

// Three rows of the chooser: with a symbol and chosen, with a symbol, and a name alone.
TEST_F(EDLicenseTypeTest, LicenceRowsPicture) {
  window->setBackgroundColor(UIColor::whiteColor());
  window->makeKeyAndVisible();
  const struct {
    const char *name, *symbol;
    bool selected;
  } rows[] = {{"Attribution", "CC BY", true}, {"Attribution-ShareAlike", "CC BY-SA", false}, {"Public Domain", "", false}};
  CGFloat y = 0;
  for (const auto &r : rows) {
    auto cell = std::make_shared<EDMaterialLicenseCell>();
    cell->setFrame(CGRectMake(0, y, 320, 60));
    cell->licenseTitle()->setText(QString::fromUtf8(r.name));
    cell->licenseSymbol()->setText(QString::fromUtf8(r.symbol));
    cell->setIsSelected(r.selected);
    window->addSubview(cell);
    y += 60;
  }
  EXPECT_TRUE(matchesGolden(screenPicture(*window).copy(0, 0, 320, 180), QStringLiteral("licence-rows"),
                            QStringLiteral("teacher")));
}
