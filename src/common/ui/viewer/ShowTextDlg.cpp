/*
 * Shows a text file in a read-only memo with searching, jumping between markers, code-page choice,
 * printing and deletion of a selection or of the whole file. Execute stores the title, markers,
 * line and file name and shows the window; the show event then reads the file, so every new
 * showing sees its current content. ReadTextFile decodes the bytes and puts the same text into
 * FText and the memo, and DeleteSelection relies on the two agreeing before it writes the file
 * back. ShowTextDialog keeps one shared viewer, which is reused while non-modal and deleted after
 * a modal call. Size, place, font and export path are read from an ini file and written back by
 * the destructor.
 */
#include "ShowTextDlg.h"

#include "BuConsts.h"
#include "ErrorCodes.h"
#include "FileCopy.h"
#include "FileNameCodec.h"
#include "IniFileUtils.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ViewerExport.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/BvUtilsUi.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/forms/WindowPlace.h"
#include "ui/lists/ListSelectDialog.h"
#include "ui/look/SvgIconList.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <unistd.h>
#include <algorithm>
#include <cerrno>

// ---- the viewer ------------------------------------------------------------

namespace {

// Line breaks of the memo: CR LF and a lone CR become LF.
QString NormalizeBreaks(QString text) {
  // Pairs go first: replacing lone CRs first would turn "a\r\nb" into two line breaks instead of
  // one. After this the text has the same breaks as the memo's document, so positions in one fit
  // the other.
  if (text.contains(QLatin1Char('\r'))) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  return text;
}

// 2 GiB; a file of this size or more is refused before its bytes are read.
constexpr qint64 MaxTextFileSize = qint64(1) << 31;

constexpr int DesignWidth = 973;
constexpr int DesignHeight = 512;
constexpr int GlyphSize = 32;
// The button panel: buttons with a caption, with the glyph only (square), and
// Close, placed ButtonMargin from the panel's edges.
constexpr int ButtonPanelHeight = 51;
constexpr int ButtonHeight = 46;
constexpr int CaptionButtonWidth = 101;
constexpr int CloseButtonWidth = 131;
constexpr int ButtonMargin = 2;
constexpr int MemoFontPoints = 8;
constexpr int StatusNameWidth = 200;
constexpr int StatusLineWidth = 50;

}  // namespace

// The order matters: the glyph list must exist before the buttons take it, the memo and status
// labels before they are connected, and the buttons before LayoutButtons places them. LWidth
// starts with the design width because the show event resizes to it.
TShowTextDialog::TShowTextDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("ShowTextDialog"));
  resize(DesignWidth, DesignHeight);
  imlGlyphs = new TSvgIconList(this, GlyphSize);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  // The order must match the makeBtn calls in BuildButtonPanel, which hand out glyph indexes by
  // counting: "doc-open" is 0 for OpenBtn, "close" is 12 for EndeBtn. A name inserted here without
  // a button at the same place shifts the glyphs of all later buttons.
  imlGlyphs->AddNames({QStringLiteral("doc-open"), QStringLiteral("doc-save-zip"), QStringLiteral("refresh"),
                       QStringLiteral("font"), QStringLiteral("codepage"), QStringLiteral("printer"),
                       QStringLiteral("doc-delete"), QStringLiteral("doc-view"), QStringLiteral("goto-prev-sect"),
                       QStringLiteral("goto-next-sect"), QStringLiteral("goto-prev-error"),
                       QStringLiteral("goto-next-error"), QStringLiteral("close")});

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildButtonPanel());
  layout->addWidget(BuildMemo(), 1);
  layout->addWidget(BuildStatusBar());
  ConnectControls();
  BuildFindDialog();
  BuildCodePageChooser();

  LoadIcons({imlGlyphs});
  InitPrinterSettings(PrinterSettings);
  LWidth = width();
  ExportPath = GetUserDocumentsDir();
  LayoutButtons(AllShowDlgButtons);
  UpdateStatus();
}

// The child widgets still exist while this body runs, so the memo's font and the window's size can
// be read for saving.
TShowTextDialog::~TShowTextDialog() { SaveViewSettings(); }

