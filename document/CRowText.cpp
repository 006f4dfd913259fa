// The shared table of caption texts (see CRowText.h): an intrusive chained hash table with a power-of-two
// number of buckets, grown when it holds more texts than buckets. Lookups and the last release both run
// under the table's mutex, so a lookup never finds a text whose count has reached zero; a release that is
// not the last one only counts down.
#include "document/CRowText.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>

class CRowText::CTable {
public:

  // The stored copy of s with one more reference, or a new copy made by make().
  template <class Make>
  Node* Intern(std::string_view s, uint32_t nHash, Make&& make) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nBuckets) {
      for (Node* p = m_ppBuckets[nHash & (m_nBuckets - 1)]; p; p = p->m_pNext) {
        if (p->m_nHash == nHash && p->m_str.size() == s.size() &&
            std::memcmp(p->m_str.data(), s.data(), s.size()) == 0) {
          p->m_nRefs.fetch_add(1, std::memory_order_relaxed);
          return p;
        }
      }
    }
    if (m_nCount >= m_nBuckets) Grow();
    Node* p = make();
    p->m_nHash = nHash;
    Node*& head = m_ppBuckets[nHash & (m_nBuckets - 1)];
    p->m_pNext = head;
    head = p;
    ++m_nCount;
    return p;
  }

  void ReleaseLast(Node* p) noexcept {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // A lookup may have taken a reference since the caller saw the count at one.
      if (p->m_nRefs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      Node** pp = &m_ppBuckets[p->m_nHash & (m_nBuckets - 1)];
      while (*pp != p) pp = &(*pp)->m_pNext;
      *pp = p->m_pNext;
      --m_nCount;
    }
    delete p;
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCount;
  }

private:
  void Grow() {
    size_t nNew = m_nBuckets ? m_nBuckets * 2 : 64;
    auto ppNew = std::make_unique<Node*[]>(nNew);
    for (size_t i = 0; i < m_nBuckets; ++i) {
      for (Node* p = m_ppBuckets[i]; p;) {
        Node* pNext = p->m_pNext;
        Node*& head = ppNew[p->m_nHash & (nNew - 1)];
        p->m_pNext = head;
        head = p;
        p = pNext;
      }
    }
    m_ppBuckets = std::move(ppNew);
    m_nBuckets = nNew;
  }

  std::mutex m_mutex;
  std::unique_ptr<Node*[]> m_ppBuckets;
  size_t m_nBuckets = 0;
  size_t m_nCount = 0;
};

// Never destroyed: rows held by static objects may still drop their texts while the process exits.
CRowText::CTable& CRowText::Table() {
  static CTable* const pTable = new CTable;
  return *pTable;
}

namespace {

uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint64_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The two halves of the 128-bit product folded into one word: one multiplication mixes 16 bytes.
uint64_t Mix(uint64_t a, uint64_t b) {
  unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

// Every text is hashed once per assignment, and caption texts are a few hundred bytes, so the hash takes
// 16 bytes a step. Equal hashes are only a hint: the bytes are compared before a text is shared.
uint32_t HashText(std::string_view s) {
  constexpr uint64_t kA = 0xa0761d6478bd642full, kB = 0xe7037ed1a0b428dbull, kC = 0x8ebc6af09c88c6e3ull;
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = kC ^ n;
  for (; n >= 16; p += 16, n -= 16) h = Mix(Load64(p) ^ kA, Load64(p + 8) ^ h);
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = Load64(p);
    b = Load64(p + n - 8);
  } else if (n >= 4) {
    a = Load32(p);
    b = Load32(p + n - 4);
  } else if (n > 0) {
    a = (uint64_t(uint8_t(p[0])) << 16) | (uint64_t(uint8_t(p[n / 2])) << 8) | uint8_t(p[n - 1]);
  }
  h = Mix(a ^ kA, b ^ h ^ kB);
  h = Mix(h ^ kA, kB);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

CRowText::Node* CRowText::Intern(std::string_view s) {
  if (s.empty()) return nullptr;
  return Table().Intern(s, HashText(s), [s] {
    Node* p = new Node;
    p->m_str.assign(s.data(), s.size());
    return p;
  });
}

CRowText::Node* CRowText::Intern(std::string&& s) {
  if (s.empty()) return nullptr;
  return Table().Intern(s, HashText(s), [&s] {
    Node* p = new Node;
    p->m_str = std::move(s);
    return p;
  });
}

bool CRowText::SetNote(std::unique_ptr<const CRowTextNote> note) const noexcept {
  if (!m_p || !note) return false;
  const CRowTextNote* pNone = nullptr;
  if (!m_p->m_pNote.compare_exchange_strong(pNone, note.get(), std::memory_order_acq_rel)) return false;
  note.release();
  return true;
}

void CRowText::Release(Node* p) noexcept {
  uint32_t n = p->m_nRefs.load(std::memory_order_relaxed);
  while (n > 1) {
    if (p->m_nRefs.compare_exchange_weak(n, n - 1, std::memory_order_release, std::memory_order_relaxed)) return;
  }
  Table().ReleaseLast(p);
}

size_t CRowText::LiveCount() { return Table().Count(); }

std::ostream& operator<<(std::ostream& os, const CRowText& t) { return os << t.str(); }
