/*
 * Builds the logo and the version label once in the constructor; ShowMsg then only fills in the
 * text, fits the window to it and places it. The image takes its picture from the list by index,
 * so the logo has to stay the list's first entry.
 */
#include "WdStart.h"

#include "ui/look/SvgIconList.h"
#include "ui/look/ZipImages.h"
#include "WatchdogIcons.h"
#include "ui/forms/WinUtils.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kLogoSize = 96;
}

TStartScreen::TStartScreen(QWidget *parent)
    : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("StartScreen"));
  // Appearing must not take the keyboard focus from the window in use.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // A thin frame of its own: without a border the box would melt into a
  // window of the same colour behind it.
  setAutoFillBackground(true);
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);

  imlLogo = new TSvgIconList(this, kLogoSize);
  imlLogo->setObjectName(QStringLiteral("imlLogo"));
  imlLogo->Add(QString::fromLatin1(IconWatchdogLogo), WatchdogIconSvg(QString::fromLatin1(IconWatchdogLogo)));
  // Comes after Add: the set replaces by name, so the entry must already be there.
  LoadIconSet(QStringLiteral("default"), {imlLogo});

  imgLogo = new TSvgIconImage(this);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->SetImages(imlLogo);
  imgLogo->SetImageIndex(0);
  imgLogo->setFixedSize(kLogoSize, kLogoSize);

  lblVers = new QLabel(this);
  lblVers->setObjectName(QStringLiteral("lblVers"));
  lblVers->setTextFormat(Qt::PlainText);
  lblVers->setAlignment(Qt::AlignCenter);
  QFont f = lblVers->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.25);
  lblVers->setFont(f);

  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(40, 24, 40, 24);
  box->setSpacing(16);
  box->addWidget(imgLogo, 0, Qt::AlignHCenter);
  box->addWidget(lblVers);
  // The window follows the layout's size hint, so a longer version text widens it.
  box->setSizeConstraint(QLayout::SetFixedSize);
}

void TStartScreen::ShowMsg(const QString &VersInfo) {
  lblVers->setText(VersInfo);
  // Centring needs the final size, so the text and the fit come first.
  adjustSize();
  SetFormPosition(this, CenterOnScreen, false, dmPrimary);
  show();
  raise();
}