// The buttons above the text, placed by LayoutButtons.
QWidget *TShowTextDialog::BuildButtonPanel() {
  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  TopPanel->setFixedHeight(ButtonPanelHeight);
  // Lets eventFilter keep the Close button at the right edge when the panel is resized.
  TopPanel->installEventFilter(this);
  int glyph = 0;
  // Each call takes the next glyph. A null caption gives a square button with the glyph alone; a
  // null hint leaves the tooltip and accessible name unset, as for the section and error buttons,
  // whose hints Execute supplies.
  auto makeBtn = [&](const char *name, const char *caption, const char *hint) {
    auto *b = new TKxButton(caption ? Tr(caption) : QString(), TopPanel);
    b->setObjectName(QString::fromLatin1(name));
    b->SetImages(imlGlyphs);
    b->SetImageIndex(glyph++);
    b->SetLayout(blGlyphLeft);
    b->setFixedSize(caption ? QSize(CaptionButtonWidth, ButtonHeight) : QSize(ButtonHeight, ButtonHeight));
    if (hint) {
      b->setToolTip(Tr(hint));
      b->setAccessibleName(Tr(hint));
    }
    return b;
  };
  OpenBtn = makeBtn("OpenBtn", "&Open", nullptr);
  ExportBtn = makeBtn("ExportBtn", nullptr, "Save as zip");
  UpdateBtn = makeBtn("UpdateBtn", nullptr, "Update");
  FontBtn = makeBtn("FontBtn", nullptr, "Select font");
  EncBtn = makeBtn("EncBtn", nullptr, "Select codepage");
  PrintBtn = makeBtn("PrintBtn", "&Print", nullptr);
  DeleteBtn = makeBtn("DeleteBtn", "&Delete", nullptr);
  SearchBtn = makeBtn("SearchBtn", "&Search", nullptr);
  PrevSectBtn = makeBtn("PrevSectBtn", nullptr, nullptr);
  NextSectBtn = makeBtn("NextSectBtn", nullptr, nullptr);
  NextSectBtn->SetLayout(blGlyphRight);
  PrevErrBtn = makeBtn("PrevErrBtn", nullptr, nullptr);
  NextErrBtn = makeBtn("NextErrBtn", nullptr, nullptr);
  EndeBtn = makeBtn("EndeBtn", "Close", nullptr);
  EndeBtn->setFixedSize(CloseButtonWidth, ButtonHeight);
  EndeBtn->SetModalResult(mrCancel);
  EndeBtn->SetCancel(true);
  return TopPanel;
}

// The text, read-only, in a fixed-pitch font.
QPlainTextEdit *TShowTextDialog::BuildMemo() {
  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("Memo"));
  FMemo->setAccessibleName(Tr("Text"));
  FMemo->setReadOnly(true);
  // Read-only, yet the caret is shown and moves with the keys.
  FMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont f(QStringLiteral("Courier New"), MemoFontPoints);
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  FMemo->setFont(f);
  // The selection stays visible while another control has the focus.
  QPalette pal = FMemo->palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  FMemo->setPalette(pal);
  // eventFilter does nothing of its own for the memo; its events go on to the base class's filter.
  FMemo->installEventFilter(this);
  return FMemo;
}

// The file's name and the caret's line.
QStatusBar *TShowTextDialog::BuildStatusBar() {
  // The left label takes the caret's line and the line count from UpdateStatus, the right one the
  // "No further ..." messages of Navigate. The right label has the stretch, so it takes the
  // remaining width.
  FStatusBar = new QStatusBar(this);
  FStatusBar->setObjectName(QStringLiteral("StatusBar"));
  FStatusBar->setSizeGripEnabled(true);
  FStatus0 = new QLabel(FStatusBar);
  FStatus0->setObjectName(QStringLiteral("StatusPanel0"));
  FStatus0->setMinimumWidth(StatusNameWidth);
  FStatus1 = new QLabel(FStatusBar);
  FStatus1->setObjectName(QStringLiteral("StatusPanel1"));
  FStatus1->setMinimumWidth(StatusLineWidth);
  FStatusBar->addWidget(FStatus0);
  FStatusBar->addWidget(FStatus1, 1);
  return FStatusBar;
}

void TShowTextDialog::ConnectControls() {
  connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenClicked(); });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(this, FTextName, ExportPath); });
  // Passing the current name reads the file again from disk and places the caret anew, at the line
  // given to Execute or at the end.
  connect(UpdateBtn, &QPushButton::clicked, this, [this] { LoadText(FTextName); });
  connect(FontBtn, &QPushButton::clicked, this, [this] { ChooseFont(); });
  connect(EncBtn, &QPushButton::clicked, this, [this] { ChooseCodePage(); });
  connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintClicked(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteClicked(); });
  connect(SearchBtn, &QPushButton::clicked, this, [this] { ShowFindDialog(); });
  connect(PrevSectBtn, &QPushButton::clicked, this, [this] { PrevSection(); });
  connect(NextSectBtn, &QPushButton::clicked, this, [this] { NextSection(); });
  connect(PrevErrBtn, &QPushButton::clicked, this, [this] { PrevError(); });
  connect(NextErrBtn, &QPushButton::clicked, this, [this] { NextError(); });
  // A non-modal viewer is closed here with mrCancel; for a modal one this handler does nothing,
  // and the button's modal result set in BuildButtonPanel applies.
  connect(EndeBtn, &QPushButton::clicked, this, [this] {
    if (!isModal()) done(mrCancel);
  });
  connect(FMemo, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdateStatus(); });
  // Needed beside the caret signal, because a change of the text can alter the line count while
  // the caret stays on its line.
  connect(FMemo, &QPlainTextEdit::textChanged, this, [this] { UpdateStatus(); });
}

