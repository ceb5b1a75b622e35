/*
 * Lets the user edit a TTextFilter in a modal dialog with a mode, expressions and a history of
 * earlier ones. ShowFilterDialog makes a new dialog for each call, loads the history and runs
 * Execute, which fills the controls and holds a pointer to the caller's filter while the dialog is
 * open. OK goes through TakeFilter, which changes that filter only if the expressions are
 * accepted. SetFilterIniName must be called beforehand if the history is to be kept; with empty
 * names the dialog works without one.
 */
#include "FilterDlg.h"

#include "Exceptions.h"
#include "StringFormat.h"
#include "StringUtils.h"
#include "ui/controls/ComboHistory.h"
#include "ui/controls/KxButtons.h"
#include "ui/forms/ShowMessageDlg.h"
#include "ui/lists/SelectFromListDlg.h"
#include "ui/look/SvgIconList.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Glyphs of imlGlyphs.
enum { giOk = 0, giCancel = 1, giEdit = 2 };

// A leading "+" makes several masks combine by AND.
constexpr QChar AndMark = u'+';
constexpr QChar ListSeparator = u'|';
constexpr int HistoryCount = 15;
constexpr int MinFilterWidth = 320;

QString g_IniName;
QString g_Section;

QRadioButton *NewRadio(QWidget *Parent, const char *Name, const QString &Text) {
  auto *b = new QRadioButton(Text, Parent);
  b->setObjectName(QLatin1String(Name));
  return b;
}

}  // namespace

TFilterDialog::TFilterDialog(QWidget *parent) : TBvDialog(parent, DialogsDomain) {
  setObjectName(QStringLiteral("FilterDialog"));
  setWindowTitle(Tr("Text filter dialog"));
  imlGlyphs = new TSvgIconList(this, 24);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  imlGlyphs->AddNames({QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("edit")});

  auto *layout = new QVBoxLayout(this);
  gbFilter = new QGroupBox(this);
  gbFilter->setObjectName(QStringLiteral("gbFilter"));
  auto *grid = new QGridLayout(gbFilter);
  NoMaskBtn = NewRadio(gbFilter, "NoMaskBtn", Tr("&All"));
  IncMaskBtn = NewRadio(gbFilter, "IncMaskBtn", Tr("All &matching"));
  ExcMaskBtn = NewRadio(gbFilter, "ExcMaskBtn", Tr("All &not matching"));
  NoMaskBtn->setChecked(true);
  // Radio buttons without a group of their own count every radio button
  // below their parent as theirs, AND and OR included: a click on the chosen
  // mode would then uncheck it. Each set gets its own group.
  auto *modeGroup = new QButtonGroup(this);
  modeGroup->setObjectName(QStringLiteral("ModeButtons"));
  auto *modes = new QHBoxLayout;
  for (QRadioButton *b : {NoMaskBtn, IncMaskBtn, ExcMaskBtn}) {
    modeGroup->addButton(b);
    modes->addWidget(b);
  }
  modes->addStretch(1);
  grid->addLayout(modes, 0, 0, 1, 2);

  lbMask = new QLabel(Tr("&Filter expressions:"), gbFilter);
  lbMask->setObjectName(QStringLiteral("lbMask"));
  cbFilter = new QComboBox(gbFilter);
  cbFilter->setObjectName(QStringLiteral("cbFilter"));
  cbFilter->setEditable(true);
  cbFilter->setInsertPolicy(QComboBox::NoInsert);
  cbFilter->setMaxVisibleItems(HistoryCount);
  cbFilter->setMinimumWidth(MinFilterWidth);
  cbFilter->setToolTip(Tr("Filter expressions:"));
  lbMask->setBuddy(cbFilter);
  grid->addWidget(lbMask, 1, 0, 1, 2);
  grid->addWidget(cbFilter, 2, 0, 1, 2);

  rgEval = new QGroupBox(Tr("Evaluate multiple expressions by"), gbFilter);
  rgEval->setObjectName(QStringLiteral("rgEval"));
  auto *evalRow = new QHBoxLayout(rgEval);
  rbOr = NewRadio(rgEval, "rbOr", Tr("&OR operation"));
  rbAnd = NewRadio(rgEval, "rbAnd", Tr("AN&D operation"));
  rbOr->setChecked(true);
  auto *evalGroup = new QButtonGroup(this);
  evalGroup->setObjectName(QStringLiteral("EvalButtons"));
  for (QRadioButton *b : {rbOr, rbAnd}) {
    evalGroup->addButton(b);
    evalRow->addWidget(b);
  }
  evalRow->addStretch(1);
  grid->addWidget(rgEval, 3, 0, 1, 2);

  RegExpCB = new QCheckBox(Tr("Use &regular expressions"), gbFilter);
  RegExpCB->setObjectName(QStringLiteral("RegExpCB"));
  btnEditMask = new TKxButton(Tr("&Edit expressions"), gbFilter);
  btnEditMask->setObjectName(QStringLiteral("btnEditMask"));
  btnEditMask->SetImages(imlGlyphs);
  btnEditMask->SetImageIndex(giEdit);
  btnEditMask->SetLayout(blGlyphLeft);
  grid->addWidget(RegExpCB, 4, 0);
  grid->addWidget(btnEditMask, 4, 1, Qt::AlignRight);
  layout->addWidget(gbFilter);

  layout->addLayout(NewOkCancelRow(this, imlGlyphs, giOk, OKBtn, CancelBtn, Tr("OK"), Tr("Cancel")));
  // OK first checks the expressions and closes the dialog itself.
  OKBtn->SetModalResult(mrNone);
  LoadIcons({imlGlyphs});

  // Connected after the defaults are set, so those run no handler. Unlike clicked, toggled also
  // reports a mode that Execute sets in code; the test for On drops the signal from the button
  // that goes off.
  for (QRadioButton *b : {NoMaskBtn, IncMaskBtn, ExcMaskBtn})
    connect(b, &QRadioButton::toggled, this, [this](bool On) {
      if (On) NoMaskBtnClick();
    });
  // These three react to clicks only. When Execute or NoMaskBtnClick sets the check box in code,
  // RegExpCBClick does not run and the text is not swapped.
  connect(RegExpCB, &QCheckBox::clicked, this, &TFilterDialog::RegExpCBClick);
  connect(rbOr, &QRadioButton::clicked, this, &TFilterDialog::rgEvalClick);
  connect(rbAnd, &QRadioButton::clicked, this, &TFilterDialog::rgEvalClick);
  connect(cbFilter, QOverload<int>::of(&QComboBox::activated), this, &TFilterDialog::cbFilterCloseUp);
  connect(btnEditMask, &QPushButton::clicked, this, &TFilterDialog::btnEditMaskClick);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (TakeFilter()) done(mrOk);
  });
}

