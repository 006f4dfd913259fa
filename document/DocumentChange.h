// The document's change notice: what changed, sent to every view that subscribed (the grid, the preview, the
// live views). Views refresh from it; a replaced document is the one change after which a view rebuilds
// itself from scratch.
#pragma once

#include <vector>

class CQuilloDoc;

struct DocumentChange {
  enum class Kind {
    RowsChanged,       // rows nFirstRow .. nFirstRow + nCount - 1 of the program hold new values
    RowsInserted,      // nCount rows were inserted before row nFirstRow of the program
    RowsRemoved,       // nCount rows from row nFirstRow of the program are gone
    ProgramSwitched,   // the current program is now nProgram
    DocumentReplaced,  // the whole document was replaced (new, opened, imported as a new document)
  };
  Kind kind = Kind::DocumentReplaced;
  int nProgram = 0;   // 0 to 5
  int nFirstRow = 0;  // rows are numbered from 1; 0 when the change is not about rows
  int nCount = 0;
};

class IDocumentObserver {
public:
  virtual ~IDocumentObserver() = default;
  virtual void OnDocumentChanged(const CQuilloDoc& doc, const DocumentChange& change) = 0;
};

// The subscribers of one document. Not copied with the document: a copy has no views.
class CDocumentObservers {
public:
  CDocumentObservers() = default;
  CDocumentObservers(const CDocumentObservers&) {}
  CDocumentObservers& operator=(const CDocumentObservers&) { return *this; }

  void Add(IDocumentObserver* p);
  void Remove(IDocumentObserver* p);
  // Sends the change to every subscriber in the order they subscribed; one may unsubscribe while it is told.
  void Notify(const CQuilloDoc& doc, const DocumentChange& change);
  bool Empty() const { return m_observers.empty(); }

private:
  std::vector<IDocumentObserver*> m_observers;
};
