#include "CATransaction.h"

#include "Foundation/NSRunLoop.h"

#include <memory>
#include <vector>

namespace {

struct Group {
  int pending = 0;
  bool committed = false;
  std::function<void()> completion;
  // From commit the block runs on a later turn; from the last animation's stop (itself a later
  // turn) at once.
  void finishIfDone(bool later) {
    if (!committed || pending > 0 || !completion) return;
    std::function<void()> block = std::move(completion);
    completion = nullptr;
    if (later)
      NSRunLoop::mainRunLoop()->post(std::move(block));
    else
      block();
  }
};

struct Frame {
  bool disableActions = false;
  double duration = 0.25;
  CAMediaTimingFunctionPtr timing;
  std::shared_ptr<Group> group = std::make_shared<Group>();
};

std::vector<Frame> &frames() {
  thread_local std::vector<Frame> stack;
  return stack;
}

} // namespace

void CATransaction::begin() {
  Frame f;
  if (!frames().empty()) {
    f.disableActions = frames().back().disableActions;
    f.duration = frames().back().duration;
    f.timing = frames().back().timing;
  }
  frames().push_back(std::move(f));
}

void CATransaction::commit() {
  if (frames().empty()) return;
  const std::shared_ptr<Group> g = frames().back().group;
  frames().pop_back();
  g->committed = true;
  g->finishIfDone(true);
}

bool CATransaction::disableActions() { return !frames().empty() && frames().back().disableActions; }
void CATransaction::setDisableActions(bool disable) {
  if (!frames().empty()) frames().back().disableActions = disable;
}
double CATransaction::animationDuration() { return frames().empty() ? 0.25 : frames().back().duration; }
void CATransaction::setAnimationDuration(double duration) {
  if (!frames().empty()) frames().back().duration = duration;
}
CAMediaTimingFunctionPtr CATransaction::animationTimingFunction() {
  return frames().empty() ? nullptr : frames().back().timing;
}
void CATransaction::setAnimationTimingFunction(const CAMediaTimingFunctionPtr &function) {
  if (!frames().empty()) frames().back().timing = function;
}
void CATransaction::setCompletionBlock(std::function<void()> block) {
  if (!frames().empty()) frames().back().group->completion = std::move(block);
}

std::function<void()> CATransaction::noteAnimationAdded() {
  if (frames().empty()) return {};
  std::vector<std::shared_ptr<Group>> groups;
  for (const Frame &f : frames())
    groups.push_back(f.group);
  for (const auto &g : groups)
    ++g->pending;
  return [groups] {
    for (const auto &g : groups) {
      --g->pending;
      g->finishIfDone(false);
    }
  };
}