TFilterDialog::~TFilterDialog() = default;

void TFilterDialog::LoadFromIni(const QString &IniName, const QString &IniSection) {
  FIniName = IniName;
  FSection = IniSection;
  if (!FIniName.isEmpty() && !FSection.isEmpty())
    LoadComboHistory(FIniName, FSection, cbFilter, cbFilter->maxVisibleItems(), false);
}

void TFilterDialog::SaveHistory() {
  if (FIniName.isEmpty() || FSection.isEmpty()) return;
  // A failed write is reported and no more: the dialog still closes with the user's result.
  try {
    // The section holds the filter's settings too: only the history's keys are replaced.
    SaveComboHistory(FIniName, FSection, false, cbFilter, cbFilter->maxVisibleItems(), false);
  } catch (const EBvError &e) {
    ErrorDialog(e.Message());
  }
}

bool TFilterDialog::AndChosen() const { return rbAnd->isChecked(); }

// The checked button of an exclusive group cannot be switched off directly, only by checking the
// other. With both calls one of them does the work in either direction.
void TFilterDialog::SetEval(bool And) {
  rbAnd->setChecked(And);
  rbOr->setChecked(!And);
}

bool TFilterDialog::Execute(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowRegular,
                            bool ShowListBtn, TTextFilter &AFilter) {
  setWindowTitle(Titel);
  gbFilter->setTitle(Desc);
  RegExpCB->setVisible(ShowRegular);
  btnEditMask->setVisible(ShowListBtn);
  FFilter = &AFilter;
  const QString text = AFilter.Filter();
  // The AND choice travels inside the text: "+a*|*b" checks AND, "a*|*b" checks OR. The mark stays
  // visible in the box.
  SetEval(text.startsWith(AndMark));
  AddToComboHistory(cbFilter, text);
  cbFilter->setEditText(text);
  RegExpCB->setChecked(AFilter.Regular());
  // Comes after the text and the check box, because a change of mode runs NoMaskBtnClick at once,
  // which reads the check box and may overwrite the text.
  switch (AFilter.Mode()) {
    case fmInclude: IncMaskBtn->setChecked(true); break;
    case fmExclude: ExcMaskBtn->setChecked(true); break;
    default: NoMaskBtn->setChecked(true); break;
  }
  const bool ok = ShowModalAt(APos) == mrOk;
  FFilter = nullptr;
  return ok;
}

void TFilterDialog::showEvent(QShowEvent *event) {
  TBvDialog::showEvent(event);
  // A show that comes from the window system, such as restoring a minimized window, must not move
  // the focus again.
  if (event->spontaneous()) return;
  // Needed although the mode buttons call it too: NoMaskBtn is checked from the start, so choosing
  // it in Execute sends no signal.
  NoMaskBtnClick();
}

void TFilterDialog::done(int r) {
  // Kept at every close, OK or Cancel.
  SaveHistory();
  TBvDialog::done(r);
}