// The find dialog, kept for the life of the viewer (its options with it).
void TShowTextDialog::BuildFindDialog() {
  auto *fd = new TBvDialog(this, DialogsDomain);
  FFindDialog = fd;
  fd->setObjectName(QStringLiteral("FindDialog"));
  fd->setWindowTitle(Tr("Find"));
  // Non-modal, so the text can be scrolled and selected while the dialog is open.
  fd->setModal(false);
  auto *fl = new QVBoxLayout(fd);
  auto *row = new QHBoxLayout;
  auto *lbl = new QLabel(Tr("Fi&nd what:"), fd);
  FFindEdit = new QLineEdit(fd);
  FFindEdit->setObjectName(QStringLiteral("FindEdit"));
  lbl->setBuddy(FFindEdit);
  row->addWidget(lbl);
  row->addWidget(FFindEdit, 1);
  fl->addLayout(row);
  auto *opts = new QHBoxLayout;
  auto *checks = new QVBoxLayout;
  FFindWord = new QCheckBox(Tr("Match &whole word only"), fd);
  FFindWord->setObjectName(QStringLiteral("FindWholeWord"));
  FFindCase = new QCheckBox(Tr("Match &case"), fd);
  FFindCase->setObjectName(QStringLiteral("FindMatchCase"));
  checks->addWidget(FFindWord);
  checks->addWidget(FFindCase);
  opts->addLayout(checks);
  opts->addWidget(BuildFindDirection(fd));
  fl->addLayout(opts);
  auto *btns = new QHBoxLayout;
  btns->addStretch(1);
  auto *findBtn = new TKxButton(Tr("&Find next"), fd);
  findBtn->setObjectName(QStringLiteral("FindNextBtn"));
  findBtn->setDefault(true);
  auto *cancelBtn = new TKxButton(Tr("Cancel"), fd);
  cancelBtn->setObjectName(QStringLiteral("FindCancelBtn"));
  cancelBtn->SetCancel(true);
  cancelBtn->SetModalResult(mrCancel);
  btns->addWidget(findBtn);
  btns->addWidget(cancelBtn);
  fl->addLayout(btns);
  connect(findBtn, &QPushButton::clicked, this, [this] { FindNext(false); });
  // Closing only hides the dialog; the search text and options are there again at the next
  // showing.
  connect(cancelBtn, &QPushButton::clicked, fd, [fd] { fd->done(mrCancel); });
}

// The find dialog's direction, down at first.
QGroupBox *TShowTextDialog::BuildFindDirection(QWidget *Parent) {
  auto *dir = new QGroupBox(Tr("Direction"), Parent);
  auto *dl = new QHBoxLayout(dir);
  // Both radio buttons share one parent and so exclude each other. Code that sets the direction
  // therefore checks the wanted one and leaves the other alone.
  FFindUp = new QRadioButton(Tr("&Up"), dir);
  FFindUp->setObjectName(QStringLiteral("FindUp"));
  FFindDownBtn = new QRadioButton(Tr("&Down"), dir);
  FFindDownBtn->setObjectName(QStringLiteral("FindDown"));
  FFindDownBtn->setChecked(true);
  dl->addWidget(FFindUp);
  dl->addWidget(FFindDownBtn);
  return dir;
}

// The code-page chooser drops down below its button; the list is in the
// order GetCodePageList gives, "Automatic" first.
void TShowTextDialog::BuildCodePageChooser() {
  ListSelectDialog = new TListSelectDialog(this);
  ListSelectDialog->setObjectName(QStringLiteral("ListSelectDialog"));
  // Kept in the given order because CodePageSelected reads the reported number as an index into
  // FCodePageList.
  ListSelectDialog->SetSorted(false);
  ListSelectDialog->OnSelect = [this](int index) { CodePageSelected(index); };
}

// Places the wanted buttons from left to right and hides the others, which leave no gap. With Open
// (101 wide) and Export (46 wide), Open stands at 2, Export at 2 + 101 - 1 = 102 and the next one
// at 147. Close is in no set: it stays visible at the right edge.
void TShowTextDialog::LayoutButtons(TShowDlgButtons buttons) {
  int x = ButtonMargin;
  auto place = [&](TKxButton *b, bool on) {
    b->setVisible(on);
    if (!on) return;
    b->move(x, ButtonMargin);
    // Neighbours share their border line.
    x += b->width() - 1;
  };
  auto has = [buttons](TShowDlgBtn b) { return (buttons & ShowBtn(b)) != 0; };
  place(OpenBtn, has(sbOpen));
  place(ExportBtn, has(sbExport));
  // Update has no flag of its own and appears together with Open.
  place(UpdateBtn, has(sbOpen));
  place(FontBtn, has(sbFont));
  place(EncBtn, has(sbCodepage));
  place(PrintBtn, has(sbPrint));
  place(DeleteBtn, has(sbErase));
  place(SearchBtn, has(sbSearch));
  place(PrevSectBtn, has(sbSection));
  place(NextSectBtn, has(sbSection));
  place(PrevErrBtn, has(sbError));
  place(NextErrBtn, has(sbError));
  EndeBtn->move(TopPanel->width() - EndeBtn->width() - ButtonMargin, ButtonMargin);
}

