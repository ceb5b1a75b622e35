// Shows the toolkit's visual pieces one after another on a real display and
// photographs each window with ImageMagick's `import`, so that a person can look
// at what the widget tests check by numbers. scripts/screenshots runs it under
// Xvfb; it can also run on a desktop: `bvui_gallery OUTDIR`.
#include "BvDialog.h"
#include "KxButtons.h"
#include "ShowMessageDlg.h"
#include "SvgIconList.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTextStream>

#include <cstdio>

namespace {

QString gOutDir;
int gFailures = 0;

// Waits until the window is on the screen and painted, then photographs it.
void snap(QWidget *w, const QString &name) {
  if (!QTest::qWaitForWindowExposed(w, 5000)) {
    std::fprintf(stderr, "window %s was not shown\n", qPrintable(name));
    ++gFailures;
    return;
  }
  w->update();
  QTest::qWait(300);
  const QString file = QDir(gOutDir).filePath(name + QStringLiteral(".png"));
  const int rc = QProcess::execute(QStringLiteral("import"),
                                   {QStringLiteral("-window"), QString::number(w->winId()), file});
  if (rc != 0) {
    std::fprintf(stderr, "import failed for %s (%d)\n", qPrintable(name), rc);
    ++gFailures;
    return;
  }
  std::printf("%s\n", qPrintable(file));
  std::fflush(stdout);
}

void snapMessage(const QString &name, TMsgDialogType type, const QString &text, TMsgDlgBtn def = mbYes,
                 int delay = 0) {
  QueueMessageAction([name](TShowMsgDialog &d) {
    snap(&d, name);
    d.done(0);
  });
  ShowMessageDialog(CenterOnScreen, text, delay, type, def, dmPrimary);
}

const char *layoutName(TButtonLayout l) {
  switch (l) {
    case blGlyphLeft:
      return "left";
    case blGlyphRight:
      return "right";
    case blGlyphTop:
      return "top";
    case blGlyphBottom:
      return "bottom";
  }
  return "?";
}

// One window with a push button in each glyph layout (plus default and
// disabled states) and speed buttons in each layout, raised and flat.
void snapButtons() {
  TBvDialog form(nullptr, DialogsDomain);
  form.setWindowTitle(QStringLiteral("Own buttons"));
  form.resize(560, 330);
  auto *glyphs = new TSvgIconList(&form, 24);
  glyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("arrow-rev-green"),
                    QStringLiteral("close")});
  auto *caption = new QLabel(QStringLiteral("TKxButton"), &form);
  caption->setGeometry(10, 5, 200, 20);
  const TButtonLayout layouts[] = {blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom};
  int x = 10;
  for (TButtonLayout l : layouts) {
    auto *b = new TKxButton(QStringLiteral("&%1").arg(QString::fromLatin1(layoutName(l))), &form);
    b->SetImages(glyphs);
    b->SetImageIndex(int(l));
    b->SetLayout(l);
    b->setGeometry(x, 30, 120, (l == blGlyphLeft || l == blGlyphRight) ? 46 : 64);
    if (l == blGlyphLeft) b->setDefault(true);
    x += 135;
  }
  auto *disabled = new TKxButton(QStringLiteral("Disabled"), &form);
  disabled->SetImages(glyphs);
  disabled->SetImageIndex(0);
  disabled->SetLayout(blGlyphLeft);
  disabled->setEnabled(false);
  disabled->setGeometry(10, 105, 120, 36);
  auto *spread = new TKxButton(QStringLiteral("Spread"), &form);
  spread->SetImages(glyphs);
  spread->SetImageIndex(2);
  spread->SetLayout(blGlyphLeft);
  spread->SetSpacing(-1);
  spread->setGeometry(145, 105, 160, 36);
  auto *margin = new TKxButton(QStringLiteral("Margin 4"), &form);
  margin->SetImages(glyphs);
  margin->SetImageIndex(3);
  margin->SetLayout(blGlyphLeft);
  margin->SetMargin(4);
  margin->setGeometry(320, 105, 160, 36);

  auto *caption2 = new QLabel(QStringLiteral("TKxSpeedButton: raised, then flat (group, one down)"), &form);
  caption2->setGeometry(10, 155, 520, 20);
  for (int flat = 0; flat < 2; ++flat) {
    x = 10;
    for (TButtonLayout l : layouts) {
      auto *s = new TKxSpeedButton(&form);
      s->SetCaption(QString::fromLatin1(layoutName(l)));
      s->SetImages(glyphs);
      s->SetImageIndex(int(l));
      s->SetLayout(l);
      s->SetFlat(flat == 1);
      s->SetGroupIndex(flat + 1);
      s->setGeometry(x, 180 + flat * 75, 100, (l == blGlyphLeft || l == blGlyphRight) ? 40 : 64);
      if (l == blGlyphTop) s->SetDown(true);
      x += 115;
    }
  }
  form.show();
  snap(&form, QStringLiteral("buttons"));
  form.hide();
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bvui_gallery OUTDIR\n");
    return 2;
  }
  gOutDir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(gOutDir);

  snapButtons();
  snapMessage(QStringLiteral("msg-information"), mdtInformation,
              QStringLiteral("Backup|The backup of 1,234 files has finished."));
  snapMessage(QStringLiteral("msg-warning"), mdtWarning,
              QStringLiteral("Some files could not be read.\r\nSee the log for details."));
  QString path = QStringLiteral("/media/backup-disk/Borvane6");
  for (int i = 0; i < 25; ++i) path += QStringLiteral("/deeply-nested-folder-%1").arg(i);
  snapMessage(QStringLiteral("msg-error-long-path"), mdtError, QStringLiteral("Cannot write to:\r\n") + path);
  QStringList files;
  for (int i = 1; i <= 80; ++i) files << QStringLiteral("/home/anna/.thunderbird/default/Mail/Local Folders/Archive-%1.msf").arg(i);
  snapMessage(QStringLiteral("msg-error-many-lines"), mdtError,
              QStringLiteral("These files could not be copied:\r\n") + files.join(QStringLiteral("\r\n")));
  snapMessage(QStringLiteral("msg-confirm"), mdtConfirm, QStringLiteral("Delete the selected task?"), mbNo);
  snapMessage(QStringLiteral("msg-confirm-error"), mdtConfirmError,
              QStringLiteral("The destination is not available. Go on anyway?"));
  snapMessage(QStringLiteral("msg-confirm-retry"), mdtConfirmRetry,
              QStringLiteral("The disk is full.\r\nInsert another disk and try again."), mbRetry);
  snapMessage(QStringLiteral("msg-confirm-cancel"), mdtConfirmCancel, QStringLiteral("Save the changes?"));
  snapMessage(QStringLiteral("msg-yes-no-cancel"), mdtConfirmYesNo,
              QStringLiteral("Save the task before closing?"), mbYes);
  snapMessage(QStringLiteral("msg-hint"), mdtCustom,
              QStringLiteral("Folder where the backup of the mail profile is written"));
  return gFailures == 0 ? 0 : 1;
}
