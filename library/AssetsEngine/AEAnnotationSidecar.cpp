#include "AEAnnotationSidecar.h"

#include "Foundation/NSLog.h"
#include "Services/Books/BooksLibrary.h"

#include <QDir>

#include <mutex>

namespace {
std::mutex g_AEAnnotationSidecar_mutex;
AEAnnotationSidecarProducer::ProducerFactory g_AEAnnotationSidecar_producers;
AEAnnotationSidecarConsumer::ConsumerFactory g_AEAnnotationSidecar_consumers;
std::once_flag g_AEAnnotationSidecar_missing;

// The installed factory's object, else the base class that only completes.
template <class T, class Factory>
std::shared_ptr<T> AEAnnotationSidecar_make(const Factory &slot, const QString &name) {
  Factory factory;
  {
    std::lock_guard lock(g_AEAnnotationSidecar_mutex);
    factory = slot;
  }
  if (auto made = factory ? factory(name) : nullptr) return made;
  return std::make_shared<T>(name);
}

void AEAnnotationSidecar_sayMissing() {
  std::call_once(g_AEAnnotationSidecar_missing,
                 [] { NSLog(QStringLiteral("AEAnnotationSidecar: the sidecar formats are not installed yet")); });
}
} // namespace

QString AEAnnotationSidecarProducer::defaultSidecarDirectory() { return platform::booksDirectory(); }

QString AEAnnotationSidecarProducer::path() const { return QDir(defaultSidecarDirectory()).filePath(m_name); }

void AEAnnotationSidecarProducer::rewriteWithAnnotationProvider(const std::shared_ptr<AEAnnotationProvider> &,
                                                                std::function<void()> completion) {
  AEAnnotationSidecar_sayMissing();
  if (completion) completion();
}

void AEAnnotationSidecarProducer::setProducerFactory(ProducerFactory factory) {
  std::lock_guard lock(g_AEAnnotationSidecar_mutex);
  g_AEAnnotationSidecar_producers = std::move(factory);
}

std::shared_ptr<AEAnnotationSidecarProducer> AEAnnotationSidecarProducer::makeProducer(const QString &name) {
  return AEAnnotationSidecar_make<AEAnnotationSidecarProducer>(g_AEAnnotationSidecar_producers, name);
}

void AEAnnotationSidecarConsumer::mergeIntoAnnotationProvider(const std::shared_ptr<AEAnnotationProvider> &,
                                                              std::function<void()> completion) {
  AEAnnotationSidecar_sayMissing();
  if (completion) completion();
}

void AEAnnotationSidecarConsumer::setConsumerFactory(ConsumerFactory factory) {
  std::lock_guard lock(g_AEAnnotationSidecar_mutex);
  g_AEAnnotationSidecar_consumers = std::move(factory);
}

std::shared_ptr<AEAnnotationSidecarConsumer> AEAnnotationSidecarConsumer::makeConsumer(const QString &name) {
  return AEAnnotationSidecar_make<AEAnnotationSidecarConsumer>(g_AEAnnotationSidecar_consumers, name);
}