// Prepares the viewer and shows it. A modal call blocks and returns the dialog's result; a
// non-modal call returns mrNone at once, as does a call for a file that does not exist. The text
// itself is not read here but in showEvent.
int TShowTextDialog::Execute(const QString &title, const QString &textFile, const QString &prevCap1,
                             const QString &nextCap1, const QString &srchText1, const QString &prevCap2,
                             const QString &nextCap2, const QString &srchText2, const QString &filter,
                             const QPoint &pos, int line, TShowDlgType dlgType, TShowDlgButtons buttons, int codePage) {
  // An open viewer takes just the new file and comes to the front; title, markers, buttons, line
  // and code page of this call are ignored. If the file does not exist, the current text stays.
  if (isVisible()) {
    if (QFileInfo::exists(textFile)) LoadText(textFile);
    raise();
    activateWindow();
    return mrNone;
  }
  // A place restored from the ini file wins over the caller's point.
  if (!PosFromIni) SetPosition(pos);
  FTitle = title;
  FFilter = filter;
  // Used by each later LoadText, so an update or a new code page returns to this line as well.
  LPos = line;
  auto hint = [](TKxButton *b, const QString &h) {
    b->setToolTip(h);
    b->setAccessibleName(h);
  };
  // Marker and hints are replaced only when their buttons are asked for; otherwise those of an
  // earlier call stay.
  if (buttons & ShowBtn(sbSection)) {
    SectText = srchText1;
    hint(PrevSectBtn, prevCap1.isEmpty() ? Tr("Previous section") : prevCap1);
    hint(NextSectBtn, nextCap1.isEmpty() ? Tr("Next section") : nextCap1);
  }
  if (buttons & ShowBtn(sbError)) {
    ErrText = srchText2;
    hint(PrevErrBtn, prevCap2.isEmpty() ? Tr("Previous error") : prevCap2);
    hint(NextErrBtn, nextCap2.isEmpty() ? Tr("Next error") : nextCap2);
  }
  LayoutButtons(buttons);
  if ((buttons & ShowBtn(sbCodepage)) && FCodePageList.isEmpty()) GetCodePageList(FCodePageList, Tr("Automatic"));
  // A code page above zero, left by an earlier call or picked by the user, wins over the argument.
  if (FCodePage <= 0) FCodePage = codePage;
  FDlgType = dlgType;
  if (!QFileInfo::exists(textFile)) {
    ErrorDialog(Tr("File: ") + SafeFormat(Tr("\"%s\" not found!"), textFile));
    return mrNone;
  }
  // Since the name is stored here, ReadTextFile will find it unchanged and leave the caption
  // alone; hence the UpdateCaption call that follows.
  FTextName = textFile;
  UpdateCaption();
  if (dlgType == stModal) return exec();
  setModal(false);
  show();
  raise();
  activateWindow();
  return mrNone;
}

int TShowTextDialog::Execute(const QString &title, const QString &textFile, const QString &prevCap1,
                             const QString &nextCap1, const QString &srchText1, const QString &prevCap2,
                             const QString &nextCap2, const QString &srchText2, const QString &filter,
                             const QPoint &pos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
                             const TPrinterSettings &prtSettings, int codePage) {
  // Stored before the window is shown, because showEvent checks the printer name and enables the
  // Print button by it.
  PrinterSettings = prtSettings;
  return Execute(title, textFile, prevCap1, nextCap1, srchText1, prevCap2, nextCap2, srchText2, filter, pos, line,
                 dlgType, buttons, codePage);
}

void TShowTextDialog::showEvent(QShowEvent *event) {
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. They must not read the file again, as that would move the caret and drop the
  // selection.
  if (!event->spontaneous()) {
    // The chosen printer, else the default one; without printers nothing prints.
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (printers.isEmpty()) PrinterSettings.PrtName.clear();
    else if (!printers.contains(PrinterSettings.PrtName)) PrinterSettings.PrtName = QPrinterInfo::defaultPrinterName();
    PrintBtn->setEnabled(!PrinterSettings.PrtName.isEmpty());
    if (LWidth > 0) resize(LWidth, height());
    // Read before the base class handles the event, so the window appears with its text.
    LoadText(FTextName);
  }
  TBvDialog::showEvent(event);
  if (!event->spontaneous()) {
    // The text is what the viewer is for: Tab reaches it with or without a
    // screen reader, unlike the read-only fields of other forms.
    FMemo->setFocusPolicy(Qt::StrongFocus);
    FMemo->setFocus();
  }
}

void TShowTextDialog::hideEvent(QHideEvent *event) {
  // However the viewer was closed (button, Esc, close box), it comes back as wide.
  if (!event->spontaneous()) LWidth = width();
  TBvDialog::hideEvent(event);
}

// A hidden viewer needs no reload, as its next showing reads the file anyway.
void TShowTextDialog::ReloadText() {
  if (isVisible()) LoadText(FTextName);
}

