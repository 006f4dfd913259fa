// The about box and the splash.
#include "app/CAboutDlg.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/CStringTable.h"
#include "app/resources/ControlIds.h"

namespace {
// Fills the about box and runs the splash, both drawn with painter calls instead of image files.
// The splash is a single window tracked by s_pSplash: EnableSplash has to come before ShowSplash,
// which creates the window and starts a timer, and HideSplash clears the pointer and closes the
// window. Both places take the version from string 112, the about box in full and the splash
// without its last part.
bool s_bSplashEnabled = false;
CSplashWnd* s_pSplash = nullptr;
constexpr int kSplashWidth = 480, kSplashHeight = 300;
}  // namespace

std::string ShortVersionText() {
  std::string v = LoadStringText(112) ? LoadStringText(112) : "";
  const size_t dot = v.rfind('.');
  return dot == std::string::npos ? std::string() : v.substr(0, dot);
}

void CAboutDlg::OnInitDialog() {
  m_strVersion = std::string("Version ") + (LoadStringText(112) ? LoadStringText(112) : "");
  UpdateData(false);
  // The program's picture in the icon place: a caption box over a dark frame, as on the splash.
  if (QWidget* place = GetDlgItem(IDC_ABOUT_QUILLORA_IMAGE_AREA)) {
    QImage picture(place->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the bands are drawn.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = picture.width(), h = picture.height();
    p.fillRect(QRect(0, h / 8, w, h * 3 / 4), QColor(0x30, 0x3A, 0x48));
    p.fillRect(QRect(w / 8, h / 2, w * 3 / 4, h / 4), Qt::black);
    p.setPen(Qt::white);
    QFont cc = font();
    // The floor of 6 keeps the pixel size above zero, which QFont requires, when the place is very
    // small.
    cc.setPixelSize(std::max(6, h / 5));
    cc.setBold(true);
    p.setFont(cc);
    p.drawText(QRect(w / 8, h / 2, w * 3 / 4, h / 4), Qt::AlignCenter, "CC");
    p.end();
    // The place owns the label as its Qt parent and deletes it.
    auto* label = new QLabel(place);
    label->setPixmap(QPixmap::fromImage(picture));
    label->setGeometry(0, 0, w, h);
    label->show();
  }
}

void CSplashWnd::EnableSplash(bool bEnable) { s_bSplashEnabled = bEnable; }
CSplashWnd* CSplashWnd::Current() { return s_pSplash; }

CSplashWnd::CSplashWnd(QWidget* pParent) : QWidget(pParent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setFixedSize(kSplashWidth, kSplashHeight);
  // Closing the window also deletes it, so HideSplash needs no delete.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
}

void CSplashWnd::ShowSplash(QWidget* pParent, const std::string& strWindowPos) {
  if (!s_bSplashEnabled || s_pSplash) return;
  s_pSplash = new CSplashWnd(pParent);
  unsigned f, s;
  int a, b, c, d, l, t, r, bo;
  // The position is used when all ten numbers are read; the seventh and eighth are left and top.
  // "0,1,-1,-1,-1,-1,200,150,1000,800" puts the splash at (300, 190). Any shorter text centres it
  // on the primary screen.
  if (std::sscanf(strWindowPos.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", &f, &s, &a, &b, &c, &d, &l, &t, &r, &bo) == 10) {
    s_pSplash->move(l + 100, t + 40);
  } else if (QScreen* sc = QGuiApplication::primaryScreen()) {
    s_pSplash->move(sc->availableGeometry().center() - QPoint(kSplashWidth / 2, kSplashHeight / 2));
  }
  s_pSplash->show();
  // Paints at once, without waiting for the event loop, which may not run yet during start-up.
  s_pSplash->repaint();
  // With the splash as context object, the timer is dropped if the window is destroyed earlier.
  QTimer::singleShot(1800, s_pSplash, [] { HideSplash(); });
}

void CSplashWnd::HideSplash() {
  if (!s_pSplash) return;
  CSplashWnd* p = s_pSplash;
  // The pointer is cleared before the close, so Current never returns a closing window. The local
  // p stays usable below because Qt defers the deletion to the event loop.
  s_pSplash = nullptr;
  p->close();
  if (QWidget* w = p->parentWidget()) w->repaint();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(0x1E, 0x2A, 0x3A));
  g.setColorAt(1, QColor(0x0C, 0x12, 0x1C));
  p.fillRect(rect(), g);
  // The picture: a caption box over a dark frame.
  p.fillRect(QRect(24, 40, 160, 110), QColor(0x30, 0x3A, 0x48));
  p.fillRect(QRect(40, 110, 128, 26), Qt::black);
  p.setPen(Qt::white);
  QFont cap("DejaVu Sans Mono");
  cap.setPixelSize(14);
  p.setFont(cap);
  p.drawText(QRect(40, 110, 128, 26), Qt::AlignCenter, "CAPTIONS");
  QFont title("DejaVu Sans");
  title.setPixelSize(34);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(207, 60, width() - 230, 50), Qt::AlignLeft | Qt::AlignVCenter, "Quillora");
  // The text block from (207, 155).
  QFont sys("DejaVu Sans");
  sys.setPixelSize(12);
  p.setFont(sys);
  p.setPen(QColor(0xDD, 0xE3, 0xEA));
  int y = 155;
  for (const std::string& line : {std::string("Version ") + ShortVersionText(),
                                  std::string("Copyright (C) Brentwick. All rights reserved."),
                                  std::string("Brentwick caption systems")}) {
    // The point given to drawText is the baseline, hence the 12 added to the top of the line. The
    // three baselines are 167, 183 and 199.
    p.drawText(QPoint(207, y + 12), QString::fromStdString(line));
    y += 14 + 2;
  }
  QFont arial("DejaVu Sans");
  arial.setPixelSize(14);
  p.setFont(arial);
  p.drawText(QPoint(207, height() - 80), "Caption and subtitle preparation");
  p.drawText(QPoint(207, height() - 62), "Patents pending.");
}
