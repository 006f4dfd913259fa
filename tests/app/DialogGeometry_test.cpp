// Every dialog and every wizard page at the size it opens with, on the machine's default fonts: no control
// is cut off by its parent, none overlaps a sibling, no text is cut off in its control. Each is written as a
// PNG under build/dialog-geometry/ for review. The dialogs are reached the user's way, from the menus of the
// real main window; the dialog templates and the wizard pages also one by one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QWizard>
#include <QRegularExpression>
#include <functional>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/AppResources.h"
#include "app/CMainFrame.h"
#include "document/CConfiguration.h"
#include "formats/ui/ExportWizard.h"
#include "formats/ui/ImportWizard.h"
#include "formats/ui/WizardQt.h"
#include "tests/app/LiveShellSupport.h"
#include "tests/formats/ui/WizardTestUtil.h"
#include "ui/core/CommandIds.h"
#include "ui/core/Resources.h"
#include "ui/qt/CDialog.h"
#include "ui/qt/Screenshot.h"

namespace fs = std::filesystem;

namespace {

std::string Name(const QWidget* w) {
  std::ostringstream o;
  o << w->metaObject()->className();
  if (!w->objectName().isEmpty()) o << " #" << w->objectName().toStdString();
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
  if (!text.isEmpty()) o << " \"" << text.left(40).toStdString() << "\"";
  return o.str();
}

// Widgets whose own children are their business (scroll areas, combo boxes, spin boxes...).
bool LooksInside(const QWidget* w) {
  if (qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
      qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
      qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QLabel*>(w))
    return false;
  return true;
}

std::vector<QWidget*> VisibleChildren(const QWidget* w) {
  std::vector<QWidget*> out;
  for (QObject* o : w->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && c->isVisibleTo(w) && c->width() > 0 &&
                                             c->height() > 0)
      out.push_back(c);
  return out;
}

// The part of a control that its parents leave in view, in the control's own coordinates: a parent draws
// nothing of a child outside its own rectangle.
QRect ShownRect(const QWidget* w) {
  QRect r = w->rect();
  QPoint offset;
  for (const QWidget* c = w; !c->isWindow() && c->parentWidget(); c = c->parentWidget()) {
    offset += c->pos();
    r = r.intersected(c->parentWidget()->rect().translated(-offset));
  }
  return r;
}

// A label without a buddy draws its text as it stands, so an "&" meant to mark a key letter shows as "&".
bool ShowsLiteralAmpersand(const QLabel* l) {
  if (l->buddy() || l->textFormat() == Qt::RichText ||
      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
    return false;
  return l->text().contains(QRegularExpression("&[A-Za-z0-9]"));
}

// The text of a control does not fit the part of it that is shown.
bool TextCutOff(const QWidget* w, std::string& why) {
  const int slack = 1;
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty() || l->pixmap().isNull() == false) return false;
    if (ShowsLiteralAmpersand(l)) {
      why = "shows a literal \"&\" (a label without a buddy)";
      return true;
    }
    const QRect shown = ShownRect(l);
    if (l->wordWrap()) {
      const int need = l->heightForWidth(shown.width());
      if (need > shown.height() + slack) {
        why = "wrapped text needs " + std::to_string(need) + " px of height, has " + std::to_string(shown.height());
        return true;
      }
      // A word longer than the width.
      const QFontMetrics fm(l->font());
      for (const QString& word : l->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(word) > shown.width() + slack) {
          why = "the word \"" + word.toStdString() + "\" is wider than the text";
          return true;
        }
      return false;
    }
    const QSize need = l->sizeHint();
    if (need.width() > shown.width() + slack || l->fontMetrics().height() > shown.height() + slack) {
      why = "text needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) + ", shows " +
            std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + " of " +
            std::to_string(l->width()) + "x" + std::to_string(l->height());
      return true;
    }
    return false;
  }
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    if (b->text().isEmpty()) return false;
    QSize need = b->sizeHint();
    const bool bPush = qobject_cast<const QPushButton*>(b) != nullptr;
    // A push button's hint holds the style's least width: its text needs the text and a small margin.
    if (bPush) need.setWidth(b->fontMetrics().horizontalAdvance(b->text().remove('&')) + 6);
    const int needH = bPush ? b->fontMetrics().height() + 2 : need.height();
    if (need.width() > b->width() + slack || needH > b->height() + slack) {
      why = "text needs " + std::to_string(need.width()) + "x" + std::to_string(needH) + ", has " +
            std::to_string(b->width()) + "x" + std::to_string(b->height());
      return true;
    }
    return false;
  }
  if (auto* g = qobject_cast<const QGroupBox*>(w)) {
    const int need = g->fontMetrics().horizontalAdvance(g->title()) + 16;
    if (!g->title().isEmpty() && need > g->width() + slack) {
      why = "title needs " + std::to_string(need) + " px, has " + std::to_string(g->width());
      return true;
    }
  }
  if (auto* c = qobject_cast<const QComboBox*>(w)) {
    if (c->height() + slack < c->minimumSizeHint().height()) {
      why = "combo box lower than its text";
      return true;
    }
  }
  if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    if (e->height() + slack < e->fontMetrics().height() + 2) {
      why = "edit lower than its text";
      return true;
    }
  }
  return false;
}