// Title "Log" and file "/tmp/a.txt" give "Log [/tmp/a.txt]".
void TShowTextDialog::UpdateCaption() { setWindowTitle(FTitle + QStringLiteral(" [") + FTextName + QLatin1Char(']')); }

// Block numbers start at 0, and without line wrapping one block is one line on the screen.
int TShowTextDialog::CaretLine() const { return FMemo->textCursor().blockNumber() + 1; }

void TShowTextDialog::UpdateStatus() {
  // The empty line after a final line break counts as a line of its own.
  FStatus0->setText(
      SafeFormat(Tr(" Line: %u of %u"), unsigned(CaretLine()), unsigned(FMemo->document()->blockCount())));
}

// Panel 0 is the line display; any other number gives the message panel.
QString TShowTextDialog::StatusText(int panel) const { return panel == 0 ? FStatus0->text() : FStatus1->text(); }

namespace {
// The caret goes to the start of the line after the last line break (the end
// of a text without a final line break), and that part is scrolled into view.
void CaretToEnd(QPlainTextEdit *memo) {
  QTextCursor c(memo->document());
  c.movePosition(QTextCursor::End);
  memo->setTextCursor(c);
  // Scrolling to the maximum fills the view with the last lines; ensureCursorVisible then also
  // brings the caret into view sideways.
  memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
  memo->ensureCursorVisible();
}
}  // namespace

// Reads the file and places the caret. An empty name means the current file.
void TShowTextDialog::LoadText(const QString &name) {
  if (!ReadTextFile(name)) {
    // With FText empty, the message in the memo no longer matches it, so DeleteSelection refuses
    // to write any of the message back to the file.
    FText.clear();
    FMemo->setPlainText(QStringLiteral("*** ") +
                        SafeFormat(Tr("Error loading file: \"%s\""), name.isEmpty() ? FTextName : name));
    UpdateStatus();
    return;
  }
  const int blocks = FMemo->document()->blockCount();
  // The empty block after a final line break is not counted here: "a\nb\nc\n" has four blocks but
  // three lines.
  const int lineCount = FText.endsWith(QLatin1Char('\n')) ? blocks - 1 : blocks;
  // In a text of three lines, LPos 1 and 2 go to their line. LPos 3, a larger number, zero and the
  // -1 of ShowTextFile all lead to the end.
  if (LPos > 0 && LPos < lineCount) {
    QTextCursor c(FMemo->document()->findBlockByNumber(LPos - 1));
    FMemo->setTextCursor(c);
    FMemo->ensureCursorVisible();
  } else {
    CaretToEnd(FMemo);
  }
  UpdateStatus();
  // Every successful load turns the find direction to Up, whatever was chosen before; OpenFile
  // does not touch it.
  FFindUp->setChecked(true);
}

