#pragma once
// Cells waiting to be handed out again, per reuse identifier, and the factories registered for
// identifiers: the table and the collection view keep their off-screen cells here.

#include "Foundation/NSObjCRuntime.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

template <typename Cell> class UIReusePool {
public:
  using Factory = std::function<std::shared_ptr<Cell>()>;

  void registerFactory(const QString &identifier, Factory factory) { m_factories[identifier] = std::move(factory); }
  bool hasFactory(const QString &identifier) const { return m_factories.contains(identifier); }

  // A waiting cell, prepared for reuse, or null.
  std::shared_ptr<Cell> dequeue(const QString &identifier) {
    auto it = m_pools.find(identifier);
    if (it == m_pools.end() || it->empty()) return nullptr;
    std::shared_ptr<Cell> cell = it->back();
    it->pop_back();
    cell->prepareForReuse();
    return cell;
  }
  // A waiting cell, else a new one from the factory; null when neither exists.
  std::shared_ptr<Cell> dequeueOrMake(const QString &identifier) {
    if (std::shared_ptr<Cell> cell = dequeue(identifier)) return cell;
    const auto factory = m_factories.find(identifier);
    return factory == m_factories.end() ? nullptr : (*factory)();
  }
  // Cells without an identifier are not kept.
  void enqueue(const std::shared_ptr<Cell> &cell) {
    if (!cell->reuseIdentifier().isEmpty()) m_pools[cell->reuseIdentifier()].push_back(cell);
  }
  NSInteger waiting(const QString &identifier) const { return NSInteger(m_pools.value(identifier).size()); }

private:
  QHash<QString, std::vector<std::shared_ptr<Cell>>> m_pools;
  QHash<QString, Factory> m_factories;
};
