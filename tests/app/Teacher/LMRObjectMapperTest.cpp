#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRActivity.h"
#include "Teacher/LMRCourseTeacher.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRObjectMappingUtils.h"
#include "Teacher/LMRPost.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/NSObject+PropertyCopying.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSTimeZone.h"

#include "LumoraTest.h"

#include <gtest/gtest.h>

namespace {

using lumora::test::LumoraTest;

QVariant parse(const char *json) { return NSJSONSerialization::JSONObjectWithData(QByteArray(json)); }

// A record with one property of each kind, a flag that starts set, and a nested record.
class MapperRecord : public LMRModelObject {
  LMR_MODEL_OBJECT(MapperRecord)
public:
  MapperRecord() { setValueForKey(QStringLiteral("flag"), true); }
  LMR_TEXT_PROPERTY(name, Name)
  LMR_DATE_PROPERTY(when, When)
  LMR_BOOL_PROPERTY(flag, Flag)
  LMR_LIST_PROPERTY(children, Children, MapperRecord)
  LMR_VALUE_PROPERTY(loose, Loose, QVariantList)
  LMR_VALUE_PROPERTY(table, Table, QVariantMap)
  LMR_OBJECT_PROPERTY(child, Child, MapperRecord)
};

const LMRModelClass &MapperRecord::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<MapperRecord>(
      QStringLiteral("MapperRecord"), nullptr,
      {text(QStringLiteral("name")), date(QStringLiteral("when")), boolean(QStringLiteral("flag")),
       array(QStringLiteral("children")), array(QStringLiteral("loose")), dictionary(QStringLiteral("table")),
       object(QStringLiteral("child"), &MapperRecord::modelClass), number(QStringLiteral("count"))},
      {.excludedProperties = QStringList{QStringLiteral("count")},
       .collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("children"), &MapperRecord::modelClass}}});
  return cls;
}

class NoProperties : public LMRModelObject {
  LMR_MODEL_OBJECT(NoProperties)
};
const LMRModelClass &NoProperties::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<NoProperties>(QStringLiteral("NoProperties"), nullptr, {});
  return cls;
}

// Names alike in length and in their first, middle and last characters, and names that are the
// start of another: each JSON member must still reach its own property and no other.
class LookalikeRecord : public LMRModelObject {
  LMR_MODEL_OBJECT(LookalikeRecord)
};
const QStringList &lookalikeNames() {
  static const QStringList names{QStringLiteral("aXcYb"), QStringLiteral("aZcWb"), QStringLiteral("aQcRb"),
                                 QStringLiteral("ab"),    QStringLiteral("abb"),   QStringLiteral("b"),
                                 QStringLiteral("name"),  QStringLiteral("names"), QStringLiteral("title"),
                                 QStringLiteral("tithe"), QStringLiteral("topic"), QStringLiteral("tropic")};
  return names;
}
const LMRModelClass &LookalikeRecord::modelClass() {
  static const LMRModelClass cls = [] {
    std::vector<LMRPropertyDescription> properties;
    for (const QString &name : lookalikeNames())
      properties.push_back(LMRProperty::text(name));
    return LMRModelClass::make<LookalikeRecord>(QStringLiteral("LookalikeRecord"), nullptr, std::move(properties));
  }();
  return cls;
}

// A computed property declared by the class above: the class below declares only stored ones.
class ComputedBase : public LMRModelObject {
  LMR_MODEL_OBJECT(ComputedBase)
};
const LMRModelClass &ComputedBase::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<ComputedBase>(
      QStringLiteral("ComputedBase"), nullptr,
      {text(QStringLiteral("name")),
       computed(QStringLiteral("shout"), LMRPropertyDescription::Kind::Text, [](const LMRModelObject &o) {
         return QVariant(o.valueForKey(QStringLiteral("name")).toString().toUpper());
       })});
  return cls;
}
class ComputedChild : public ComputedBase {
  LMR_MODEL_OBJECT(ComputedChild)
};
const LMRModelClass &ComputedChild::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<ComputedChild>(
      QStringLiteral("ComputedChild"), &ComputedBase::modelClass(), {LMRProperty::text(QStringLiteral("extra"))});
  return cls;
}