// Takes over the name even if reading then fails, so FTextName names the file last tried. On false
// the memo and FText are unchanged, and the caller has to clear FText and show the error.
bool TShowTextDialog::ReadTextFile(const QString &name) {
  if (!name.isEmpty() && name != FTextName) {
    FTextName = name;
    // The caption names the file shown, whichever way it came in.
    if (!FTitle.isEmpty() || !windowTitle().isEmpty()) UpdateCaption();
  }
  QFile f(FTextName);
  if (FTextName.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
  if (f.size() >= MaxTextFileSize) return false;
  const QByteArray data = f.readAll();
  // readAll returns what it got when a read breaks off, so the error state alone tells a cut text
  // from a complete one.
  if (f.error() != QFileDevice::NoError) return false;
  f.close();
  TDecodedText d = DecodeTextBytes(data, FCodePage);
  if (!d.Ok) {
    ErrorDialogAt(GetControlBottomRight(EncBtn), Tr("Invalid code page - Windows default is used!"));
    // The second attempt uses page 0, and the page it reports replaces the chosen one, so the next
    // load does not fail over the same choice again.
    d = DecodeTextBytes(data, 0);
    FCodePage = d.Encoding.CodePage;
  }
  // Kept for WriteBack, which encodes the shortened text in the same way the file was read.
  FEncoding = d.Encoding;
  // FText and the memo get the identical text; DeleteSelection uses the memo's positions as
  // indexes into FText.
  FText = NormalizeBreaks(std::move(d.Text));
  FMemo->setUpdatesEnabled(false);
  FMemo->setPlainText(FText);
  FMemo->setUpdatesEnabled(true);
  return true;
}

// Searches from the caret and selects the hit. At the end of the text in the search direction it
// stops without wrapping round and returns false, leaving caret and selection alone. With
// scrollAfter the view moves on a little after a hit.
bool TShowTextDialog::SearchMemo(bool scrollAfter, const QString &text, bool down, bool matchCase, bool wholeWord) {
  QTextDocument *doc = FMemo->document();
  if (text.isEmpty() || doc->isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (!down) flags |= QTextDocument::FindBackward;
  if (matchCase) flags |= QTextDocument::FindCaseSensitively;
  if (wholeWord) flags |= QTextDocument::FindWholeWords;
  // With a selection the search starts behind it, or before it when going up, so repeated calls
  // move from hit to hit instead of finding the same one.
  const QTextCursor hit = doc->find(text, FMemo->textCursor(), flags);
  if (hit.isNull()) return false;
  FMemo->setTextCursor(hit);
  FMemo->ensureCursorVisible();
  if (scrollAfter) {
    const int first = FMemo->cursorForPosition(QPoint(0, 0)).blockNumber();
    // If the hit is not on the top visible line, the view scrolls two lines further, as the bar
    // counts lines here, and some text below the hit comes into view.
    if (first < hit.blockNumber()) {
      QScrollBar *sb = FMemo->verticalScrollBar();
      sb->setValue(sb->value() + 2);
    }
  }
  return true;
}

QString TShowTextDialog::FindText() const { return FFindEdit->text(); }
void TShowTextDialog::SetFindText(const QString &text) { FFindEdit->setText(text); }
bool TShowTextDialog::FindDown() const { return FFindDownBtn->isChecked(); }

void TShowTextDialog::SetFindOptions(bool down, bool matchCase, bool wholeWord) {
  (down ? FFindDownBtn : FFindUp)->setChecked(true);
  FFindCase->setChecked(matchCase);
  FFindWord->setChecked(wholeWord);
}

// Runs with the dialog's text and options, whether or not the dialog is open. A miss is reported
// in a message box, an empty search text included.
bool TShowTextDialog::FindNext(bool reverse) {
  const QString text = FindText();
  // Reverse flips the chosen direction: Down with reverse searches up, Up with reverse searches
  // down.
  const bool found = SearchMemo(false, text, FindDown() != reverse, FFindCase->isChecked(), FFindWord->isChecked());
  if (found) UpdateStatus();
  else ErrorDialog(SafeFormat(Tr("\"%s\" not found!"), text));
  return found;
}

// Jumps to the next or previous marker. Marker and direction are also written into the find
// dialog, so F3 carries on with the same search. The dialog's case and whole-word options apply to
// the jump too; section only selects the message.
void TShowTextDialog::Navigate(const QString &marker, bool down, bool section) {
  SetFindText(marker);
  (down ? FFindDownBtn : FFindUp)->setChecked(true);
  if (SearchMemo(down, marker, down, FFindCase->isChecked(), FFindWord->isChecked())) {
    FStatus1->clear();
  } else {
    FStatus1->setText(section ? Tr("No further sections!") : Tr("No further errors!"));
    // After a miss the caret goes to the end of the text in that direction, so a jump the other
    // way begins with the outermost marker.
    if (down) {
      CaretToEnd(FMemo);
    } else {
      FMemo->moveCursor(QTextCursor::Start);
      FMemo->ensureCursorVisible();
    }
  }
  UpdateStatus();
}

void TShowTextDialog::ShowFindDialog() {
  FFindDialog->adjustSize();
  const QPoint tr = GetControlTopRight(SearchBtn);
  FFindDialog->move(tr);
  FFindDialog->show();
  FFindDialog->raise();
  FFindDialog->activateWindow();
  // Focus comes after showing and activating; with the old text selected, typing replaces it.
  FFindEdit->setFocus();
  FFindEdit->selectAll();
}

void TShowTextDialog::ChooseCodePage() {
  // Execute fills the list only when the code-page button is asked for, so it may still be empty
  // here.
  if (FCodePageList.isEmpty()) GetCodePageList(FCodePageList, Tr("Automatic"));
  QStringList texts;
  QList<int> values;
  int current = -1;
  for (int i = 0; i < FCodePageList.size(); ++i) {
    texts << FCodePageList[i].Text;
    values << i;
    // The first entry with the current page is preselected, negative pages counting as 0; without
    // a match current stays -1.
    if (current < 0 && int(FCodePageList[i].CodePage) == qMax(FCodePage, 0)) current = i;
  }
  ListSelectDialog->Assign(texts, values, current);
  ListSelectDialog->ShowList(GetControlBottomLeftXY(EncBtn, 0, 2), FMemo->height());
}

void TShowTextDialog::CodePageSelected(int index) {
  if (index < 0 || index >= FCodePageList.size()) return;
  FCodePage = int(FCodePageList[index].CodePage);
  // FText is already decoded, so the new page needs the file's bytes again.
  LoadText(FTextName);
}

void TShowTextDialog::ChooseFont() {
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, FMemo->font(), this, Tr("Select font"), QFontDialog::MonospacedFonts);
  // Cancelling leaves ok false and the font as it was.
  if (ok) FMemo->setFont(f);
}

void TShowTextDialog::OpenClicked() {
  const QString dir = FTextName.isEmpty() ? QString() : QFileInfo(FTextName).absolutePath();
  // The dialog starts in the folder of the current file; cancelling returns an empty name.
  const QString name =
      QFileDialog::getOpenFileName(this, FTitle, dir, FileDialogFilters(FFilter).join(QStringLiteral(";;")));
  if (!name.isEmpty()) OpenFile(name);
}

// Unlike LoadText it ignores LPos: setPlainText leaves the caret at the start of the text, where a
// newly opened file is to be read from.
void TShowTextDialog::OpenFile(const QString &name) {
  if (!ReadTextFile(name)) {
    FText.clear();
    FMemo->setPlainText(QStringLiteral("*** ") + SafeFormat(Tr("Error loading file: \"%s\""), name));
  }
  UpdateCaption();
}

void TShowTextDialog::PrintClicked() { PrintBtnClick(FMemo, FTitle, FTextName, PrinterSettings); }

// Returns true only when the file has been written. Text that the file's encoding cannot hold is
// refused before the file is touched. Each failure is reported here, so callers just stop.
bool TShowTextDialog::WriteBack(const QString &text) {
  QByteArray bytes;
  if (!EncodeTextBytes(text, FEncoding, bytes)) {
    ErrorDialog(SafeFormat(Tr("The text cannot be written in the code page of \"%s\"!"), FTextName));
    return false;
  }
  const int rc = WriteFileAtomic(FTextName, bytes);
  if (rc != 0) {
    ErrorDialog(SafeFormat(Tr("Could not save \"%s\": %s"), FTextName, SystemErrorMessage(rc)));
    return false;
  }
  return true;
}

// Asks first, then writes the file, and changes FText and the memo only after that has succeeded.
// A refusal or a failed write thus leaves all three as they were.
bool TShowTextDialog::DeleteSelection() {
  QTextCursor c = FMemo->textCursor();
  if (!c.hasSelection()) return false;
  const QPoint at = GetControlTopLeft(this, QPoint(200, 100));
  if (!ConfirmDialogAt(at, Tr("Delete selected text?"))) return false;
  const int start = c.selectionStart(), end = c.selectionEnd();
  // The memo holds the file's text character for character; anything else
  // would write back something the user did not see.
  if (FMemo->document()->characterCount() - 1 != FText.size() || end > FText.size()) {
    ErrorDialog(SafeFormat(Tr("Could not save \"%s\": %s"), FTextName, Tr("the text was changed")));
    return false;
  }
  // With FText "abcdef" and a selection from 2 to 4, "ab" and "ef" remain.
  const QString text = FText.left(start) + FText.mid(end);
  if (!WriteBack(text)) return false;
  FText = text;
  // Read-only restricts the user's typing, not edits through a cursor. Removing just the selection
  // keeps the caret at the cut, where setting the whole text anew would send it to the start.
  c.removeSelectedText();
  FMemo->setTextCursor(c);
  UpdateStatus();
  return true;
}

// With a selection only that text is removed and the viewer stays open; without one the question
// concerns the file itself.
void TShowTextDialog::DeleteClicked() {
  if (FMemo->textCursor().hasSelection()) {
    DeleteSelection();
    return;
  }
  const QPoint at = GetControlTopLeft(this, QPoint(200, 100));
  if (ConfirmDialogAt(at, SafeFormat(Tr("Delete file \"%s\"?"), FTextName))) {
    if (::unlink(EncodeFileName(FTextName).constData()) != 0) {
      // errno is converted before further calls can overwrite it.
      const int rc = ErrnoToWinError(errno, FTextName);
      ErrorDialog(SafeFormat(Tr("Could not delete file \"%s\": %s"), FTextName, SystemErrorMessage(rc)));
    } else {
      // Both are emptied so that FText and the memo still agree.
      FText.clear();
      FMemo->clear();
    }
  }
  if (isModal()) done(mrCancel);
}

bool TShowTextDialog::FormKeyDown(QKeyEvent *event) {
  // The keypad flag is masked out, so Delete on the keypad works like the main key.
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_F && mods == Qt::ControlModifier) {
    ShowFindDialog();
    return true;
  }
  if (event->key() == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    // F3 follows the chosen direction, Shift+F3 goes against it.
    FindNext(mods == Qt::ShiftModifier);
    return true;
  }
  // Without focus in the memo or without a selection the key goes to the base class, so Delete
  // alone does not lead to the question about deleting the file.
  if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier && FMemo->hasFocus() &&
      FMemo->textCursor().hasSelection()) {
    DeleteSelection();
    return true;
  }
  return TBvDialog::FormKeyDown(event);
}

