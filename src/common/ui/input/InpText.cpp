/*
 * Runs a one-line text input whose combo box doubles as the store of the history. A caller's list
 * (SetHistory) or a settings section (LoadFromIni) fills the drop-down before Execute picks the
 * combo style, fits the width to the text and asks for an answer. On OK the cleaned text goes to
 * AText and into the drop-down. From there History hands the entries back to the caller, or the
 * destructor writes them to the settings section, so both ways of keeping a history share the same
 * dialog code.
 */
#include "InpText.h"

#include "CharTableDlg.h"
#include "ui/controls/ComboHistory.h"
#include "Exceptions.h"
#include "ui/controls/HListBox.h"
#include "InputString.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "StoredLists.h"
#include "ui/look/SvgIconList.h"
#include "ui/forms/WinUtils.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Positions in imlGlyphs: they have to match the order of the AddNames call in the constructor.
enum { giOk = 0, giCancel = 1, giTable = 2 };

// The one-line entries of a history: cleaned, without empty ones and without
// a second entry equal to an earlier one (without regard to case), at most
// InputHistoryCount.
QStringList CleanHistory(const QStringList &Items) {
  QStringList out;
  for (const QString &item : Items) {
    // Cleaning comes before the comparison, so entries that differ just by a tab count as equal:
    // "ab", "a\tb", "AB" leaves "ab", the spelling that came first.
    const QString s = OneLineText(item);
    if (s.isEmpty() || IndexOfText(out, s) >= 0) continue;
    out << s;
    if (out.size() >= InputHistoryCount) break;
  }
  return out;
}

}  // namespace

TInputTextDialog::TInputTextDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("InputTextDialog"));
  setWindowTitle(Tr("Edit text"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("font")});

  auto *layout = new QVBoxLayout(this);
  Descriptor = new QLabel(this);
  Descriptor->setObjectName(QStringLiteral("Descriptor"));
  layout->addWidget(Descriptor);
  auto *combo = new THistoryCombo(this);
  combo->SetAutoUpdate(false);  // the history changes on OK only
  TextFeld = combo;
  TextFeld->setObjectName(QStringLiteral("TextFeld"));
  TextFeld->setMaxVisibleItems(InputHistoryCount);
  // An editable QComboBox would otherwise insert the typed text by itself on Enter, past
  // AddToComboHistory.
  TextFeld->setInsertPolicy(QComboBox::NoInsert);
  TextFeld->setMinimumWidth(320);
  if (TextFeld->lineEdit()) KeepOneLine(TextFeld->lineEdit());
  Descriptor->setBuddy(TextFeld);
  layout->addWidget(TextFeld);
  layout->addSpacing(4);

  // The character table on the left, OK and Cancel on the right.
  QHBoxLayout *buttons = NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel"));
  CharTabBtn = new TKxButton(Tr("Character table"), this);
  CharTabBtn->setObjectName(QStringLiteral("CharTabBtn"));
  CharTabBtn->SetImages(imlGlyphs);
  CharTabBtn->SetImageIndex(giTable);
  CharTabBtn->SetLayout(blGlyphLeft);
  // NewOkCancelRow has to run before this, because it sets OKBtn, whose minimum size is taken over
  // here.
  CharTabBtn->setMinimumSize(OKBtn->minimumSize());
  // Push buttons in a QDialog are auto-default: with the focus on this one, Enter would open the
  // table instead of going to the default button.
  CharTabBtn->setAutoDefault(false);
  buttons->insertWidget(0, CharTabBtn);
  setTabOrder(TextFeld, CharTabBtn);  // Tab goes along the row, left to right
  connect(CharTabBtn, &QPushButton::clicked, this, &TInputTextDialog::CharTabBtnClick);
  layout->addLayout(buttons);
  LoadIcons({imlGlyphs});
  adjustSize();
  // Measured once the layout is complete; Execute passes it on as the minimum, so a long text
  // widens the form and a short one does not shrink it.
  defWidth = width();
}

// Runs after Cancel too, and while the combo box still exists: child widgets are deleted later, by
// the base class destructor.
TInputTextDialog::~TInputTextDialog() { SaveToIni(); }

void TInputTextDialog::SaveToIni() {
  // Both names stay empty until LoadFromIni sets them, so a dialog filled from a caller's list
  // writes nothing.
  if (FIniName.isEmpty() || FIniSection.isEmpty()) return;
  try {
    SaveComboHistory(FIniName, FIniSection, true, TextFeld, InputHistoryCount, false);
  } catch (const EBvError &e) {
    // A destructor cannot report it; the settings file was left as it was.
    qWarning("%s", qPrintable(e.Message()));
  }
}

void TInputTextDialog::LoadFromIni(const QString &AIniName, const QString &AIniSection) {
  if (AIniName.isEmpty() || AIniSection.isEmpty()) return;
  FIniName = AIniName;
  FIniSection = AIniSection;
  LoadComboHistory(FIniName, FIniSection, TextFeld, InputHistoryCount, false);
  // A hand-edited file may hold tabs or other control characters.
  SetHistory(History(), false);
}