class LMRObjectMapperTest : public LumoraTest {};

TEST_F(LMRObjectMapperTest, EachMemberReachesItsOwnPropertyAndCopiesKeepTheirOwnValues) {
  QVariantMap json;
  for (const QString &name : lookalikeNames())
    json.insert(name, QStringLiteral("value of ") + name);
  // Members no property names: near misses of the names above.
  for (const char *other : {"aXcYc", "aYcYb", "nam", "", "tropics", "c"})
    json.insert(QString::fromLatin1(other), QStringLiteral("stray"));
  // Tolerant by default, as the session's mapper is: the strays are read by nothing.
  const LMRObjectMapper mapper;
  const auto record = mapper.newObjectFromJSONObject<LookalikeRecord>(json);
  ASSERT_TRUE(record);
  for (const QString &name : lookalikeNames())
    EXPECT_EQ(record->valueForKey(name).toString(), QStringLiteral("value of ") + name) << name.toStdString();
  for (const char *other : {"aXcYc", "nam", "", "c"})
    EXPECT_FALSE(record->valueForKey(QString::fromLatin1(other)).isValid()) << other;

  // A copy shares the values until one side writes: neither ever sees the other's writes.
  auto copy = std::make_shared<LookalikeRecord>();
  LMR::setPropertiesFromObject(*copy, *record);
  copy->setValueForKey(QStringLiteral("title"), QStringLiteral("copy's title"));
  copy->setValueForKey(QStringLiteral("ab"), QVariant());
  record->setValueForKey(QStringLiteral("topic"), QStringLiteral("source's topic"));
  EXPECT_EQ(record->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("value of title"));
  EXPECT_EQ(record->valueForKey(QStringLiteral("ab")).toString(), QStringLiteral("value of ab"));
  EXPECT_EQ(copy->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("copy's title"));
  EXPECT_FALSE(copy->valueForKey(QStringLiteral("ab")).isValid());
  EXPECT_EQ(copy->valueForKey(QStringLiteral("topic")).toString(), QStringLiteral("value of topic"));
  EXPECT_EQ(copy->valueForKey(QStringLiteral("abb")).toString(), QStringLiteral("value of abb"));
  // A value cleared and set again is found once, with its latest value.
  copy->setValueForKey(QStringLiteral("ab"), QStringLiteral("back"));
  copy->setValueForKey(QStringLiteral("ab"), QStringLiteral("again"));
  EXPECT_EQ(copy->valueForKey(QStringLiteral("ab")).toString(), QStringLiteral("again"));
  const auto deep = std::static_pointer_cast<LookalikeRecord>(copy->deepCopy());
  copy->setValueForKey(QStringLiteral("ab"), QVariant());
  EXPECT_EQ(deep->valueForKey(QStringLiteral("ab")).toString(), QStringLiteral("again"));
  EXPECT_EQ(deep->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("copy's title"));
}

TEST_F(LMRObjectMapperTest, FailuresGiveNoObjectAndSayWhy) {
  struct Case {
    const char *label;
    uint32_t mask;
    QVariant json;
    const LMRModelClass &cls;
    const char *reason;
  };
  const Case cases[] = {
      {"extra member without option 1", 0, parse(R"({"name":"a","unknown":1})"), MapperRecord::modelClass(),
       "JSON to Object mismatch, JSON has extra fields"},
      {"class without properties", 1, parse(R"({"a":1})"), NoProperties::modelClass(),
       "Class has no properties, can't deserialize"},
      {"array without element class under option 4", 5, parse(R"({"loose":[1]})"), MapperRecord::modelClass(),
       "Ambiguous array of objects, missing propertyTypeMap for property"},
      {"dictionary without element class under option 4", 5, parse(R"({"table":{"a":1}})"), MapperRecord::modelClass(),
       "Ambiguous dictionary of objects, missing propertyTypeMap for property"},
      {"failure deep inside a mapped array", 0, parse(R"({"children":[{"name":"x","bad":true}]})"),
       MapperRecord::modelClass(), "JSON to Object mismatch, JSON has extra fields"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    NSErrorPtr error;
    EXPECT_FALSE(LMRObjectMapper(c.mask).newObjectFromJSONObject(c.json, c.cls, &error).isValid());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QString::fromLatin1(c.reason));
  }
  // The shared mapping tolerates the extra member; 57 compares but tolerates too.
  EXPECT_TRUE(LMRObjectMapper(1).newObjectFromJSONObject<MapperRecord>(parse(R"({"name":"a","unknown":1})")));
  EXPECT_TRUE(LMRObjectMapper().newObjectFromJSONObject<MapperRecord>(parse(R"({"name":"a","unknown":1})")));
  // Without option 4 unmapped collections are kept as parsed.
  auto loose = LMRObjectMapper(1).newObjectFromJSONObject<MapperRecord>(parse(R"({"loose":[1,{"a":2}]})"));
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->loose().size(), 2);
}

