// The editing forms of course content, the vocabulary of material kinds, and the course request
// bodies.

#include "Teacher/LMRCourseVersionResponse.h"
#include "Teacher/LMRCreateCourseRequest.h"
#include "Teacher/LMRListActivity.h"
#include "Teacher/LMRListTopic.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRReorderedPost.h"
#include "Teacher/LMRUpdateCourseRequest.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Text/NSString+QVAdditions.h"
#include "Foundation/NSJSONSerialization.h"

#include "LumoraTest.h"

#include <gtest/gtest.h>

namespace {

using lumora::test::LumoraTest;

class LMRTeacherContentTest : public LumoraTest {
protected:
  void TearDown() override {
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  template <class T> std::shared_ptr<T> read(const QByteArray &json) const {
    return mapper.newObjectFromJSONObject<T>(NSJSONSerialization::JSONObjectWithData(json));
  }
  QVariantMap written(const LMRModelObjectPtr &object) const { return mapper.JSONObjectFromObject(object).toMap(); }
  const LMRObjectMapper mapper{1};
};

LMRListTopicPtr LMRTeacherContentTest_row(int level, const QList<NSInteger> &path) {
  auto row = LMRListTopic::initWithIndentationLevel(level);
  row->setPosition(path);
  return row;
}

} // namespace

TEST_F(LMRTeacherContentTest, OutlineNumbersByFormatLevelAndPath) {
  struct Case {
    NSInteger format;
    int level;
    QList<NSInteger> path;
    QString number;
  } cases[] = {
      {0, 2, {1, 0, 2}, QStringLiteral("2.1.3.")}, {1, 2, {1, 0, 2}, QStringLiteral("3.")},
      {1, 1, {1, 0}, QStringLiteral("A.")},        {1, 0, {3}, QStringLiteral("IV.")},
      {1, 1, {0, 25}, QStringLiteral("Z.")},       {0, 0, {0}, QStringLiteral("1.")},
      {2, 0, {0}, QString()},                      {0, 2, {1, 0}, QString()}, // path shorter than the level
      // Letters count on past Z as the student's outline does; Roman numerals past 109.
      {1, 1, {0, 26}, QStringLiteral("AA.")},      {1, 1, {0, 27}, QStringLiteral("AB.")},
      {1, 1, {0, 701}, QStringLiteral("ZZ.")},     {1, 1, {0, 702}, QStringLiteral("AAA.")},
      {1, 0, {109}, QStringLiteral("CX.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.number.toStdString());
    EXPECT_EQ(LMRTeacherContentTest_row(c.level, c.path)->outlineNumberWithFormat(c.format), c.number);
  }
}

TEST_F(LMRTeacherContentTest, ListRowsCopyTheirSourceAndStayOffTheWire) {
  const auto row = LMRListTopic::initWithIndentationLevel(2);
  EXPECT_EQ(row->rank().toInt(), -1);
  EXPECT_EQ(row->indentationLevel().toInt(), 2);
  EXPECT_EQ(row->type(), "Topic");

  const auto topic = read<LMRTopic>(R"({"externalId":"T1","name":"Cells","rank":4,"indentationLevel":1})");
  const auto copy = LMRListTopic::initWithTopic(topic);
  EXPECT_EQ(copy->externalId(), "T1");
  EXPECT_EQ(copy->originalName(), "Cells");
  EXPECT_EQ(copy->rank().toInt(), 4);
  copy->setPosition({0, 1});
  copy->setName(QStringLiteral("Genes"));
  EXPECT_EQ(copy->originalName(), "Cells");
  const QVariantMap topicJSON = written(copy);
  EXPECT_EQ(topicJSON.value("name"), "Genes");
  EXPECT_FALSE(topicJSON.contains("position"));
  EXPECT_FALSE(topicJSON.contains("originalName"));

  const auto activity = read<LMRActivity>(R"({"externalId":"A1","materials":[{"externalId":"M1"},{"externalId":"M2"}]})");
  const auto listed = LMRListActivity::initWithActivity(activity);
  EXPECT_TRUE(listed->hasMaterials());
  EXPECT_FALSE(listed->showDeepLinkDetails());
  listed->setShowDeepLinkDetails(true);
  const QVariantMap activityJSON = written(listed);
  EXPECT_FALSE(activityJSON.contains("showDeepLinkDetails"));
  EXPECT_EQ(activityJSON.value("materials").toStringList(), (QStringList{"M1", "M2"}));
  EXPECT_EQ(activityJSON.value("materialsList").toList().size(), 2);
  EXPECT_FALSE(LMRListActivity::initWithActivity(nullptr)->hasMaterials());

  auto post = read<LMRPost>(R"({"externalId":"P1","topic":"T2","rankForTopic":5})");
  const auto entry = LMRReorderedPost::initWithPost(post);
  EXPECT_EQ(written(entry), (QVariantMap{{"externalId", "P1"}, {"ownerExternalId", "T2"}, {"rank", 5}}));
}

TEST_F(LMRTeacherContentTest, APageNeedsEveryMemberToBeSaved) {
  const QByteArray full = R"({"externalId":"G1","body":"<div>x</div>","course":"C1","title":"T","type":"custom"})";
  EXPECT_TRUE(read<LMRPage>(full)->isValidForNewPageSave());
  for (const char *missing : {"externalId", "body", "course", "title", "type"}) {
    SCOPED_TRACE(missing);
    auto page = read<LMRPage>(full);
    page->setValueForKey(QLatin1String(missing), QVariant());
    EXPECT_FALSE(page->isValidForNewPageSave());
    page->setValueForKey(QLatin1String(missing), QStringLiteral(""));
    EXPECT_FALSE(page->isValidForNewPageSave());
  }
  auto fresh = read<LMRPage>(R"({"body":"b","course":"C1","title":"T","type":"custom"})");
  EXPECT_TRUE(fresh->isNewPage());
  EXPECT_FALSE(fresh->isValidForNewPageSave());
}

TEST_F(LMRTeacherContentTest, AssignmentIconsByKey) {
  const std::pair<const char *, const char *> cases[] = {
      {"app", "iconApp.png"},     {"software", "iconApp.png"}, {"audio", "iconAudio.png"}, {"book", "iconBook.png"},
      {"image", "iconPicture.png"}, {"web", "iconLink.png"},   {"link", "iconLink.png"},   {"tv", "iconVideo.png"},
      {"movie", "iconVideo.png"}, {"doc", "iconDocument.png"}, {"Video", "iconDocument.png"},
  };
  for (const auto &[key, file] : cases)
    EXPECT_EQ(LMRActivity::assignmentImageFileName(QLatin1String(key)), QLatin1String(file)) << key;
}

TEST_F(LMRTeacherContentTest, MaterialKindsDecideMediumNameAndFilter) {
  const std::pair<const char *, const char *> media[] = {
      {"musicvid", "video"}, {"pic_jpg", "image"}, {"com.zelvar.application", "all"}, {"software", "app"},
      {"epub_epsd", "book"}, {"doc_pdf", "document"}, {"link", "link"},               {"Book", "all"},
  };
  for (const auto &[key, medium] : media)
    EXPECT_EQ(LMRMaterial::mediumTypeforMaterialType(QLatin1String(key)), QLatin1String(medium)) << key;
  EXPECT_EQ(LMRMaterial::singularNameForType(QStringLiteral("all")), "All");
  EXPECT_EQ(LMRMaterial::singularNameForType(QStringLiteral("foo")), "Unknown");
  EXPECT_EQ(LMRMaterial::singularNameForType(QStringLiteral("aud_epsd")), "Audio File");
  EXPECT_FALSE(LMRMaterial::iconForMaterial(QStringLiteral("foo")));

  struct Filter {
    const char *key;
    QStringList accepts, refuses;
  } filters[] = {
      {"book", {"book_pdf", "epub_epsd"}, {"doc_pdf"}},
      {"app", {"software"}, {"app", "com.zelvar.application"}},
      {"podcast", {"podcast"}, {"audio"}},
      {"doc_xls", {"document", "pdf_epsd"}, {"book_pdf"}},
  };
  for (const auto &f : filters) {
    SCOPED_TRACE(f.key);
    const auto filter = LMRMaterial::predicateForType(QLatin1String(f.key));
    for (const auto &type : f.accepts) {
      LMRMaterial m;
      m.setMediaType(type);
      EXPECT_TRUE(filter.evaluate(m)) << type.toStdString();
    }
    for (const auto &type : f.refuses) {
      LMRMaterial m;
      m.setMediaType(type);
      EXPECT_FALSE(filter.evaluate(m)) << type.toStdString();
    }
  }
  EXPECT_EQ(LMRMaterial::predicateForType(QStringLiteral("app")).format, "(mediaType == software)");
  EXPECT_EQ(LMRMaterial::titleForSelectionType(QStringLiteral("software")), "apps");
  EXPECT_TRUE(LMRMaterial::titleForSelectionType(QStringLiteral("podcast")).isNull());
}

TEST_F(LMRTeacherContentTest, DefaultThumbnailsByDeviceTypeAndExtension) {
  struct Case {
    const char *device;
    const char *type;
    const char *name;
  } cases[] = {
      {"phone", "com.adobe.pdf", "mat-thumb_iphone_pdf"},
      {"tablet", "doc_pdf", "mat-thumb_ipad_doc"},
      {"tablet", "com.zelvar.application", "mat-thumb_ipad_app"},
      {"tablet", "audio", "mat-thumb_ipad_audio"},
      {"tablet", "whatever", "mat-thumb_ipad_generic"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    useDevice(QLatin1String(c.device));
    QV::testing::resetDeviceAnswers();
    EXPECT_EQ(LMRMaterial::defaultThumbnailNameForType(QLatin1String(c.type)), QLatin1String(c.name));
  }
  const std::pair<const char *, const char *> extensions[] = {
      {"pdf", "pdf"}, {"PDF", "generic"}, {"jpeg", "image"}, {"paginet", "generic"}, {"xlsx", "excel"},
      {"epub", "doc"}, {"docx", "word"},  {"m4a", "audio"},  {"zip", "doc"},         {"mov", "generic"},
  };
  for (const auto &[ext, suffix] : extensions)
    EXPECT_EQ(LMRMaterial::defaultThumbnailNameFromFileExtension(QLatin1String(ext)),
              QStringLiteral("mat-thumb_ipad_") + QLatin1String(suffix))
        << ext;
}

TEST_F(LMRTeacherContentTest, SizeTextByKind) {
  struct Case {
    const char *name;
    QByteArray json;
    QString size;
  } cases[] = {
      {"book with a size", R"({"mediaType":"book","fileSize":2048})", QV::stringWithBytesize(2048)},
      {"video with a duration", R"({"mediaType":"video","duration":3725})", QV::stringWithDuration(3725)},
      {"music video without", R"({"mediaType":"musicvid"})", QStringLiteral("video")},
      {"tv without", R"({"mediaType":"tv"})", QStringLiteral("")},
      {"course item, flag NO", R"({"mediaType":"video","isLumora":false,"feedName":"Biology"})", QStringLiteral("Biology")},
      {"app", R"({"mediaType":"software","contentVersion":"2.1"})", QStringLiteral("Version 2.1")},
      {"link", R"({"mediaType":"link","contentReference":"https://www.lumora.test/a"})",
       QStringLiteral("https://www.lumora.test/a")},
      {"unknown kind", R"({"mediaType":"podcast"})", QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto material = read<LMRMaterial>(c.json);
    EXPECT_EQ(material->size(), c.size);
    EXPECT_EQ(material->size().isNull(), c.size.isNull());
  }
  // A book without a size shows its publication date.
  const auto book = read<LMRMaterial>(R"({"mediaType":"book","fileSize":0,"publishDate":"2014-03-01T09:00:00.000 +0000"})");
  EXPECT_EQ(book->size(), QV::shortDateStringFromDateNoRel(*book->publishDate()));

  EXPECT_EQ(LMRMaterial::timeFormatted(59), "00:59");
  EXPECT_EQ(LMRMaterial::timeFormatted(3600), "01:00:00");
  for (const auto &[url, streamable] : std::initializer_list<std::pair<const char *, bool>>{
           {"https://cdn1.lumora-cdn.test/m/1/Download", false},
           {"https://cdn1.lumora-cdn.test/m/1/DOWNLOAD", false},
           {"https://cdn1.lumora-cdn.test/m/1/talk.m4v", true},
           {"", false}}) {
    LMRMaterial m;
    m.setDownloadUrl(QLatin1String(url));
    EXPECT_EQ(m.isStreamable(), streamable) << url;
  }
}

TEST_F(LMRTeacherContentTest, ACreateRequestIsReadyOnlyWhenComplete) {
  const auto complete = [] {
    auto r = std::make_shared<LMRCreateCourseRequest>();
    r->setOutlineNumberFormat(QStringLiteral("dec"));
    r->setInSession(false);
    r->setDuration(1);
    r->setCategory(1);
    r->setEduLevel(2);
    r->setLanguage(QStringLiteral("en"));
    r->setIsExplicit(false);
    r->setLongName(QStringLiteral("Biology"));
    r->setShortName(QStringLiteral("BIO"));
    return r;
  };
  EXPECT_TRUE(complete()->isReadyForCreateCourseCall());
  struct Case {
    const char *name;
    std::function<void(LMRCreateCourseRequest &)> change;
    bool ready;
  } cases[] = {
      {"self-paced, duration 0", [](auto &r) { r.setDuration(0); }, false},
      {"in session without end", [](auto &r) {
         r.setInSession(true);
         r.setStartDate(NSDate());
       }, false},
      {"in session with both dates", [](auto &r) {
         r.setInSession(true);
         r.setStartDate(NSDate());
         r.setEndDate(NSDate());
         r.setDuration(0);
       }, true},
      {"blank short name", [](auto &r) { r.setShortName(QStringLiteral("  ")); }, false},
      {"no explicit flag", [](auto &r) { r.setIsExplicit(QVariant()); }, false},
      {"no level", [](auto &r) { r.setEduLevel(QVariant()); }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = complete();
    c.change(*r);
    EXPECT_EQ(r->isReadyForCreateCourseCall(), c.ready);
  }
}

TEST_F(LMRTeacherContentTest, AnUpdateRequestCarriesSettingsOnly) {
  const auto course = read<LMRCourse>(R"({"externalId":"C1","longName":"Biology","type":"Course",
    "institution":{"tarvidId":9001,"name":"Lumen Academy","isAffiliated":true},
    "courseTeachers":[{"externalId":"CT1","role":"owner"},{"externalId":"CT2","role":"EDITOR"}],
    "posts":[{"externalId":"P1"}],"topics":[{"externalId":"T1"}],"materials":[{"externalId":"M1"}],
    "pages":[{"externalId":"G1"}]})");
  ASSERT_TRUE(course);
  for (const bool affiliated : {true, false}) {
    SCOPED_TRACE(affiliated);
    course->institution()->setIsAffiliated(affiliated);
    const auto request = LMRUpdateCourseRequest::initWithCourse(course, QStringLiteral("https://pod1.lumora.test/c/C1"));
    const QVariantMap json = mapper.JSONObjectFromObject(LMRModelObject::wrap(request)).toMap();
    for (const char *absent : {"posts", "topics", "materials", "pages", "discussions", "courseTeachers"})
      EXPECT_FALSE(json.contains(QLatin1String(absent))) << absent;
    EXPECT_EQ(json.value("type"), "FullCourse");
    EXPECT_EQ(json.value("courseTeacher"), "CT1");
    EXPECT_EQ(json.value("contributors").toStringList(), (QStringList{"CT1", "CT2"}));
    EXPECT_EQ(json.value("serviceURL"), QStringLiteral("https://pod1.lumora.test/c/C1"));
    EXPECT_EQ(json.value("longName"), "Biology");
    if (affiliated) {
      EXPECT_EQ(json.value("institution").toInt(), 9001);
    } else {
      EXPECT_EQ(json.value("institution"), "Lumen Academy");
    }
  }

  const auto version = read<LMRCourseVersionResponse>(R"({"versionValue":"42","teacherId":"7","firstName":"Ada"})");
  EXPECT_EQ(version->versionValue().toLongLong(), 42);
  EXPECT_EQ(version->teacherId().toLongLong(), 7);
  EXPECT_EQ(version->firstName(), "Ada");
}