// A group box and a control wholly inside it are not an overlap (template dialogs place them as siblings).
bool Contains(const QWidget* outer, const QWidget* inner) {
  return qobject_cast<const QGroupBox*>(outer) && outer->geometry().contains(inner->geometry());
}

void CheckTree(const QWidget* parent, std::vector<std::string>& faults) {
  const std::vector<QWidget*> kids = VisibleChildren(parent);
  const QRect inside = parent->rect();
  for (size_t i = 0; i < kids.size(); ++i) {
    const QWidget* a = kids[i];
    if (!inside.adjusted(-1, -1, 1, 1).contains(a->geometry()))
      faults.push_back(Name(a) + " is cut off by its parent " + Name(parent));
    std::string why;
    if (TextCutOff(a, why)) faults.push_back(Name(a) + ": " + why);
    for (size_t j = i + 1; j < kids.size(); ++j) {
      const QWidget* b = kids[j];
      const QRect overlap = a->geometry().intersected(b->geometry());
      if (overlap.width() <= 1 || overlap.height() <= 1 || Contains(a, b) || Contains(b, a)) continue;
      faults.push_back(Name(a) + " overlaps " + Name(b));
    }
    if (LooksInside(a)) CheckTree(a, faults);
  }
}

fs::path ShotFolder() {
  const fs::path p = fs::path(QUILLO_BINARY_DIR) / "dialog-geometry";
  fs::create_directories(p);
  return p;
}

std::string Describe(const std::vector<std::string>& faults) {
  std::string s;
  for (const std::string& f : faults) s += "\n  " + f;
  return s;
}

// What one dialog shows at its opening size; the top it is checked from (a wizard: its page).
std::vector<std::string> Inspect(QWidget* dialog, const std::string& shot) {
  QApplication::processEvents();
  SaveWidgetScreenshot(dialog, (ShotFolder() / (shot + ".png")).string());
  std::vector<std::string> faults;
  if (auto* wiz = qobject_cast<QWizard*>(dialog)) {
    QWidget* page = wiz->currentPage();
    if (!page) return {"wizard without a page"};
    CheckTree(page, faults);
    // The page lies wholly in the wizard.
    const QRect r(page->mapTo(wiz, QPoint(0, 0)), page->size());
    if (!wiz->rect().contains(r)) faults.push_back("the page is cut off by the wizard");
  } else {
    CheckTree(dialog, faults);
  }
  return faults;
}

struct Env {
  liveshell::FreshUser user;
  liveshell::Boxes boxes;
  explicit Env(const std::string& name) : user(name) { boxes.answer = IDCANCEL; }
};

// The checks themselves, on a small dialog: a label cut off by its parent's edge (its own width would hold the
// text), and a label that shows its "&" because it names no buddy; the same labels laid out whole, and with a
// buddy, pass.
TEST(DialogGeometry, TheChecksFindALabelCutByItsParentAndALiteralAmpersand) {
  Env env("geometry-self");
  liveshell::RunningShell s;
  ASSERT_TRUE(s.ok);
  QDialog d;
  d.resize(300, 120);
  auto* box = new QWidget(&d);
  box->setGeometry(10, 10, 150, 40);
  auto* cut = new QLabel("A label wider than the box it is in", box);
  cut->setGeometry(0, 0, cut->sizeHint().width(), cut->sizeHint().height());
  auto* amp = new QLabel("Fi&nd what:", &d);
  amp->setGeometry(10, 60, amp->sizeHint().width() + 20, amp->sizeHint().height());
  d.show();
  std::vector<std::string> faults = Inspect(&d, "self-check");
  const std::string all = Describe(faults);
  EXPECT_NE(all.find("A label wider"), std::string::npos) << all;
  EXPECT_NE(all.find("literal"), std::string::npos) << all;
  // Whole and with a buddy: nothing to report.
  box->setGeometry(10, 10, cut->width() + 2, 40);
  auto* edit = new QLineEdit(&d);
  edit->setGeometry(amp->geometry().right() + 4, 60, 60, amp->height());
  amp->setBuddy(edit);
  faults = Inspect(&d, "self-check-whole");
  EXPECT_TRUE(faults.empty()) << Describe(faults);
}