// The event is passed on after the move, so the panel still handles its own resize.
bool TShowTextDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == TopPanel && event->type() == QEvent::Resize)
    EndeBtn->move(TopPanel->width() - EndeBtn->width() - ButtonMargin, ButtonMargin);
  return TBvDialog::eventFilter(watched, event);
}

// ---- view settings -----------------------------------------------------------

namespace {
const QString ViewSection = QStringLiteral("View");
}

// Values missing from the file keep the viewer's current ones, except the font style, which falls
// back to plain. FIniName is set only here and only for an existing file; without it
// SaveViewSettings writes nothing.
void TShowTextDialog::LoadViewSettings(const QString &iniName) {
  if (iniName.isEmpty() || !QFileInfo::exists(iniName)) return;
  FIniName = iniName;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  const int h = ini.ReadInteger(ViewSection, QStringLiteral("Height"), height());
  const int w = ini.ReadInteger(ViewSection, QStringLiteral("Width"), width());
  resize(w, h);
  // showEvent resizes to LWidth, so without this the stored width would be lost at the first
  // showing.
  LWidth = w;
  // Only a place the viewer had before is taken; without one the caller's
  // point places it.
  const QString top = QStringLiteral("Top"), left = QStringLiteral("Left");
  if (ini.ValueExists(ViewSection, top) && ini.ValueExists(ViewSection, left)) {
    // Makes Execute skip the caller's point.
    PosFromIni = true;
    RestoreWindowPlace(this, QPoint(ini.ReadInteger(ViewSection, left, 0), ini.ReadInteger(ViewSection, top, 0)));
  }
  ExportPath = ini.ReadString(ViewSection, QStringLiteral("ExportPath"), ExportPath);
  QFont f = FMemo->font();
  f.setFamily(ini.ReadString(ViewSection, QStringLiteral("FontName"), f.family()));
  const int size = ini.ReadInteger(ViewSection, QStringLiteral("FontSize"), f.pointSize());
  // pointSize is -1 for a font sized in pixels, and setPointSize needs a value above zero.
  if (size > 0) f.setPointSize(size);
  const int style = ini.ReadInteger(ViewSection, QStringLiteral("FontStyle"), 0);
  // The style is a sum of bits: 5 is 1 + 4, bold and underlined. SaveViewSettings must use the
  // same bits.
  f.setBold(style & 1);
  f.setItalic(style & 2);
  f.setUnderline(style & 4);
  f.setStrikeOut(style & 8);
  FMemo->setFont(f);
}