QStringList TInputTextDialog::History() const {
  QStringList items;
  for (int i = 0; i < TextFeld->count(); ++i) items << TextFeld->itemText(i);
  return items;
}

void TInputTextDialog::SetHistory(const QStringList &Items, bool Sorted) {
  // The limit applies before the sorting: of 20 different entries the first 15 given are kept and
  // then sorted, not the 15 that come first in the alphabet.
  QStringList items = CleanHistory(Items);
  if (Sorted)
    std::stable_sort(items.begin(), items.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  // clear() empties the edit field along with the list, so the current text is remembered here and
  // put back at the end.
  const QString text = TextFeld->currentText();
  {
    const QSignalBlocker block(TextFeld);
    TextFeld->clear();
    TextFeld->addItems(items);
  }
  SetComboStyle(TextFeld, items.isEmpty() ? csSimple : csDropDown);
  TextFeld->setEditText(text);
}

void TInputTextDialog::CharTabBtnClick() {
  // The character goes where the caret was (at the end unless the user moved
  // it), whatever is selected: the text comes up selected as a whole.
  QLineEdit *edit = TextFeld->lineEdit();
  const int pos = edit ? edit->cursorPosition() : int(TextFeld->currentText().size());
  const QChar c = ShowCharTable(GetControlTopRight(CharTabBtn), TextFeld->font().family());
  QString text = TextFeld->currentText();
  // The text is read again after the table has closed, so the remembered position is limited to
  // its present length.
  const int at = std::clamp(pos, 0, int(text.size()));
  int caret = at;
  if (!c.isNull()) {
    // With "abc" and the caret at 1, "X" gives "aXbc" and the caret moves to 2. If the field drops
    // the character, the length stays 3 instead of 4 and the caret stays at 1.
    text.insert(at, c);
    TextFeld->setEditText(text);
    // A control character is dropped by the field itself.
    if (TextFeld->currentText().size() == text.size()) ++caret;
  }
  TextFeld->setFocus();
  if (edit) {
    edit->deselect();
    edit->setCursorPosition(caret);
  }
}

bool TInputTextDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
                               const QString &AFontName, QString &AText) {
  if (!Titel.isEmpty()) setWindowTitle(Titel);
  Descriptor->setText(Desc);
  Descriptor->setVisible(!Desc.isEmpty());
  CharTabBtn->setVisible(ShowTable);
  if (!AFontName.isEmpty()) {
    QFont f = TextFeld->font();
    f.setFamily(AFontName);
    // Has to precede the width calculation below, which measures the text in the field's font.
    TextFeld->setFont(f);
  }
  // Needed here as well: without a SetHistory call no style has been chosen yet.
  SetComboStyle(TextFeld, TextFeld->count() == 0 ? csSimple : csDropDown);
  if (QCompleter *c = TextFeld->completer()) c->setCompletionMode(QCompleter::InlineCompletion);
  TextFeld->setEditText(OneLineText(AText));
  TextFeld->setToolTip(Desc);
  if (QLineEdit *edit = TextFeld->lineEdit()) {
    edit->setToolTip(Desc);
    edit->selectAll();
  }
  adjustSize();
  resize(InputFormWidth(this, TextFeld, APos, GetTextWidth(TextFeld->currentText(), TextFeld->font()), defWidth),
         height());
  int answer = mrCancel;
  // An answer taken here skips the display, but OK still reads the field below, so cleaning and
  // history work as after real input.
  if (TakeDialogAnswer(InputRequest(windowTitle(), Desc), answer)) {
    if (answer != mrOk) return false;
  } else {
    TextFeld->setFocus();
    if (ShowModalAt(APos) != mrOk) return false;
  }
  AText = OneLineText(TextFeld->currentText());
  AddToComboHistory(TextFeld, AText);
  return true;
}

bool ShowInputTextDialog(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
                         const QString &AFontName, QStringList *HList, bool Sorted, QString &AText) {
  TInputTextDialog dialog;
  if (HList) dialog.SetHistory(*HList, Sorted);
  if (!dialog.Execute(APos, Titel, Desc, ShowTable, AFontName, AText)) return false;
  // The caller's list is replaced by the cleaned one on OK; on Cancel it keeps even its empty and
  // duplicate entries.
  if (HList) *HList = dialog.History();
  return true;
}

bool ShowInputTextDialog(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable,
                         const QString &AFontName, const QString &AIniName, const QString &AIniSection,
                         QString &AText) {
  // The history is saved when this local dialog is destroyed, which is after Execute has already
  // set AText.
  TInputTextDialog dialog;
  dialog.LoadFromIni(AIniName, AIniSection);
  return dialog.Execute(APos, Titel, Desc, ShowTable, AFontName, AText);
}

bool InputText(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowTable, QString &AText) {
  return ShowInputTextDialog(APos, Titel, Desc, ShowTable, QString(), nullptr, false, AText);
}
