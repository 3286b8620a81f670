// Classes that hand out weak_from_this or shared_from_this are made only by their factories: no
// caller can build one on the stack or in a unique_ptr, with or without a "{}" tag.

#include "Bag/QVBag.h"
#include "Cache/QVImageCache.h"
#include "Cache/QVPipelineJPEGDecoder.h"
#include "Device/QVSleepManager.h"
#include "Device/Reachability.h"
#include "Files/QVFileWatcher.h"
#include "Files/QVUpgradeManager.h"
#include "Networking/QVPodcastParser.h"
#include "Networking/QVXMLStreamOperation.h"
#include "Operations/QVOperationQueue.h"
#include "Operations/QVPerformSelectorProxy.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

template <typename T, typename... Args>
concept BuiltOutsideFactory = std::is_constructible_v<T, Args...> || requires(Args... args) {
  T({}, args...);
} || requires(Args... args) {
  T(QVFactoryToken<T>{}, args...);
};

static_assert(!BuiltOutsideFactory<QVImageCache, QString, QString, uint32_t>);
static_assert(!BuiltOutsideFactory<QVImageCache, QString, uint32_t>);
static_assert(!BuiltOutsideFactory<QVBag, NSURL, double>);
static_assert(!BuiltOutsideFactory<QVPipelineJPEGDecoder, CGSize, uint32_t>);
static_assert(!BuiltOutsideFactory<QVPodcastParser>);
static_assert(!BuiltOutsideFactory<QVXMLStreamOperation, NSURL, std::weak_ptr<NSXMLParserDelegate>>);
static_assert(!BuiltOutsideFactory<QVFileWatcherPathGroup, QString, dispatch_queue_t>);
static_assert(!BuiltOutsideFactory<QVOperationQueue>);
static_assert(!BuiltOutsideFactory<QVPerformSelectorProxy, std::weak_ptr<QVSelectorTarget>>);
static_assert(!BuiltOutsideFactory<QVSleepManager>);
static_assert(!BuiltOutsideFactory<QVUpgradeManager, std::shared_ptr<QVUpgradeManagerDelegate>,
                                   std::shared_ptr<UIApplication>, QVariantMap>);
static_assert(!BuiltOutsideFactory<Reachability, SCNetworkReachabilityRef>);

TEST(FactoryTokenTest, FactoriesHandOutSharedInstances) {
  const auto parser = QVPodcastParser::make();
  EXPECT_EQ(parser->weak_from_this().lock(), parser);
  const auto queue = QVOperationQueue::make();
  EXPECT_EQ(queue->weak_from_this().lock(), queue);
}

} // namespace
