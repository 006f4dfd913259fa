// Shared caption texts: equal texts are stored once and distinct ones apart, a text leaves the table with
// its last holder, copies, moves and the empty text behave as a string would, and rows made, copied and
// dropped on several threads at once keep their texts and leave the table as they found it.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "document/CGridRow.h"
#include "document/CRowText.h"

namespace {

using namespace std::string_literals;

TEST(RowText, EqualTextsShareOneCopyAndDistinctOnesDoNot) {
  const size_t n0 = CRowText::LiveCount();
  std::string s = "{\\rtf1 shared text}";
  CRowText a(s), b{std::string(s)}, c(s.c_str()), d{std::string_view(s)};
  CRowText e;
  e = s;
  EXPECT_EQ(CRowText::LiveCount(), n0 + 1);
  for (const CRowText* p : {&b, &c, &d, &e}) {
    EXPECT_EQ(&p->str(), &a.str());
    EXPECT_EQ(*p, a);
  }
  CRowText other("{\\rtf1 shared texT}");
  EXPECT_EQ(CRowText::LiveCount(), n0 + 2);
  EXPECT_NE(&other.str(), &a.str());
  EXPECT_NE(other, a);
  EXPECT_EQ(a, s);
  EXPECT_EQ(s, a);
  EXPECT_EQ(a, "{\\rtf1 shared text}");
  EXPECT_NE(a, "{\\rtf1 shared text");
  EXPECT_EQ(a.size(), s.size());
  EXPECT_STREQ(a.c_str(), s.c_str());
  EXPECT_EQ(std::string(a.data(), a.size()), s);
}

TEST(RowText, TheLastHolderRemovesTheText) {
  const size_t n0 = CRowText::LiveCount();
  {
    CRowText a("{\\rtf1 lives while held}");
    {
      CRowText b = a;
      CRowText c("{\\rtf1 lives while held}");
      EXPECT_EQ(CRowText::LiveCount(), n0 + 1);
    }
    EXPECT_EQ(CRowText::LiveCount(), n0 + 1);
    EXPECT_EQ(a, "{\\rtf1 lives while held}");
    // Assigning a new text drops the old one when nothing else holds it.
    a = "{\\rtf1 the next text}"s;
    EXPECT_EQ(CRowText::LiveCount(), n0 + 1);
    a.clear();
    EXPECT_EQ(CRowText::LiveCount(), n0);
    a = "{\\rtf1 again}";
    EXPECT_EQ(CRowText::LiveCount(), n0 + 1);
  }
  EXPECT_EQ(CRowText::LiveCount(), n0);
}

// A note counts its own destructions, so that the test sees when the stored text takes it along.
struct CountedNote final : CRowTextNote {
  explicit CountedNote(int& n) : m_n(n) {}
  ~CountedNote() override { ++m_n; }
  int& m_n;
};

TEST(RowText, ANoteStaysWithTheStoredTextAndGoesWithIt) {
  int nDropped = 0;
  {
    CRowText a("{\\rtf1 noted text}");
    EXPECT_EQ(a.Note(), nullptr);
    auto note = std::make_unique<CountedNote>(nDropped);
    const CRowTextNote* pNote = note.get();
    EXPECT_TRUE(a.SetNote(std::move(note)));
    // Every holder of the same text sees it, also one that stored the text again from its bytes.
    CRowText b("{\\rtf1 noted text}");
    EXPECT_EQ(b.Note(), pNote);
    // The first note stays: a second one is dropped at once.
    EXPECT_FALSE(b.SetNote(std::make_unique<CountedNote>(nDropped)));
    EXPECT_EQ(nDropped, 1);
    EXPECT_EQ(a.Note(), pNote);
    // Another text, and the empty text, have none (the empty text takes none).
    EXPECT_EQ(CRowText("{\\rtf1 another text}").Note(), nullptr);
    CRowText empty;
    EXPECT_FALSE(empty.SetNote(std::make_unique<CountedNote>(nDropped)));
    EXPECT_EQ(nDropped, 2);
    a.clear();
    EXPECT_EQ(b.Note(), pNote);
    EXPECT_EQ(nDropped, 2);
  }
  // The last holder's release took the note along.
  EXPECT_EQ(nDropped, 3);
  EXPECT_EQ(CRowText("{\\rtf1 noted text}").Note(), nullptr);
}

TEST(RowText, CopyMoveAndSelfAssignment) {
  const size_t n0 = CRowText::LiveCount();
  CRowText a("{\\rtf1 one}");
  CRowText b(a);
  CRowText c(std::move(b));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c, a);
  CRowText& self = c;
  c = self;
  EXPECT_EQ(c, "{\\rtf1 one}");
  c = std::move(self);
  EXPECT_EQ(c, "{\\rtf1 one}");
  EXPECT_EQ(CRowText::LiveCount(), n0 + 1);
  c = c.str();  // the text assigned from its own bytes
  EXPECT_EQ(c, "{\\rtf1 one}");
  CRowText d("{\\rtf1 two}");
  swap(c, d);
  EXPECT_EQ(c, "{\\rtf1 two}");
  EXPECT_EQ(d, "{\\rtf1 one}");
  d = c;
  EXPECT_EQ(&d.str(), &c.str());
  EXPECT_EQ(CRowText::LiveCount(), n0 + 2);  // a still holds the first text
  a = std::move(d);
  c.clear();
  EXPECT_EQ(CRowText::LiveCount(), n0 + 1);
  a.clear();
  EXPECT_EQ(CRowText::LiveCount(), n0);
}

