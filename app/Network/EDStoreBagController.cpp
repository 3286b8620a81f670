#include "Network/EDStoreBagController.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDSharedService.h"
#include "Store/KSURLBag.h"

namespace {
const QString kDirectory = QStringLiteral("https://directory.lumora.test/Servalon/QXDirectory.svx/ra");
const QString kStudent = QStringLiteral("https://$HOSTNAME/Servalon/QXStudent.svx/ra/courses/$COURSE_ID");
const QString kWebHost = QStringLiteral(".*www.lumora.test");
const QString kCDNNumber = QStringLiteral("0?0?0?[1-9]|0?0?[1-9][0-9]|0?[1-9][0-9][0-9]|1[0-9][0-9][0-9]|2000");
} // namespace

std::shared_ptr<EDStoreBagController> EDStoreBagController::sharedInstance() {
  return EDSharedService<EDStoreBagController>::get();
}

void EDStoreBagController::setSharedInstance(std::shared_ptr<EDStoreBagController> controller) {
  EDSharedService<EDStoreBagController>::set(std::move(controller));
}

const QStringList &EDStoreBagController::bagKeys() {
  static const QStringList keys{
      "ostrane-push-token",
      "ostrane-audit-pattern",
      "ostrane-local-caching-server-host-white-list",
      "ostrane-enroll-extract-code-pattern",
      "ostrane-ecode-lookup",
      "ostrane-student-avatar",
      "ostrane-token-courses-lookup",
      "ostrane-student-courses-lookup",
      "ostrane-student-course-list",
      "ostrane-student-course-template",
      kEDBagCourseFeedURLTemplateKey,
      "ostrane-student-course-ping-template",
      "ostrane-student-course-lockup-template",
      "ostrane-student-enrollment-states-url",
      "ostrane-student-report-concern-template",
      "kvs-getall",
      "kvs-putall",
      "ostrane-dzc-download-url",
      "ostrane-dzc-auto-download-url",
      "ostrane-dzc-stream-url",
      "ostrane-dzc-add-to-bookshelf-url",
      "ostrane-dzc-sub-col",
      "podcast-play-episode",
      "ostrane-properties-url",
      "podcast-get-episode",
      "lumora-learn-more",
      "searchApi",
      "ostrane-student-discussions-template",
      "ostrane-student-post-discussions-template",
      "ostrane-student-discussion-replies-template",
      "ostrane-student-discussions-status-template",
      "ostrane-student-discussion-update-template",
      "ostrane-student-post-discussion-update-template",
      "ostrane-student-discussion-reply-update-template",
      "ostrane-student-discussion-follow-template",
      "ostrane-student-followed-discussions-template",
      "ostrane-student-post-follow-template",
      "ostrane-student-followed-posts-template",
      "ostrane-student-unfollow-post",
      "ostrane-student-unfollow-discussion",
      "ostrane-discussions-passive-update-time",
  };
  return keys;
}

