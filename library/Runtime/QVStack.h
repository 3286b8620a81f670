#pragma once
// A last-in-first-out stack; the top is the end of the list.

#include <QVariant>

#include <initializer_list>
#include <vector>

template <typename T> class QVStackOf {
public:
  void push(T object) { m_items.push_back(std::move(object)); }
  void pushObjects(std::initializer_list<T> objects) {
    for (const T &o : objects)
      m_items.push_back(o);
  }
  // The top object, removed; an empty value when the stack is empty.
  T pop() {
    if (m_items.empty()) return T{};
    T top = std::move(m_items.back());
    m_items.pop_back();
    return top;
  }
  T peek() const { return m_items.empty() ? T{} : m_items.back(); }
  // The object n places below the top (0 is the top); empty when n is not below the depth.
  T peekDown(size_t n) const { return n < m_items.size() ? m_items[m_items.size() - 1 - n] : T{}; }
  void removeAll() { m_items.clear(); }
  bool isEmpty() const { return m_items.empty(); }
  size_t depth() const { return m_items.size(); }

private:
  std::vector<T> m_items;
};

// The stack of values the kit hands around.
using QVStack = QVStackOf<QVariant>;
