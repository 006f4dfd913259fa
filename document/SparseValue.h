// A value most rows leave empty (notes, mode data, trigger lists), held as one pointer: an empty value takes
// no memory beyond it. It reads as its value type and is assigned like one; an empty assignment frees it.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <class T>
class CSparseValue {
public:
  CSparseValue() = default;
  CSparseValue(const T& v) { Assign(T(v)); }
  CSparseValue(T&& v) { Assign(std::move(v)); }
  CSparseValue(const CSparseValue& o) : m_p(o.m_p ? std::make_unique<T>(*o.m_p) : nullptr) {}
  CSparseValue(CSparseValue&&) noexcept = default;
  CSparseValue& operator=(const CSparseValue& o) {
    if (this != &o) m_p = o.m_p ? std::make_unique<T>(*o.m_p) : nullptr;
    return *this;
  }
  CSparseValue& operator=(CSparseValue&&) noexcept = default;
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CSparseValue>)
  CSparseValue& operator=(U&& v) {
    Assign(T(std::forward<U>(v)));
    return *this;
  }

  const T& Get() const { return m_p ? *m_p : Empty(); }
  operator const T&() const { return Get(); }
  bool empty() const { return !m_p; }
  void clear() { m_p.reset(); }
  auto begin() const { return Get().begin(); }
  auto end() const { return Get().end(); }
  auto size() const { return Get().size(); }

  // Changes the value in place; an edit that leaves it empty frees it.
  template <class Fn>
  void Edit(Fn&& fn) {
    T v = m_p ? std::move(*m_p) : T();
    fn(v);
    Assign(std::move(v));
  }

  bool operator==(const CSparseValue& o) const { return Get() == o.Get(); }
  template <class U>
  bool operator==(const U& v) const { return Get() == v; }

private:
  static const T& Empty() {
    static const T empty;
    return empty;
  }
  void Assign(T&& v) {
    if (v.empty()) m_p.reset();
    else if (m_p) *m_p = std::move(v);
    else m_p = std::make_unique<T>(std::move(v));
  }

  std::unique_ptr<T> m_p;
};
