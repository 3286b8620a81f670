#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRCourseTeacher.h"
#include "Teacher/LMRObjectMapper.h"

#include "Foundation/NSJSONSerialization.h"

#include "LumoraTest.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using lumora::test::LumoraTest;

class LMRTeacherTest : public LumoraTest {
protected:
  LMRTeacherPtr teacherFrom(const char *json) const {
    return mapper.newObjectFromJSONObject<LMRTeacher>(NSJSONSerialization::JSONObjectWithData(QByteArray(json)));
  }
  const LMRObjectMapper mapper{1};
};

QString base64JPEG(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG");
  return QString::fromLatin1(bytes.toBase64());
}

TEST_F(LMRTeacherTest, PictureInlinedAsBase64OrGivenAsWebAddress) {
  struct Case {
    QString imageURL;
    bool base64;
    bool picture;
  };
  const Case cases[] = {
      {QStringLiteral("https://img.lumora.test/t.jpg"), false, false},
      {QStringLiteral("http://img.lumora.test/t.jpg"), false, false},
      {base64JPEG(4, 3), true, true},
      // Only "http://" and "https://" count as web addresses.
      {QStringLiteral("http:img.lumora.test"), true, false},
      {QStringLiteral("not base64 !!"), true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.imageURL.left(40).toStdString());
    auto teacher = std::make_shared<LMRTeacher>();
    teacher->setImageURL(c.imageURL);
    EXPECT_EQ(teacher->isImageURLBase64EncodedImage(), c.base64);
    const auto image = teacher->profileImage();
    EXPECT_EQ(bool(image), c.picture);
    if (image) {
      EXPECT_EQ(image->size().width, 4);
    }
  }
  EXPECT_FALSE(std::make_shared<LMRTeacher>()->isImageURLBase64EncodedImage());
}

TEST_F(LMRTeacherTest, BiographyCarriesBreakTagsOutAndLineFeedsForEditing) {
  auto teacher = std::make_shared<LMRTeacher>();
  teacher->setDescription(QStringLiteral("Line one\nLine two"));
  EXPECT_EQ(teacher->description(), QStringLiteral("Line one<br/>Line two"));
  EXPECT_EQ(teacher->descriptionWithNewLines(), QStringLiteral("Line one\nLine two"));
  // The JSON and every copy carry the tag.
  EXPECT_EQ(mapper.JSONObjectFromObject(teacher).toMap().value(QStringLiteral("description")).toString(),
            QStringLiteral("Line one<br/>Line two"));

  teacher->setDescription(QStringLiteral("a<br>b<br/>c<br />d<BR>e"));
  EXPECT_EQ(teacher->descriptionWithNewLines(), QStringLiteral("a\nb\nc\nd<BR>e"));
  teacher->setDescription(QStringLiteral("plain"));
  EXPECT_EQ(teacher->descriptionWithNewLines(), QStringLiteral("plain"));
  teacher->setDescription(QString());
  EXPECT_TRUE(teacher->description().isNull());
}

TEST_F(LMRTeacherTest, InstitutionTypeIsOffsetInMemoryAndAccountIDReadsSixtyFourBits) {
  auto teacher = teacherFrom(R"({"institutionType":3,"zelvarId":"12345678901"})");
  ASSERT_TRUE(teacher);
  EXPECT_EQ(teacher->institutionType().toLongLong(), 102);
  EXPECT_EQ(teacher->zelvarId().toLongLong(), 12345678901LL);
  const QVariantMap json = mapper.JSONObjectFromObject(teacher).toMap();
  EXPECT_EQ(json.value(QStringLiteral("institutionType")).toLongLong(), 3);
  EXPECT_EQ(teacher->institutionType().toLongLong(), 102);

  teacher = teacherFrom(R"({"firstName":"Ada"})");
  EXPECT_EQ(teacher->institutionType().toLongLong(), 99);
  EXPECT_EQ(teacher->zelvarId().toLongLong(), 0);
  teacher = teacherFrom(R"({"zelvarId":98765432109})");
  EXPECT_EQ(teacher->zelvarId().toLongLong(), 98765432109LL);
}

TEST_F(LMRTeacherTest, RoleTypesAffiliationAndNames) {
  struct Case {
    const char *role;
    NSUInteger type;
  };
  for (const Case c : {Case{"owner", 4}, Case{"OWNER", 4}, Case{"Editor", 1}, Case{"requested", 2},
                       Case{"EDITOR_DECLINED", 3}, Case{"outgoing_transfer", 6}, Case{"", 0}, Case{"guest", 0}}) {
    SCOPED_TRACE(c.role);
    auto teacher = std::make_shared<LMRCourseTeacher>();
    teacher->setRole(QString::fromLatin1(c.role));
    EXPECT_EQ(teacher->teacherRoleType(), c.type);
    EXPECT_EQ(teacher->teacherRoleType(), c.type);
  }
  // A known type is kept after the role changes; 0 is worked out again.
  auto teacher = std::make_shared<LMRCourseTeacher>();
  EXPECT_EQ(teacher->teacherRoleType(), 0u);
  teacher->setRole(QStringLiteral("OWNER"));
  EXPECT_EQ(teacher->teacherRoleType(), 4u);
  teacher->setRole(QStringLiteral("EDITOR"));
  EXPECT_EQ(teacher->teacherRoleType(), 4u);

  auto profile = teacherFrom(R"({"institutions":[{"name":"A","isAffiliated":false},{"name":"B","isAffiliated":1}],
                                 "firstName":"Ada","lastName":"Byron","salutation":"Dr.","userFriendlyFullName":"AB"})");
  EXPECT_TRUE(profile->isAffiliated());
  EXPECT_FALSE(teacherFrom(R"({"institutions":[{"isAffiliated":false}]})")->isAffiliated());
  EXPECT_EQ(profile->fullName(), QStringLiteral("Ada Byron"));
  EXPECT_EQ(profile->fullNameWithSalutation(true), QStringLiteral("Dr. Ada Byron"));
  EXPECT_EQ(profile->friendlyName(), QStringLiteral("Dr. Ada Byron"));
  profile->setFirstName(QStringLiteral("Augusta"));
  EXPECT_EQ(profile->friendlyName(), QStringLiteral("Dr. Ada Byron"));

  auto nameless = teacherFrom(R"({"userFriendlyFullName":"Server Name","salutation":"Dr."})");
  EXPECT_EQ(nameless->fullName(), QStringLiteral("Server Name"));
  EXPECT_EQ(nameless->fullNameWithSalutation(true), QStringLiteral("Server Name"));
  EXPECT_TRUE(nameless->friendlyName().isEmpty());
}

} // namespace
