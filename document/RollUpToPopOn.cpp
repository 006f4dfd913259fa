// Gathering roll-up rows into pop-on captions (see RollUpToPopOn.h).
#include "document/RollUpToPopOn.h"

#include <algorithm>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/RichTextHelpers.h"

namespace {

// Walks a row range once, turning roll-up rows into captions and pulling the following rows into
// an unfinished one. Rows are read from the document but changed through the edits object, so a
// removal must show in the document at once: the loop then reads row i + 1 again. The batch entry
// supplies edits that act on the document directly.
bool IsRollUp(uint16_t mode) { return mode >= 2 && mode <= 4; }

}  // namespace

int GatherRollUpIntoPopOn(const CQuilloDoc& doc, int nFirst, int nLast, int nLines, IRowReformatEdits& edits) {
  const int n = std::clamp(nLines, 1, 4);
  int last = nLast;
  CCaptionEditCtrl caption, next;
  for (int i = nFirst; i <= last; ++i) {
    if (!edits.Continue(i)) break;
    uint16_t mode = 0;
    if (!doc.GetDisplayMode(i, mode) || !IsRollUp(mode)) continue;
    // Comes before the text checks, so empty rows change mode too.
    edits.SetDisplayMode(i, 0);
    std::string rtf;
    if (!doc.GetRowText(i, rtf) || doc.IsRichTextEmpty(rtf) || n == 1) continue;
    caption.SetRtf(rtf);
    // The test also strips the caption's trailing line breaks, so the break added below leaves no
    // blank line.
    if (EndsSentence(caption)) continue;
    int appended = 0;
    while (appended < n - 1 && i + 1 <= last) {
      uint16_t nextMode = 0;
      std::string nextRtf;
      if (!doc.GetDisplayMode(i + 1, nextMode) || !IsRollUp(nextMode) || !doc.GetRowText(i + 1, nextRtf) ||
          doc.IsRichTextEmpty(nextRtf))
        break;
      next.SetRtf(nextRtf);
      // A line break, then the next row's characters in their own formats, its line breaks dropped.
      long end = caption.GetTextLengthEx();
      caption.ReplaceRange(end, end, u"\r", caption.GetCharFormatAt(end > 0 ? end - 1 : 0));
      const std::u16string& t = next.Content().text;
      for (long k = 0; k < static_cast<long>(t.size()); ++k) {
        if (t[k] == u'\r' || t[k] == u'\n' || t[k] == 0x0B) continue;
        end = caption.GetTextLengthEx();
        caption.ReplaceRange(end, end, std::u16string(1, t[k]), next.GetCharFormatAt(k));
      }
      edits.RemoveRow(i + 1);
      // The range shrinks with the removal; otherwise the pass would run into rows after nLast.
      // With rows 1 to 5 and two taken into row 1, last becomes 3.
      --last;
      ++appended;
      if (EndsSentence(next)) break;
    }
    if (appended > 0) edits.SetText(i, caption.GetRtf());
  }
  return last;
}

int ReformatDocumentToPopOn(CQuilloDoc& doc, int nLines) {
  struct DocEdits final : IRowReformatEdits {
    CQuilloDoc& d;
    int nChanged = 0;
    explicit DocEdits(CQuilloDoc& doc) : d(doc) {}
    void SetDisplayMode(int nRow, uint16_t nMode) override {
      d.SetDisplayMode(nRow, nMode);
      // Rows taken into a caption are removed without passing here, so they are not counted.
      ++nChanged;
    }
    void SetText(int nRow, std::string strRtf) override { d.SetRowText(nRow, strRtf); }
    void RemoveRow(int nRow) override { d.RemoveRows(nRow, nRow); }
  } edits(doc);
  const int nCount = doc.GetRowCount();
  if (nCount > 0) GatherRollUpIntoPopOn(doc, 1, nCount, nLines, edits);
  if (edits.nChanged > 0) doc.SetModifiedFlag(true);
  return edits.nChanged;
}
