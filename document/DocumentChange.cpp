// The document's change notice (see DocumentChange.h).
#include "document/DocumentChange.h"

#include <algorithm>

// Null and an observer already in the list are ignored, so nobody is told twice.
void CDocumentObservers::Add(IDocumentObserver* p) {
  if (p && std::find(m_observers.begin(), m_observers.end(), p) == m_observers.end()) m_observers.push_back(p);
}

void CDocumentObservers::Remove(IDocumentObserver* p) {
  auto it = std::find(m_observers.begin(), m_observers.end(), p);
  if (it != m_observers.end()) *it = nullptr;  // compacted after the notice that may be running
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), nullptr), m_observers.end());
}

void CDocumentObservers::Notify(const CQuilloDoc& doc, const DocumentChange& change) {
  // The loop runs over a copy because an observer may add or remove while it is told, which would
  // invalidate iterators of m_observers.
  const std::vector<IDocumentObserver*> copy = m_observers;
  for (IDocumentObserver* p : copy) {
    // Skips an observer removed earlier in this notice, whose object may be gone.
    if (std::find(m_observers.begin(), m_observers.end(), p) != m_observers.end()) p->OnDocumentChanged(doc, change);
  }
}