TEST_F(LMRObjectMapperTest, TextThatIsNotJSONGivesNoObject) {
  const LMRObjectMapper mapper(1);
  for (const char *text : {"<html><body>Service Unavailable</body></html>", "", "\"just a text\""}) {
    SCOPED_TRACE(text);
    NSErrorPtr error;
    EXPECT_FALSE(mapper.newObjectFromJSONString<MapperRecord>(QString::fromLatin1(text), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(
        QLatin1String("JSON string probably not properly formed, properly escaped, or nil:")));
  }
  EXPECT_FALSE(mapper.newObjectFromJSONString<MapperRecord>(QString()));
  // The log says how long the body was, never what it held.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mapper.newObjectFromJSONString<MapperRecord>(QStringLiteral("token=SECRET-TOKEN-1 not json")));
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged.find("SECRET-TOKEN-1"), std::string::npos) << logged;
  EXPECT_NE(logged.find("29 bytes"), std::string::npos) << logged;
  const auto list = mapper.arrayFromJSONObjectArray<MapperRecord>(parse(R"([{"name":"a"},7,{"name":"b"}])"));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1]->name(), QStringLiteral("b"));
}

TEST_F(LMRObjectMapperTest, CollectionsNullsAndScalars) {
  const LMRObjectMapper mapper(1);
  // An empty array leaves the property absent; a mapped array keeps only converted objects.
  auto record = mapper.newObjectFromJSONObject<MapperRecord>(parse(R"({"children":[]})"));
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->valueForKey(QStringLiteral("children")).isValid());
  record = mapper.newObjectFromJSONObject<MapperRecord>(
      parse(R"({"children":["text",{"name":"kid"},3,null,{"name":"other"}]})"));
  ASSERT_EQ(record->children().size(), 2);
  EXPECT_EQ(record->children()[0]->name(), QStringLiteral("kid"));

  // Nulls and mismatched values leave what the object had, the scalar too.
  struct Case {
    const char *json;
    bool flag;
  };
  for (const Case c : {Case{R"({"flag":null})", true}, Case{R"({"flag":"no"})", true}, Case{R"({"flag":{}})", true},
                       Case{R"({"flag":false})", false}, Case{R"({"flag":0})", false}}) {
    SCOPED_TRACE(c.json);
    record = mapper.newObjectFromJSONObject<MapperRecord>(parse(c.json));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->flag(), c.flag);
  }
  record = mapper.newObjectFromJSONObject<MapperRecord>(parse(R"({"name":null,"child":"not an object"})"));
  EXPECT_FALSE(record->valueForKey(QStringLiteral("name")).isValid());
  EXPECT_FALSE(record->child());

  // A number read into a text property is stored as it came and written back as a number.
  record = mapper.newObjectFromJSONObject<MapperRecord>(parse(R"({"name":42,"child":{"name":"c"}})"));
  EXPECT_EQ(record->name(), QStringLiteral("42"));
  ASSERT_TRUE(record->child());
  EXPECT_EQ(mapper.JSONEscapedStringFromObject(record->child()), QStringLiteral(R"({"flag":1,"name":"c"})"));
  EXPECT_EQ(mapper.JSONObjectFromObject(record).toMap().value(QStringLiteral("name")).typeId(), QMetaType::LongLong);
}