void TFilterDialog::NoMaskBtnClick() {
  const bool all = NoMaskBtn->isChecked();
  RegExpCB->setEnabled(!all);
  // Must precede the lines below: the edit button depends on the check box, and the AND/OR group
  // on the edit button.
  if (all) RegExpCB->setChecked(false);
  btnEditMask->setEnabled(!RegExpCB->isChecked());
  // AND and OR are offered for masks only: an expression is one.
  rgEval->setVisible(btnEditMask->isEnabled());
  cbFilter->setEnabled(!all);
  // This replaces what was typed; going back to another mode leaves "*" in the box.
  if (all) cbFilter->setEditText(QStringLiteral("*"));
  lbMask->setEnabled(RegExpCB->isEnabled());
  // While Execute fills the controls the dialog is still hidden, and the focus is left alone.
  if (isVisible() && !all) cbFilter->setFocus();
}

void TFilterDialog::RegExpCBClick() {
  const bool regular = RegExpCB->isChecked();
  btnEditMask->setEnabled(!regular);
  rgEval->setVisible(btnEditMask->isEnabled());
  const QString text = cbFilter->currentText();
  // The mask "*" and the expression "." stand for each other here. Any other text is kept as it is
  // when the kind changes.
  if (regular && text.compare(QLatin1String("*"), Qt::CaseInsensitive) == 0)
    cbFilter->setEditText(QStringLiteral("."));
  else if (!regular && text == QLatin1String("."))
    cbFilter->setEditText(QStringLiteral("*"));
}

// Choosing AND turns "a*|b*" into "+a*|b*", and OR turns it back. The tests of the first character
// keep a repeated click from adding a second mark.
void TFilterDialog::rgEvalClick() {
  QString text = cbFilter->currentText();
  if (AndChosen() && !text.startsWith(AndMark))
    text.prepend(AndMark);
  else if (!AndChosen() && text.startsWith(AndMark))
    text.remove(0, 1);
  cbFilter->setEditText(text);
}

// An entry from the history brings its own mark, so the buttons follow the text.
void TFilterDialog::cbFilterCloseUp() { SetEval(cbFilter->currentText().startsWith(AndMark)); }

// The list shows single masks without the mark: "+a*|b*" becomes "a*" and "b*", and is joined
// again afterwards with the mark if AND is chosen. An empty text gives a list with one empty
// entry.
void TFilterDialog::btnEditMaskClick() {
  QString text = cbFilter->currentText();
  if (text.startsWith(AndMark)) text.remove(0, 1);
  QStringList list = text.split(ListSeparator);
  QString current = text;
  if (!ShowSelectFromListDialog(GetControlTopLeft(this), lbMask->text(), windowTitle() + u':', QString(),
                                {soEdit, soOrder, soDelAll, soNoConfirm}, 1, tcLower, text, list, current))
    return;
  QString joined = list.join(ListSeparator);
  if (AndChosen()) joined.prepend(AndMark);
  cbFilter->setEditText(joined);
}

// False keeps the dialog open: the message has been shown and the focus is back in the box.
bool TFilterDialog::TakeFilter() {
  if (!FFilter) return true;
  // The choices go into a copy first, so that a refused OK leaves the
  // caller's filter whole for a Cancel that may follow.
  TTextFilter filter = *FFilter;
  QString text = cbFilter->currentText();
  if (!text.isEmpty()) {
    // A caller may hide the check box although its filter is a regular one; a hidden box does not
    // count, and the text is then taken as masks.
    filter.SetRegular(RegExpCB->isVisible() && RegExpCB->isChecked());
  } else {
    // An empty box means everything matches, and is never taken as a regular expression.
    filter.SetRegular(false);
    text = filter.MatchAll();
  }
  filter.SetMode(IncMaskBtn->isChecked() ? fmInclude : ExcMaskBtn->isChecked() ? fmExclude : fmOff);
  // With All chosen the filter keeps its earlier expressions; only its mode and its regular flag
  // change.
  if (!NoMaskBtn->isChecked()) {
    try {
      filter.SetFilter(text);
    } catch (const EFilterError &) {
      // The examples in the message follow the kind of expression that was refused.
      const bool regular = filter.Regular();
      ErrorDialog(SafeFormat(Tr("Invalid filter mask!\r\nShould resemble %s or %s"),
                             regular ? QStringLiteral("\\D") : QStringLiteral("*"),
                             regular ? QStringLiteral("A+[bc].") : QStringLiteral("[ab]*")));
      cbFilter->setFocus();
      return false;
    }
    // Only accepted expressions enter the history, in the form the filter returns them; done
    // writes them out on closing.
    AddToComboHistory(cbFilter, filter.Filter());
  }
  *FFilter = filter;
  return true;
}

void SetFilterIniName(const QString &IniName, const QString &Section) {
  g_IniName = IniName;
  g_Section = Section;
}

bool ShowFilterDialog(const QPoint &APos, const QString &Titel, const QString &Desc, bool ShowRegular,
                      bool ShowListBtn, TTextFilter &AFilter) {
  TFilterDialog dialog;
  dialog.LoadFromIni(g_IniName, g_Section);
  return dialog.Execute(APos, Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}
