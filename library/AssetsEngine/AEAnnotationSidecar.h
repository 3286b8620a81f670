#pragma once
// The annotation sidecars shared with the device's e-book reader: the producer writes the
// application's sidecar from the annotation store, the consumer merges the reader's into it. Their
// formats belong to the annotations engine's sync, which installs them (setFactories); until then
// each request only calls its completion (said once in the log).

#include <QString>

#include <functional>
#include <memory>

class AEAnnotationProvider;

class AEAnnotationSidecarProducer {
public:
  explicit AEAnnotationSidecarProducer(QString name) : m_name(std::move(name)) {}
  virtual ~AEAnnotationSidecarProducer() = default;

  // The folder shared with the reader.
  static QString defaultSidecarDirectory();
  QString path() const;
  const QString &name() const { return m_name; }

  // The completion is always called.
  virtual void rewriteWithAnnotationProvider(const std::shared_ptr<AEAnnotationProvider> &provider,
                                             std::function<void()> completion);

  // Make producers and consumers of the engine's sync.
  using ProducerFactory = std::function<std::shared_ptr<AEAnnotationSidecarProducer>(const QString &name)>;
  static void setProducerFactory(ProducerFactory factory);
  static std::shared_ptr<AEAnnotationSidecarProducer> makeProducer(const QString &name);

private:
  QString m_name;
};

class AEAnnotationSidecarConsumer : public AEAnnotationSidecarProducer {
public:
  using AEAnnotationSidecarProducer::AEAnnotationSidecarProducer;
  // The completion is always called.
  virtual void mergeIntoAnnotationProvider(const std::shared_ptr<AEAnnotationProvider> &provider,
                                           std::function<void()> completion);

  using ConsumerFactory = std::function<std::shared_ptr<AEAnnotationSidecarConsumer>(const QString &name)>;
  static void setConsumerFactory(ConsumerFactory factory);
  static std::shared_ptr<AEAnnotationSidecarConsumer> makeConsumer(const QString &name);
};