const QVariantMap &EDStoreBagController::builtInDefaults() {
  static const QVariantMap defaults{
      {"ostrane-push-token", kDirectory + "/directory/students/devices"},
      {"ostrane-audit-pattern", kWebHost + "\\/audit.*"},
      {"ostrane-local-caching-server-host-white-list",
       QStringList{"podcasts[.]lumora[.]test", "podcast-media[.]lumora[.]test", "pod1[.]lumora[.]test",
                   "pod2[.]lumora[.]test", "a(" + kCDNNumber + ")[.]lumora-cdn[.]test",
                   "cdn(" + kCDNNumber + ")[.]lumora-cdn[.]test"}},
      {"ostrane-enroll-extract-code-pattern", kWebHost + "\\/(enroll|audit)\\/(.*)"},
      {"ostrane-ecode-lookup", kDirectory + "/directory/courses"},
      {"ostrane-student-avatar", kDirectory + "/studentAvatar"},
      {"ostrane-token-courses-lookup", kDirectory + "/directory/devices/courses"},
      {"ostrane-student-courses-lookup", kDirectory + "/directory/students/courses"},
      {"ostrane-student-course-list", kDirectory + "/students/courses"},
      {"ostrane-student-course-template",
       "https://$HOSTNAME/Servalon/QXStudent.svx/ra/students/$STUDENT_ID/courses/$COURSE_ID"},
      {kEDBagCourseFeedURLTemplateKey,
       kWebHost + "\\/Servalon\\/QXDirectory.svx\\/ra\\/directory\\/courses\\/.*\\/feed"},
      // "LStudent" is the built-in value; the bag's replaces it at the first refresh.
      {"ostrane-student-course-ping-template",
       "https://$HOSTNAME/Servalon/LStudent.svx/ra/courses/$COURSE_ID/students/$STUDENT_ID/ping"},
      {"ostrane-student-course-lockup-template", kDirectory + "/directory/courses/$COURSE_ID/lockup"},
      {"ostrane-student-enrollment-states-url", kDirectory + "/directory/students/courses/status"},
      {"ostrane-properties-url", kDirectory + "/properties/"},
      {"searchApi", "http://search.lumora.test/Servalon/QFSearch.svx/wa/searchApi"},
      {"ostrane-student-discussions-template", kStudent + "/discussions"},
      {"ostrane-student-post-discussions-template", kStudent + "/posts/$POST_ID/discussions"},
      {"ostrane-student-discussion-replies-template", kStudent + "/discussions/$DISCUSSION_ID/replies"},
      {"ostrane-student-discussions-status-template", kStudent + "/discussions-status"},
      {"ostrane-student-discussion-update-template", kStudent + "/discussions/$DISCUSSION_ID"},
      {"ostrane-student-post-discussion-update-template", kStudent + "/posts/$POST_ID/discussions/$DISCUSSION_ID"},
      {"ostrane-student-discussion-reply-update-template", kStudent + "/discussions/$DISCUSSION_ID/replies/$REPLY_ID"},
      {"ostrane-student-discussion-follow-template", kStudent + "/discussions/$DISCUSSION_ID/follow"},
      {"ostrane-student-followed-discussions-template", kStudent + "/followed/discussions"},
      {"ostrane-student-post-follow-template", kStudent + "/posts/$POST_ID/follow"},
      {"ostrane-student-followed-posts-template", kStudent + "/followed/posts"},
      {"ostrane-student-unfollow-post", kStudent + "/posts/$POST_ID/unfollow"},
      {"ostrane-student-unfollow-discussion", kStudent + "/discussions/$DISCUSSION_ID/unfollow"},
  };
  return defaults;
}

EDStoreBagController::EDStoreBagController()
    : m_urlBag(KSURLBag::URLBagForContext(KSURLBagContext::contextWithBagType(0))) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  const QVariantMap &builtIn = builtInDefaults();
  for (auto it = builtIn.cbegin(); it != builtIn.cend(); ++it) {
    // Only a text is read back, so the list of key 3 always starts from the built-in one.
    QVariant value = defaults->stringForKey(it.key());
    if (value.toString().isNull()) {
      value = it.value();
      defaults->setObject(value, it.key());
    }
    m_cachedValues.insert(it.key(), value);
  }
}

QVariant EDStoreBagController::cachedValueForKey(const QString &key) const {
  std::lock_guard lock(m_mutex);
  return m_cachedValues.value(key);
}

NSURL EDStoreBagController::cachedURLForKey(const QString &key) const {
  const QVariant value = cachedValueForKey(key);
  if (value.typeId() != QMetaType::QString) return {};
  return NSURL::URLWithString(value.toString());
}

void EDStoreBagController::loadAllValuesToCache() {
  for (const QString &key : bagKeys())
    loadValueToCacheForKey(key);
}

void EDStoreBagController::loadValueToCacheForKey(const QString &key) {
  if (!m_urlBag) return;
  std::weak_ptr<EDStoreBagController> weak = weak_from_this();
  m_urlBag->loadValueForKey(key, [weak, key](const QVariant &value, const NSErrorPtr &error) {
    auto self = weak.lock();
    if (!self || error || !value.isValid()) return;
    self->applyValue(key, value);
  });
}

void EDStoreBagController::applyValue(const QString &key, const QVariant &delivered) {
  // A list of texts compares as one whichever container the bag used.
  QVariant value = delivered;
  if (value.typeId() == QMetaType::QVariantList && value.canConvert<QStringList>()) value = value.toStringList();
  {
    std::lock_guard lock(m_mutex);
    if (m_cachedValues.value(key) == value) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Keys without a built-in default are never written.
    const QVariant stored = defaults->objectForKey(key);
    if (stored.isValid() && stored != value) defaults->setObject(value, key);
    m_cachedValues.insert(key, value);
  }
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDStoreBagURLDidChangeNotification, shared_from_this());
}
