#include "Controllers/Notes/EDNotesDetailViewController.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Database/NSManagedObjectContext+QVUbiquitousDataProvider.h"
#include "Foundation/NSOperation.h"
#include "Logging/QVLogger.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"

EDNotesDetailViewController::~EDNotesDetailViewController() {
  const auto center = NSNotificationCenter::defaultCenter();
  for (const NSNotificationObserverToken &token : m_annotationsMOCNotificationObservers) center->removeObserver(token);
  center->removeObserver(this);
}

QStringList EDNotesDetailViewController::assetIDsForNoteType(const std::shared_ptr<EDEnhancedCourse> &course,
                                                             NSInteger type, const QString &customAssetID) {
  QStringList ids;
  if (!course) return ids;
  const auto addMaterials = [&](const char *kind) {
    for (const auto &material : course->materialsOfType(QString::fromLatin1(kind), false))
      if (material && !material->assetID().isEmpty()) ids << material->assetID();
  };
  switch (type) {
  case 0:
    ids << course->courseID();
    addMaterials("book");
    addMaterials("video");
    addMaterials("audio");
    break;
  case 1:
    ids << course->courseID();
    break;
  case 2:
  case 3:
    addMaterials("book");
    break;
  case 5:
    if (!customAssetID.isEmpty()) ids << customAssetID;
    break;
  case 6:
    addMaterials("video");
    addMaterials("audio");
    break;
  default:
    break;
  }
  return ids;
}

NSPredicatePtr EDNotesDetailViewController::predicateForNoteType(NSInteger type) {
  if (!m_course || m_course->courseID().isEmpty()) return NSPredicate::predicateWithValue(false);
  if (const NSPredicatePtr cached = m_predicateCache.value(type)) return cached;
  const NSPredicatePtr predicate = AEAnnotation::predicateForUserAnnotationsWithAssetIDInList(
      assetIDsForNoteType(m_course, type, m_customAssetID), false);
  if (type != 5) m_predicateCache.insert(type, predicate);
  return predicate;
}

bool EDNotesDetailViewController::storeNotesType(NSInteger type) {
  if (type == m_notesType) return false;
  m_notesType = type;
  return true;
}

bool EDNotesDetailViewController::storeCustomAssetID(const QString &assetID) {
  if (m_notesType == 5 && assetID == m_customAssetID) return false;
  m_customAssetID = assetID;
  m_notesType = 5;
  return true;
}

AEAnnotationPtr EDNotesDetailViewController::insertGeneralNote() {
  if (!m_course || m_course->courseID().isEmpty()) {
    QVLog(QStringLiteral("Unable to create note without courseID. Please try again later."));
    return nullptr;
  }
  const AEAnnotationPtr note = AEAnnotation::insertAnnotationWithAssetID(
      m_course->courseID(), kAEAnnotationCreatorIdentifierLumora, QString(), managedObjectContext());
  if (!note) return nullptr;
  note->setAnnotationType(1);
  // The type's setter counts as a user edit; a note nobody typed into has none and sorts last.
  note->setUserModificationDate(std::nullopt);
  const NSDate now = NSDate::date();
  note->setAnnotationCreationDate(now);
  note->setAnnotationModificationDate(now);
  return note;
}

NSManagedObjectContextPtr EDNotesDetailViewController::managedObjectContext() {
  if (m_managedObjectContext) return m_managedObjectContext;
  const AEAnnotationProviderPtr provider = AEAnnotationProvider::sharedInstance();
  m_managedObjectContext = provider->newManagedObjectContext();
  if (!m_managedObjectContext) return nullptr;
  const auto center = NSNotificationCenter::defaultCenter();
  const auto queue = NSOperationQueue::currentQueue();
  const std::weak_ptr<NSManagedObjectContext> weakContext = m_managedObjectContext;
  // The saves of the store's other contexts (the note page's, the sync's) show in this list.
  m_annotationsMOCNotificationObservers.push_back(center->addObserverForName(
      NSManagedObjectContextDidSaveNotification, NSNotificationObject(), queue,
      [weakContext](const NSNotification &saved) {
        const NSManagedObjectContextPtr context = weakContext.lock();
        if (!context) return;
        const auto *saver = saved.object().as<NSManagedObjectContext>();
        if (!saver || saver == context.get() ||
            saver->persistentStoreCoordinator() != context->persistentStoreCoordinator())
          return;
        context->mergeChangesFromContextDidSaveNotification(saved);
      }));
  m_annotationsMOCNotificationObservers.push_back(center->addObserverForName(
      kQVUbiquitousDataProviderDidUpdateDataNotification, NSNotificationObject(provider.get()), queue,
      [weakContext](const NSNotification &update) {
        if (const NSManagedObjectContextPtr context = weakContext.lock())
          QV::mergeChangesFromUbiquitousDataProviderDidUpdateNotification(context, update);
      }));
  return m_managedObjectContext;
}

NSManagedObjectContextPtr EDNotesDetailViewController::managedObjectContextForController(EDCoreDataTableViewController *) {
  return managedObjectContext();
}

QString EDNotesDetailViewController::entityNameForController(EDCoreDataTableViewController *) {
  return AEAnnotation::entityName;
}

NSPredicatePtr EDNotesDetailViewController::predicateForController(EDCoreDataTableViewController *) {
  return predicateForNoteType(m_notesType);
}

std::optional<std::vector<NSSortDescriptorPtr>>
EDNotesDetailViewController::sortDescriptorsForController(EDCoreDataTableViewController *) {
  // The user modification date as decimal seconds: compared by numeric value, newest first.
  return std::vector<NSSortDescriptorPtr>{NSSortDescriptor::sortDescriptorWithKey(
      QStringLiteral("futureProofing6"), false, QStringLiteral("localizedStandardCompare:"))};
}

std::optional<NSUInteger> EDNotesDetailViewController::fetchBatchSizeForController(EDCoreDataTableViewController *) {
  return 10;
}