TEST(RowText, TheEmptyTextIsStoredNowhere) {
  const size_t n0 = CRowText::LiveCount();
  CRowText none, fromEmpty(""s), fromLiteral(""), fromView{std::string_view()};
  for (const CRowText* p : {&none, &fromEmpty, &fromLiteral, &fromView}) {
    EXPECT_TRUE(p->empty());
    EXPECT_EQ(p->size(), 0u);
    EXPECT_STREQ(p->c_str(), "");
    EXPECT_EQ(&p->str(), &none.str());
    EXPECT_EQ(*p, "");
  }
  CRowText a("{\\rtf1 x}");
  EXPECT_NE(a, none);
  a = "";
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a, none);
  EXPECT_EQ(CRowText::LiveCount(), n0);
  static_assert(sizeof(CRowText) == sizeof(void*));
}

TEST(RowText, EmbeddedNulBytesAreTextLikeAnyOther) {
  const size_t n0 = CRowText::LiveCount();
  CRowText ab("a\0b"s), ac("a\0c"s), a("a"), nul("\0"s), ab2(std::string_view("a\0b", 3));
  EXPECT_EQ(CRowText::LiveCount(), n0 + 4);
  EXPECT_EQ(ab.size(), 3u);
  EXPECT_EQ(ab.str(), "a\0b"s);
  EXPECT_EQ(&ab.str(), &ab2.str());
  EXPECT_NE(ab, ac);
  EXPECT_NE(ab, a);
  EXPECT_FALSE(nul.empty());
  EXPECT_EQ(nul.size(), 1u);
  EXPECT_NE(nul, CRowText());
}

// Threads assign, copy and drop texts some of which every thread uses and some only its own, checking each
// text it reads; afterwards every text has left the table.
TEST(RowText, ThreadsSharingAndDroppingTextsAtOnce) {
  const size_t n0 = CRowText::LiveCount();
  constexpr int kThreads = 8, kRounds = 20000;
  std::vector<std::string> shared;
  for (int i = 0; i < 16; ++i) shared.push_back("{\\rtf1\\ansi shared caption " + std::to_string(i) + "}");
  std::vector<CRowText> seeded(shared.size());
  std::vector<std::thread> threads;
  std::vector<int> nBad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(1234 + t);
      std::vector<CRowText> held(64);
      std::vector<std::string> expect(held.size());
      for (int i = 0; i < kRounds; ++i) {
        size_t slot = rng() % held.size();
        switch (rng() % 4) {
          case 0: {  // a text every thread uses
            const std::string& s = shared[rng() % shared.size()];
            held[slot] = s;
            expect[slot] = s;
            break;
          }
          case 1: {  // a text of this thread only, often made and dropped again
            std::string s = "{\\rtf1 thread " + std::to_string(t) + " text " + std::to_string(rng() % 32) + "}";
            expect[slot] = s;
            held[slot] = std::move(s);
            break;
          }
          case 2: {  // a copy of another slot
            size_t from = rng() % held.size();
            held[slot] = held[from];
            expect[slot] = expect[from];
            break;
          }
          default:
            held[slot].clear();
            expect[slot].clear();
            break;
        }
        if (held[slot] != expect[slot]) ++nBad[t];
      }
      for (size_t i = 0; i < held.size(); ++i) nBad[t] += held[i] != expect[i];
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(nBad[t], 0) << "thread " << t;
  EXPECT_EQ(CRowText::LiveCount(), n0);
}

// A row's text works as the string it used to be: copied with the row, compared with it, changed alone.
TEST(RowText, RowsCopiedComparedAndChanged) {
  CGridRow a;
  a.SetText("{\\rtf1 row text}", kRowAttrItalic);
  a.SetStartTimeText("00:00:01:00");
  CGridRow b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(&a.GetText(), &b.GetText());
  const std::string& textOfA = a.GetText();
  b.m_strText = "{\\rtf1 another}";
  EXPECT_FALSE(a == b);
  EXPECT_EQ(textOfA, "{\\rtf1 row text}");
  EXPECT_EQ(b.GetText(), "{\\rtf1 another}");
  b.SetText(a.GetText());
  EXPECT_EQ(a, b);
  b.m_nConfidence = 50;
  EXPECT_FALSE(a == b);
  CGridRow c;
  c = std::move(b);
  EXPECT_EQ(c.GetText(), "{\\rtf1 row text}");
  EXPECT_EQ(c.m_nConfidence, 50);
  c.m_strText.clear();
  EXPECT_TRUE(c.GetText().empty());
  EXPECT_EQ(a.GetText(), "{\\rtf1 row text}");
  // A row fits a 112-byte heap block.
  EXPECT_LE(sizeof(CGridRow), 104u);
}

}  // namespace