// Computed properties are read through their getter and never written, in a class that has them
// and in its subclasses; a class without any stores every key.
TEST_F(LMRObjectMapperTest, ComputedPropertiesAreReadNotStored) {
  EXPECT_TRUE(LMRCourseTeacher::modelClass().hasComputedProperties());
  EXPECT_TRUE(LMRActivity::modelClass().hasComputedProperties());
  EXPECT_FALSE(LMRPost::modelClass().hasComputedProperties());

  auto teacher = std::make_shared<LMRCourseTeacher>();
  auto institution = std::make_shared<LMRInstitution>();
  institution->setName(QStringLiteral("College"));
  teacher->setPrimaryInstitution(institution);
  teacher->setValueForKey(QStringLiteral("institution"), QStringLiteral("Written"));
  EXPECT_EQ(teacher->valueForKey(QStringLiteral("institution")).toString(), QStringLiteral("College"));
  teacher->setPrimaryInstitution(nullptr);
  EXPECT_FALSE(teacher->valueForKey(QStringLiteral("institution")).isValid());

  // Inherited: still read through its getter, never written.
  EXPECT_TRUE(ComputedChild::modelClass().hasComputedProperties());
  auto child = std::make_shared<ComputedChild>();
  child->setValueForKey(QStringLiteral("name"), QStringLiteral("ada"));
  child->setValueForKey(QStringLiteral("shout"), QStringLiteral("written"));
  child->setValueForKey(QStringLiteral("extra"), 1);
  EXPECT_EQ(child->valueForKey(QStringLiteral("shout")).toString(), QStringLiteral("ADA"));
  child->setValueForKey(QStringLiteral("name"), QStringLiteral("grace"));
  EXPECT_EQ(child->valueForKey(QStringLiteral("shout")).toString(), QStringLiteral("GRACE"));

  auto post = std::make_shared<LMRPost>();
  post->setValueForKey(QStringLiteral("title"), QStringLiteral("Intro"));
  post->setValueForKey(QStringLiteral("undeclared"), 3);
  EXPECT_EQ(post->title(), QStringLiteral("Intro"));
  EXPECT_EQ(post->valueForKey(QStringLiteral("undeclared")).toInt(), 3);
}

TEST_F(LMRObjectMapperTest, KeyMappingsReadOwnNameFirstAndMappedTargetsNeverReachAProperty) {
  const LMRObjectMapper mapper(1);
  auto teacher = mapper.newObjectFromJSONObject<LMRCourseTeacher>(
      parse(R"({"institution":{"name":"Fallback"},"primaryInstitution":{"name":"Own"}})"));
  ASSERT_TRUE(teacher && teacher->primaryInstitution());
  EXPECT_EQ(teacher->primaryInstitution()->name(), QStringLiteral("Own"));
  teacher = mapper.newObjectFromJSONObject<LMRCourseTeacher>(parse(R"({"institution":{"name":"Fallback"}})"));
  ASSERT_TRUE(teacher->primaryInstitution());
  EXPECT_EQ(teacher->institution(), QStringLiteral("Fallback"));

  // "materials" fills materialsList (never the computed identifier list); "materialsList" wins.
  auto activity =
      mapper.newObjectFromJSONObject<LMRActivity>(parse(R"({"materials":[{"externalId":"m1"},{"name":"no id"}]})"));
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->materialsList().size(), 2);
  EXPECT_EQ(activity->materials(), QStringList{QStringLiteral("m1")});
  activity = mapper.newObjectFromJSONObject<LMRActivity>(
      parse(R"({"materials":[{"externalId":"m1"}],"materialsList":[{"externalId":"m2"}]})"));
  EXPECT_EQ(activity->materials(), QStringList{QStringLiteral("m2")});
  // Written with both members; the computed list leaves out materials without an identifier.
  const QVariantMap json = mapper.JSONObjectFromObject(activity).toMap();
  EXPECT_EQ(json.value(QStringLiteral("materials")).toList(), QVariantList{QStringLiteral("m2")});
  EXPECT_EQ(json.value(QStringLiteral("materialsList")).toList().size(), 1);
}

