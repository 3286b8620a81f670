#pragma once
// The responder chain: each responder names the next one an action or event goes to.

#include <memory>

class UIResponder;
using UIResponderPtr = std::shared_ptr<UIResponder>;

class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
  virtual ~UIResponder() = default;
  // Null at the end of the chain.
  virtual UIResponderPtr nextResponder() const { return nullptr; }
};
