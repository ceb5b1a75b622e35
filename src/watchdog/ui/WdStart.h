#pragma once
// The watchdog's start screen: a borderless box centred on the screen with the
// program's logo and its version, shown while a start with "force" hides the
// main window. It never waits: the caller closes it (after about 3 seconds).
#include <QFrame>

class QLabel;
class TSvgIconImage;
class TSvgIconList;

class TStartScreen : public QFrame {
  Q_OBJECT
 public:
  explicit TStartScreen(QWidget *parent = nullptr);

  // lblVers := VersInfo; shows the screen centred without waiting.
  void ShowMsg(const QString &VersInfo);

  TSvgIconList *imlLogo;
  TSvgIconImage *imgLogo;
  QLabel *lblVers;  // bold
};