TEST(DialogGeometry, EveryTemplateDialogShowsEachControlWhole) {
  Env env("geometry-templates");
  liveshell::RunningShell s;
  ASSERT_TRUE(s.ok);
  // The main view's form (101), the pop-up preview (149) and the waveform window (434) are windows laid out at
  // run time; they are checked where they open.
  const std::set<int> windows = {101, 149, 434};
  std::string all;
  int checked = 0;
  for (int id : ListDialogResources()) {
    if (windows.count(id)) continue;
    CDialog d(id);
    d.setAttribute(Qt::WA_DontShowOnScreen, false);
    d.show();
    const std::vector<std::string> faults = Inspect(&d, "template-" + std::to_string(id));
    if (!faults.empty()) all += "\ntemplate " + std::to_string(id) + " \"" + d.windowTitle().toStdString() + "\"" + Describe(faults);
    d.hide();
    ++checked;
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(all.empty()) << all;
}

// Every page of a sheet shown in the wizard at the size the wizard opened with.
std::string InspectPages(CWizardSheetRules& sheet, const std::string& prefix) {
  CWizardQt wiz(sheet);
  wiz.show();
  QApplication::processEvents();
  const QSize opened = wiz.size();
  std::string all;
  for (size_t i = 0; i < sheet.AllPages().size(); ++i) {
    wiz.setStartId(static_cast<int>(i));
    wiz.restart();
    QApplication::processEvents();
    std::vector<std::string> faults = Inspect(&wiz, prefix + "-page-" + std::to_string(i));
    if (wiz.size() != opened)
      faults.push_back("the wizard changed its size from " + std::to_string(opened.width()) + "x" +
                       std::to_string(opened.height()) + " to " + std::to_string(wiz.width()) + "x" +
                       std::to_string(wiz.height()));
    if (!faults.empty())
      all += "\n" + prefix + " page " + std::to_string(i) + " \"" + sheet.AllPages()[i]->Caption() + "\"" + Describe(faults);
  }
  return all;
}

TEST(DialogGeometry, EveryWizardPageFitsTheWizardAsItOpens) {
  Env env("geometry-wizards");
  liveshell::RunningShell s;
  ASSERT_TRUE(s.ok);
  CConfiguration cfg;
  FakeHost host;
  WizardEnvironment wenv;
  wenv.pConfig = &cfg;
  wenv.pHost = &host;
  CImportFileSheet import;
  import.Prepare(cfg.m_ImportOptions, "", false, 0, -1, wenv);
  const std::string importFaults = InspectPages(import, "import");
  EXPECT_TRUE(importFaults.empty()) << importFaults;
  WebCastOptions web;
  CExportFileSheet exportSheet;
  exportSheet.Prepare(cfg.m_ExportOptions, web, 0, wenv);
  const std::string exportFaults = InspectPages(exportSheet, "export");
  EXPECT_TRUE(exportFaults.empty()) << exportFaults;
}

// The dialogs of the menus: every item whose text ends in "..." run from the real main window; each dialog
// it opens (and each one that opens from it at once) is checked as it shows, then cancelled.
TEST(DialogGeometry, EveryDialogOfTheMenusShowsEachControlWhole) {
  Env env("geometry-menus");
  liveshell::RunningShell s;
  ASSERT_TRUE(s.ok);
  s.Frame().resize(1200, 860);
  s.Frame().show();
  QApplication::processEvents();
  // Items that leave the program or talk to outside devices and services.
  const std::set<int> skip = {ID_APP_EXIT /* Exit */};
  std::vector<std::pair<int, std::string>> items;
  std::function<void(const MenuNode&)> walk = [&](const MenuNode& n) {
    for (const MenuNode& c : n.children) {
      if (c.nId == kMenuPopup) {
        walk(c);
        continue;
      }
      const std::string text = c.strText.substr(0, c.strText.find('\t'));
      if (c.nId > 0 && text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0 && !skip.count(c.nId))
        items.emplace_back(c.nId, text);
    }
  };
  walk(LoadMenuResource(143));
  ASSERT_FALSE(items.empty());
  std::string all;
  int nDialogs = 0;
  std::set<QWidget*> seen;
  for (const auto& [id, text] : items) {
    QAction* a = s.Frame().FindMenuAction(id);
    if (!a) continue;
    s.Frame().UpdateMenu(qobject_cast<QMenu*>(a->parent()));
    if (!a->isEnabled()) continue;
    int n = 0;
    QTimer watch;
    watch.setInterval(30);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      // A pop-up menu (the colour choices) is not a dialog: it is closed.
      if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
      }
      QWidget* w = QApplication::activeModalWidget();
      if (!w || seen.count(w)) return;
      seen.insert(w);
      auto* d = qobject_cast<QDialog*>(w);
      if (!qobject_cast<QFileDialog*>(w)) {
        std::string clean;
        for (char ch : text) clean += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
        const std::vector<std::string> faults = Inspect(w, "menu-" + std::to_string(id) + "-" + clean + (n ? "-" + std::to_string(n) : ""));
        ++nDialogs;
        ++n;
        if (!faults.empty())
          all += "\n" + text + " (" + std::to_string(id) + "): \"" + w->windowTitle().toStdString() + "\"" + Describe(faults);
      }
      if (d) d->reject();
      else w->close();
    });
    watch.start();
    if (getenv("GEOMETRY_TRACE")) fprintf(stderr, "item %d %s\n", id, text.c_str());
    s.Frame().ExecuteCommand(id);
    watch.stop();
    QApplication::processEvents();
    // Anything still open is closed before the next item.
    while (QWidget* w = QApplication::activeModalWidget()) {
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      else w->close();
      QApplication::processEvents();
    }
    seen.clear();
  }
  EXPECT_GT(nDialogs, 10);
  EXPECT_TRUE(all.empty()) << all;
}

}  // namespace
