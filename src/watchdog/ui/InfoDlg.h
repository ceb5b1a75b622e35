#pragma once
// The information box that opens from the notification-area icon: a text (the
// monitored directories), two status lines the monitoring run keeps up to date
// while the box is open, and buttons to open the main window, to list the
// waiting files and to start a backup at once.
#include "ui/forms/BvDialog.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;
class TKxButton;
class TListSelectDialog;
class TSvgIconImage;
class TSvgIconList;

// Fills a list with strings (the waiting files).
using TGetStrings = std::function<void(QStringList &)>;

// Result of "Start immediate backup".
inline constexpr int mrStartBackup = 11;

class TShowInfoDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TShowInfoDialog(QWidget *parent = nullptr);

  // Lays the box out for the text and shows it modally. APos (-1,-1) centres it
  // on the main form; else APos is its top-left corner, or with ABottomRight its
  // bottom-right corner. btOpen (caption ButtonText, result mrYes) shows with
  // AShowDesktopBtn; room for the status lines with AShowStat; btShowList and
  // btStart with GetFileList. Result: mrCancel (Close), mrYes, mrStartBackup.
  int Execute(const QString &Titel, const QString &InfoText, const QString &ButtonText, const QPoint &APos,
              bool ABottomRight, bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList);
  // Lays the box out and places it as Execute does, without showing it.
  void Prepare(const QString &Titel, const QString &InfoText, const QString &ButtonText, const QPoint &APos,
               bool ABottomRight, bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList);
  // Shows both status lines with these texts.
  void ShowStatus(const QString &TimeStatus, const QString &FileStatus);
  // Fills the file list through FGetFileList and drops it down next to btShowList.
  void ShowFileList();

  int DefaultWidth;  // designed client width
  TGetStrings FGetFileList;
  TListSelectDialog *FileListDlg;  // tooltip colour, unsorted

  QWidget *paTop;
  TSvgIconList *imlIcons;
  TSvgIconImage *imInfo;
  QLabel *laInfo;
  QLabel *laStatus;
  QLabel *laFiles;
  QWidget *paBottom;
  TSvgIconList *imlGlyphs;
  TKxButton *btClose;     // "Close", cancel, mrCancel
  TKxButton *btOpen;      // mrYes
  TKxButton *btShowList;  // "Show files"
  TKxButton *btStart;     // "Start immediate backup", mrStartBackup

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  QPoint FPos;
  bool FBottomRight = false;
};

// Creates the box, runs it, frees it and returns its result. Without a display
// (or with an answer queued by tests through the message dialog's queue) no
// box appears and mrCancel is returned.
int ShowInfoDialog(const QString &Titel, const QString &InfoText, const QString &ButtonText, const QPoint &APos,
                   bool ABottomRight, bool AShowDesktopBtn, bool AShowStat, TGetStrings GetFileList);
// Passes a status to the box while it is open; nothing when it is not.
void ShowInfoStatus(const QString &TimeStatus, const QString &FileStatus);
// The box while ShowInfoDialog runs it, else nullptr (a second click on the
// notification icon only brings it to the front).
TShowInfoDialog *ActiveInfoDialog();