// Does nothing unless LoadViewSettings took a file before and that file still exists.
void TShowTextDialog::SaveViewSettings() {
  if (FIniName.isEmpty() || !QFileInfo::exists(FIniName)) return;
  // Called from the destructor, where an escaping exception would end the program.
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
    const QPoint place = WindowPlace(this);
    ini.WriteInteger(ViewSection, QStringLiteral("Top"), place.y());
    ini.WriteInteger(ViewSection, QStringLiteral("Left"), place.x());
    ini.WriteInteger(ViewSection, QStringLiteral("Height"), height());
    ini.WriteInteger(ViewSection, QStringLiteral("Width"), width());
    ini.WriteString(ViewSection, QStringLiteral("ExportPath"), ExportPath);
    const QFont f = FMemo->font();
    ini.WriteString(ViewSection, QStringLiteral("FontName"), f.family());
    ini.WriteInteger(ViewSection, QStringLiteral("FontSize"), f.pointSize());
    ini.WriteInteger(ViewSection, QStringLiteral("FontStyle"),
                     (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0));
    ini.UpdateFile();
  } catch (const std::exception &) {
    // A destructor cannot report; the settings stay as they were.
  }
}

// ---- the shared viewer -------------------------------------------------------

namespace {
// Becomes null by itself when the viewer is deleted, so the next call builds a new one.
QPointer<TShowTextDialog> gShared;
}  // namespace

// Null while no viewer exists; callers must check it.
TShowTextDialog *SharedTextDialog() { return gShared.data(); }

// Creates the shared viewer if there is none and passes everything on to Execute. A non-modal
// viewer stays after closing, with its find options, font and code page, and serves the next call;
// its settings are saved when it is deleted at the program's end.
int ShowTextDialog(const QString &title, const QString &textFile, const QString &prevCap1, const QString &nextCap1,
                   const QString &srchText1, const QString &prevCap2, const QString &nextCap2, const QString &srchText2,
                   const QString &filter, const QPoint &pos, int line, TShowDlgType dlgType, TShowDlgButtons buttons,
                   const TPrinterSettings &prtSettings, int codePage) {
  if (!gShared) {
    gShared = new TShowTextDialog(nullptr);
    // The application owns it: it goes when the program ends.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, gShared.data(), [] { delete gShared.data(); });
    // The point (0, -1) asks for a viewer without stored settings; as FIniName then stays empty,
    // nothing is saved for it either.
    if (pos != QPoint(0, -1)) gShared->LoadViewSettings(PrinterIniName());
  }
  const int r = gShared->Execute(title, textFile, prevCap1, nextCap1, srchText1, prevCap2, nextCap2, srchText2, filter,
                                 pos, line, dlgType, buttons, prtSettings, codePage);
  // Deleting saves the settings and clears gShared; the result was taken before.
  if (dlgType == stModal) delete gShared.data();
  return r;
}

// Shows a file without section or error markers. The line passed on is 1 for the start, or -1,
// which LoadText takes as the end.
int ShowTextFile(const QString &title, const QString &fileName, const QPoint &pos, TShowDlgType dlgType,
                 TShowDlgButtons buttons, const TPrinterSettings &prtSettings, bool atEnd, int codePage) {
  return ShowTextDialog(title, fileName, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                        pos, atEnd ? -1 : 1, dlgType, buttons, prtSettings, codePage);
}
