#pragma once
// The suite's read-only viewer for text files and the logs of backup runs: a
// memo with a status line, reload and open, code-page choice, font, search,
// jumps between section lines and error lines, delete (selection or file),
// print and zip export. Callers choose the functions (a set of buttons) and the
// texts that mark section and error lines.
//
// Text files are decoded by what they start with: a byte-order mark selects
// UTF-8, UTF-16LE or UTF-16BE; without one the bytes are UTF-8 when they are
// valid UTF-8, else Windows-1252. A chosen code page is decoded through iconv.
// Whatever is written back keeps the file's own encoding, byte-order mark and
// line breaks.
#include "TextDecode.h"
#include "ViewerPrint.h"
#include "ui/forms/BvDialog.h"

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QStatusBar;
class QWidget;
class TKxButton;
class TListSelectDialog;
class TSvgIconList;

// ---- the viewer ------------------------------------------------------------

enum TShowDlgBtn { sbOpen = 0, sbErase, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage, sbExport };
using TShowDlgButtons = quint16;  // bit n = TShowDlgBtn n
inline constexpr TShowDlgButtons ShowBtn(TShowDlgBtn b) { return TShowDlgButtons(1u << b); }
inline constexpr TShowDlgButtons AllShowDlgButtons = 0x1FF;

enum TShowDlgType { stShow, stModal };

class TShowTextDialog : public TBvDialog {
  Q_OBJECT
 public:
  explicit TShowTextDialog(QWidget *parent = nullptr);
  ~TShowTextDialog() override;

  // Shows textFile (see the unit's description of the arguments). Returns the
  // modal result for stModal, mrNone for a modeless run or a missing file.
  int Execute(const QString &title, const QString &textFile, const QString &prevCap1, const QString &nextCap1,
              const QString &srchText1, const QString &prevCap2, const QString &nextCap2, const QString &srchText2,
              const QString &filter, const QPoint &pos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
              int codePage);
  // The same with the print layout, which is copied first.
  int Execute(const QString &title, const QString &textFile, const QString &prevCap1, const QString &nextCap1,
              const QString &srchText1, const QString &prevCap2, const QString &nextCap2, const QString &srchText2,
              const QString &filter, const QPoint &pos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
              const TPrinterSettings &prtSettings, int codePage);

  // Reads the [View] section of a settings file; written back when the viewer goes.
  void LoadViewSettings(const QString &iniName);
  // Reloads the file while the window is shown (a log that grew).
  void ReloadText();

  // Loads a file into the memo, places the caret by the line of the last
  // Execute and updates the status line. Shows an error line when it fails.
  void LoadText(const QString &name);
  // Reads and decodes a file into the memo; name empty: the current file.
  bool ReadTextFile(const QString &name);

  // Searches the memo from the selection; a hit is selected.
  bool SearchMemo(bool scrollAfter, const QString &text, bool down, bool matchCase, bool wholeWord);
  // The find dialog's search again (F3; Shift+F3 with reverse).
  bool FindNext(bool reverse);
  void PrevSection() { Navigate(SectText, false, true); }
  void NextSection() { Navigate(SectText, true, true); }
  void PrevError() { Navigate(ErrText, false, false); }
  void NextError() { Navigate(ErrText, true, false); }
  // Chooses an entry of the code-page list (index into CodePages()) and reloads.
  void CodePageSelected(int index);
  // Delete button: the selection, or the file when nothing is selected.
  void DeleteClicked();
  // Removes the selection (after asking) and writes the file back. Its result
  // is whether the file now holds the shortened text.
  bool DeleteSelection();
  void OpenFile(const QString &name);  // what choosing a file in the open dialog does
  void PrintClicked();

  const QString &TextName() const { return FTextName; }
  const TTextEncoding &Encoding() const { return FEncoding; }
  int CodePage() const { return FCodePage; }
  const TCodePageList &CodePages() const { return FCodePageList; }
  QPlainTextEdit *Memo() const { return FMemo; }
  QString StatusText(int panel) const;
  QString FindText() const;
  void SetFindText(const QString &text);
  // The find dialog's options (direction down, case, whole word).
  void SetFindOptions(bool down, bool matchCase, bool wholeWord);
  bool FindDown() const;
  // 1-based line of the caret.
  int CaretLine() const;

 protected:
  bool FormKeyDown(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // The builders of the constructor, one per part of the form.
  QWidget *BuildButtonPanel();
  QPlainTextEdit *BuildMemo();
  QStatusBar *BuildStatusBar();
  void BuildFindDialog();
  QGroupBox *BuildFindDirection(QWidget *Parent);
  void BuildCodePageChooser();
  void ConnectControls();
  void LayoutButtons(TShowDlgButtons buttons);
  void UpdateCaption();
  void UpdateStatus();
  void Navigate(const QString &marker, bool down, bool section);
  void ShowFindDialog();
  void ChooseCodePage();
  void ChooseFont();
  void OpenClicked();
  void SaveViewSettings();
  bool WriteBack(const QString &text);

  TSvgIconList *imlGlyphs = nullptr;
  QWidget *TopPanel = nullptr;
  TKxButton *OpenBtn = nullptr, *ExportBtn = nullptr, *UpdateBtn = nullptr, *FontBtn = nullptr, *EncBtn = nullptr,
            *PrintBtn = nullptr, *DeleteBtn = nullptr, *SearchBtn = nullptr, *PrevSectBtn = nullptr,
            *NextSectBtn = nullptr, *PrevErrBtn = nullptr, *NextErrBtn = nullptr, *EndeBtn = nullptr;
  QPlainTextEdit *FMemo = nullptr;
  QStatusBar *FStatusBar = nullptr;
  QLabel *FStatus0 = nullptr, *FStatus1 = nullptr;
  TListSelectDialog *ListSelectDialog = nullptr;
  QDialog *FFindDialog = nullptr;
  QLineEdit *FFindEdit = nullptr;
  QCheckBox *FFindCase = nullptr, *FFindWord = nullptr;
  QRadioButton *FFindUp = nullptr, *FFindDownBtn = nullptr;

  int LPos = 1;
  QString FIniName;
  QString ExportPath;
  QString FTitle;
  QString FFilter;
  QString SectText;
  QString ErrText;
  bool PosFromIni = false;
  TShowDlgType FDlgType = stShow;
  int LWidth = 0;
  int FCodePage = 0;
  TCodePageList FCodePageList;
  QString FTextName;
  TTextEncoding FEncoding;
  TPrinterSettings PrinterSettings;
  QString FText;  // the decoded text as the memo holds it ("\n" line breaks)
};

// The program's one shared viewer: created on first use, freed after a modal
// run, kept (with its code page, font and width) after a modeless one.
int ShowTextDialog(const QString &title, const QString &textFile, const QString &prevCap1, const QString &nextCap1,
                   const QString &srchText1, const QString &prevCap2, const QString &nextCap2, const QString &srchText2,
                   const QString &filter, const QPoint &pos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
                   const TPrinterSettings &prtSettings, int codePage = 0);
int ShowTextFile(const QString &title, const QString &fileName, const QPoint &pos, TShowDlgType dlgType,
                 TShowDlgButtons buttons, const TPrinterSettings &prtSettings, bool atEnd, int codePage = 0);
// The shared viewer, or null.
TShowTextDialog *SharedTextDialog();