TEST_F(LMRObjectMapperTest, DatesReadInTheirOwnZoneAndWriteInTheDevicesZone) {
  const LMRObjectMapper mapper(1);
  auto record = mapper.newObjectFromJSONObject<MapperRecord>(parse(R"({"when":"2014-03-05T14:07:09.250 -0800"})"));
  ASSERT_TRUE(record && record->when());
  // 22:07:09.250 UTC.
  EXPECT_DOUBLE_EQ(record->when()->timeIntervalSinceReferenceDate(), 415750029.25);
  const QString written = mapper.JSONObjectFromObject(record).toMap().value(QStringLiteral("when")).toString();
  // The device's zone as the shared formatter took it up.
  const auto zone = LMRObjectMappingUtils::sharedDateFormatter()->timeZone();
  const int offset = int(zone->secondsFromGMTForDate(*record->when())) / 60;
  EXPECT_TRUE(written.endsWith(QStringLiteral(" %1%2%3")
                                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                   .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                                   .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))))
      << written.toStdString();
  auto again = mapper.newObjectFromJSONObject<MapperRecord>(QVariantMap{{QStringLiteral("when"), written}});
  EXPECT_DOUBLE_EQ(again->when()->timeIntervalSinceReferenceDate(), 415750029.25);
  // Reading the shared form without the formatter gives what the formatter gives.
  const auto formatter = LMRObjectMappingUtils::sharedDateFormatter();
  for (const char *text :
       {"2014-03-05T14:07:09.250 -0800", "2000-02-29T23:59:59.999 +1345", "1999-12-31T00:00:00.000 +0000",
        "2014-02-29T10:00:00.000 +0000", "2014-13-05T14:07:09.250 -0800", "2014-03-05T14:07:09.250 GMT-08:00",
        "1970-01-01T00:00:00.001 -0000", "2014-03-05T14:07:09.25 -0800"}) {
    SCOPED_TRACE(text);
    const auto expected = formatter->dateFromString(QString::fromLatin1(text));
    const auto read = LMRObjectMappingUtils::dateFromString(formatter, QString::fromLatin1(text));
    ASSERT_EQ(read.has_value(), expected.has_value());
    if (read) {
      EXPECT_EQ(read->timeIntervalSinceReferenceDate(), expected->timeIntervalSinceReferenceDate());
    }
  }
  // A text that does not parse and a value that is no text store no date.
  for (const char *json : {R"({"when":"5 March 2014"})", R"({"when":12})"})
    EXPECT_FALSE(mapper.newObjectFromJSONObject<MapperRecord>(parse(json))->when());
}

TEST_F(LMRObjectMapperTest, MarshallingLeavesOutUnsetAndExcludedProperties) {
  const LMRObjectMapper mapper(1);
  auto record = std::make_shared<MapperRecord>();
  record->setValueForKey(QStringLiteral("count"), 3);
  EXPECT_EQ(mapper.JSONObjectFromObject(record).toMap(), (QVariantMap{{QStringLiteral("flag"), 1}}));

  auto post = std::make_shared<LMRPost>();
  post->setTitle(QStringLiteral("Week 1"));
  post->setCreateDate(NSDate::date());
  post->setVersionValue(QStringLiteral("7"));
  EXPECT_EQ(mapper.JSONObjectFromObject(post).toMap().keys(), QStringList{QStringLiteral("title")});

  // A boolean scalar writes 0 or 1, a boolean number object true.
  auto course = std::make_shared<LMRLiteCourse>();
  course->setIsAffiliated(true);
  course->setInSession(true);
  EXPECT_EQ(mapper.JSONEscapedStringFromObject(course), QStringLiteral(R"({"inSession":true,"isAffiliated":1})"));
}

TEST_F(LMRObjectMapperTest, HandBuiltWriterDoesNotEscapeTheEscapedWriterDoes) {
  auto record = std::make_shared<MapperRecord>();
  record->setName(QStringLiteral("say \"hi\""));
  record->setFlag(false);
  const LMRObjectMapper mapper(1);
  EXPECT_EQ(mapper.JSONStringFromObject(record), QStringLiteral(R"({"flag":0,"name":"say "hi""})"));
  EXPECT_EQ(mapper.JSONEscapedStringFromObject(record), QStringLiteral(R"({"flag":0,"name":"say \"hi\""})"));
  LMRObjectMapper standard(1);
  standard.setMarshaller(LMRObjectMarshaller(1));
  EXPECT_EQ(standard.JSONStringFromObject(record), mapper.JSONEscapedStringFromObject(record));
  EXPECT_EQ(LMRObjectMarshaller::JSONStringFromJSONObject(QVariantList{}), QStringLiteral("[]"));
  EXPECT_EQ(LMRObjectMarshaller::JSONStringFromJSONObject(QVariantMap{{QStringLiteral("n"), NSNull::null()}}),
            QStringLiteral(R"({"n":null})"));
}

