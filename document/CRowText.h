// An immutable caption text (RTF bytes) held as one pointer into a process-wide table of texts: equal texts
// are stored once however many rows hold them. Long programs repeat the same texts (and every cleared row
// holds the same RTF header), so a row keeps a counted reference instead of its own copy. The empty text is
// the null pointer. Rows are made and dropped on several threads, so the table is guarded by a mutex and a
// copy only counts up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// What was worked out from a stored text and is costly to work out again (what reading its RTF gives), kept
// with the stored text for as long as any holder keeps it: equal texts share it, and a text that is dropped
// takes it along. Whoever reads a note checks that it is of the kind it wants.
class CRowTextNote {
public:
  virtual ~CRowTextNote() = default;
};

class CRowText {
public:
  CRowText() noexcept = default;
  explicit CRowText(std::string_view s) : m_p(Intern(s)) {}
  explicit CRowText(const std::string& s) : m_p(Intern(std::string_view(s))) {}
  explicit CRowText(std::string&& s) : m_p(Intern(std::move(s))) {}
  explicit CRowText(const char* psz) : m_p(Intern(std::string_view(psz))) {}
  CRowText(const CRowText& o) noexcept : m_p(o.m_p) {
    if (m_p) m_p->m_nRefs.fetch_add(1, std::memory_order_relaxed);
  }
  CRowText(CRowText&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  ~CRowText() {
    if (m_p) Release(m_p);
  }

  CRowText& operator=(const CRowText& o) noexcept {
    CRowText(o).swap(*this);
    return *this;
  }
  CRowText& operator=(CRowText&& o) noexcept {
    CRowText(std::move(o)).swap(*this);
    return *this;
  }
  CRowText& operator=(std::string_view s) { return Set(Intern(s)); }
  CRowText& operator=(const std::string& s) { return Set(Intern(std::string_view(s))); }
  CRowText& operator=(std::string&& s) { return Set(Intern(std::move(s))); }
  CRowText& operator=(const char* psz) { return Set(Intern(std::string_view(psz))); }

  // The text; it stays valid while this object holds it.
  const std::string& str() const noexcept { return m_p ? m_p->m_str : s_strEmpty; }
  operator const std::string&() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }

  bool empty() const noexcept { return !m_p; }
  // Whether another holder keeps this same stored text, and which stored text it is (null for the empty
  // text): what a memo of work done on a text may key on while it holds the text.
  bool IsShared() const noexcept { return m_p && m_p->m_nRefs.load(std::memory_order_relaxed) > 1; }
  const void* Identity() const noexcept { return m_p; }
  // The note kept with the stored text (null for none and for the empty text).
  const CRowTextNote* Note() const noexcept { return m_p ? m_p->m_pNote.load(std::memory_order_acquire) : nullptr; }
  // Keeps `note` with the stored text unless it has one already; FALSE (the note dropped) then and for the
  // empty text. A note must hold for the text's bytes alone: every holder of the text reads it.
  bool SetNote(std::unique_ptr<const CRowTextNote> note) const noexcept;
  size_t size() const noexcept { return str().size(); }
  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  std::string::const_iterator begin() const noexcept { return str().begin(); }
  std::string::const_iterator end() const noexcept { return str().end(); }
  void clear() noexcept { CRowText().swap(*this); }
  void swap(CRowText& o) noexcept { std::swap(m_p, o.m_p); }

  // One stored copy per text makes equal texts the same pointer; the bytes are compared as well, so that
  // equality never depends on it.
  bool operator==(const CRowText& o) const noexcept { return m_p == o.m_p || str() == o.str(); }
  bool operator==(const std::string& s) const noexcept { return str() == s; }
  bool operator==(std::string_view s) const noexcept { return std::string_view(str()) == s; }
  bool operator==(const char* psz) const noexcept { return std::string_view(str()) == psz; }

  // The number of distinct texts stored now, for tests.
  static size_t LiveCount();

private:
  class CTable;
  struct Node {
    Node* m_pNext = nullptr;          // the bucket chain
    uint32_t m_nHash = 0;
    std::atomic<uint32_t> m_nRefs{1};
    std::atomic<const CRowTextNote*> m_pNote{nullptr};  // set once, owned
    std::string m_str;
    ~Node() { delete m_pNote.load(std::memory_order_acquire); }
  };

  static CTable& Table();
  static Node* Intern(std::string_view s);
  static Node* Intern(std::string&& s);
  static void Release(Node* p) noexcept;

  CRowText& Set(Node* p) noexcept {
    if (m_p) Release(m_p);
    m_p = p;
    return *this;
  }

  static const std::string s_strEmpty;
  Node* m_p = nullptr;
};

inline const std::string CRowText::s_strEmpty;

inline void swap(CRowText& a, CRowText& b) noexcept { a.swap(b); }

std::ostream& operator<<(std::ostream& os, const CRowText& t);
