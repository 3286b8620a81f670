#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRConstants.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSJSONSerialization.h"

#include "LumoraTest.h"

#include <gtest/gtest.h>

namespace {

using lumora::test::LumoraTest;

class LMRServerConstantsTest : public LumoraTest {
protected:
  LMRServerConstantsPtr constants() const {
    return mapper.newObjectFromJSONObject<LMRServerConstants>(NSJSONSerialization::JSONObjectWithData(R"({
      "institutionTypes":[{"name":"K12","code":1},{"name":"Uni","code":2},{"name":"Other","code":150}],
      "categories":[{"name":"Science","code":"3","children":[{"name":"Physics","code":31}]},
                    {"name":"Arts","code":4,"children":[{"name":"Music","code":41},"junk"]}],
      "languages":[{"name":"English","code":"en","localized":"   "},{"name":"German","code":"de","localized":"Deutsch"}],
      "userRoles":[{"name":"r"}]})"));
  }
  const LMRObjectMapper mapper{1};
};

TEST_F(LMRServerConstantsTest, InstitutionTypeCodesShiftInMemoryAndBack) {
  const auto all = constants();
  ASSERT_TRUE(all);
  QList<long long> codes;
  for (const auto &type : all->institutionTypes())
    codes << type->code().toLongLong();
  EXPECT_EQ(codes, (QList<long long>{100, 101, 150}));
  QList<long long> sent;
  for (const auto &type : mapper.JSONObjectFromObject(all).toMap().value(QStringLiteral("institutionTypes")).toList())
    sent << type.toMap().value(QStringLiteral("code")).toLongLong();
  EXPECT_EQ(sent, (QList<long long>{1, 2, 150}));
  EXPECT_EQ(all->institutionTypes()[0]->code().toLongLong(), 100);
}

TEST_F(LMRServerConstantsTest, Lookups) {
  const auto all = constants();
  EXPECT_EQ(all->lookupForEduLevel(0)->name(), QStringLiteral("K12"));
  EXPECT_EQ(all->lookupForEduLevel(1)->name(), QStringLiteral("Uni"));
  EXPECT_EQ(all->lookupForEduLevel(150)->name(), QStringLiteral("Other"));
  EXPECT_FALSE(all->lookupForEduLevel(9));
  // Categories are looked up by number: a text code does not match.
  EXPECT_FALSE(all->lookupForCategory(3));
  const auto arts = all->lookupForCategory(4);
  ASSERT_TRUE(arts);
  EXPECT_EQ(arts->children().size(), 1);
  EXPECT_EQ(all->lookupForSubcategory(41, arts)->name(), QStringLiteral("Music"));
  EXPECT_FALSE(all->lookupForSubcategory(41, nullptr));
  EXPECT_EQ(all->lookupForLanguage(QStringLiteral("de"))->localizedName(), QStringLiteral("Deutsch"));
  EXPECT_EQ(all->lookupForLanguage(QStringLiteral("en"))->localizedName(), QStringLiteral("English"));
  EXPECT_FALSE(all->lookupForLanguage(QStringLiteral("e\"n")));
  EXPECT_EQ(all->categories()[0]->codeAsNumber().toLongLong(), 3);
}

TEST_F(LMRServerConstantsTest, RoleTypesAndInstitutionEquality) {
  EXPECT_EQ(LMRConstants::teacherRoleTypeForRoleString(QStringLiteral("editor")), 1u);
  EXPECT_EQ(LMRConstants::teacherRoleTypeForRoleString(QStringLiteral("outgoing_transfer")), 6u);
  EXPECT_EQ(LMRConstants::teacherRoleTypeForRoleString(QStringLiteral("incoming_TRANSFER")), 5u);
  EXPECT_EQ(LMRConstants::teacherRoleTypeForRoleString(QString()), 0u);

  auto a = std::make_shared<LMRInstitution>();
  a->setTarvidId(12);
  a->setName(QStringLiteral("College"));
  a->setIsAffiliated(true);
  auto b = LMRInstitution::initWithInstitution(a);
  EXPECT_TRUE(a->isEqualToInstitution(b));
  b->setIsAffiliated(1);
  EXPECT_TRUE(a->isEqualToInstitution(b));
  b->setName(QString());
  EXPECT_FALSE(a->isEqualToInstitution(b));
  EXPECT_FALSE(b->isEqualToInstitution(b));
}

} // namespace