TEST_F(LMRObjectMapperTest, CopyingCopiesCopyableObjectsAndSharesTheRest) {
  auto post = std::make_shared<LMRPost>();
  post->setTitle(QStringLiteral("Intro"));
  auto activity = std::make_shared<LMRActivity>();
  post->setActivities(QList<LMRActivityPtr>{activity});
  auto copy = LMRPost::initWithPost(post);
  EXPECT_EQ(copy->title(), QStringLiteral("Intro"));
  ASSERT_EQ(copy->activities().size(), 1);
  EXPECT_EQ(copy->activities()[0], activity);

  auto teacher = std::make_shared<LMRTeacher>();
  auto institution = std::make_shared<LMRInstitution>();
  institution->setName(QStringLiteral("College"));
  teacher->setPrimaryInstitution(institution);
  teacher->setFirstName(QStringLiteral("Ada"));
  auto teacherCopy = std::static_pointer_cast<LMRTeacher>(teacher->copyObject());
  ASSERT_TRUE(teacherCopy->primaryInstitution());
  EXPECT_NE(teacherCopy->primaryInstitution(), institution);
  EXPECT_EQ(teacherCopy->primaryInstitution()->name(), QStringLiteral("College"));
  // An unset source property clears the receiver's.
  auto target = std::make_shared<LMRTeacher>();
  target->setLastName(QStringLiteral("Old"));
  LMR::setPropertiesFromObject(*target, *teacher);
  EXPECT_FALSE(target->valueForKey(QStringLiteral("lastName")).isValid());
}

// Each fresh copy takes the source's values as they are at that moment: a source copied again after
// a write, or after it came to hold a value the class does not declare, is never copied as it was.
TEST_F(LMRObjectMapperTest, EachCopyTakesTheSourceAsItIsNow) {
  auto teacher = std::make_shared<LMRTeacher>();
  teacher->setFirstName(QStringLiteral("Ada"));
  auto institution = std::make_shared<LMRInstitution>();
  institution->setName(QStringLiteral("College"));
  teacher->setPrimaryInstitution(institution);
  const auto copied = [&] {
    auto copy = std::make_shared<LMRTeacher>();
    LMR::setPropertiesFromObject(*copy, *teacher);
    return copy;
  };
  const auto first = copied(), second = copied();
  for (const auto &copy : {first, second}) {
    EXPECT_EQ(copy->firstName(), QStringLiteral("Ada"));
    ASSERT_TRUE(copy->primaryInstitution());
    EXPECT_NE(copy->primaryInstitution(), institution);
    EXPECT_EQ(copy->primaryInstitution()->name(), QStringLiteral("College"));
  }
  EXPECT_NE(first->primaryInstitution(), second->primaryInstitution());

  teacher->setFirstName(QStringLiteral("Grace"));
  teacher->setPrimaryInstitution(nullptr);
  const auto written = copied();
  EXPECT_EQ(written->firstName(), QStringLiteral("Grace"));
  EXPECT_FALSE(written->primaryInstitution());

  // An undeclared value is not the class's to copy: only the declared properties come over.
  teacher->setValueForKey(QStringLiteral("undeclared"), 7);
  for (int i = 0; i < 2; ++i) {
    const auto copy = copied();
    EXPECT_EQ(copy->firstName(), QStringLiteral("Grace"));
    EXPECT_FALSE(copy->valueForKey(QStringLiteral("undeclared")).isValid());
  }
  teacher->setValueForKey(QStringLiteral("undeclared"), QVariant());
  teacher->setPrimaryInstitution(institution);
  const auto again = copied();
  EXPECT_EQ(again->firstName(), QStringLiteral("Grace"));
  ASSERT_TRUE(again->primaryInstitution());
  EXPECT_NE(again->primaryInstitution(), institution);
}

} // namespace
