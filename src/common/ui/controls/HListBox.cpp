/*
 * Keeps a most-recently-used list of strings, each with an attached value, and mirrors it into
 * menus, a caller's string list or an editable combo box. THistoryList holds the data in FItems
 * and FObjects, which must stay equally long, and appends its generated entries behind those the
 * menu or list already had, so that removing them means cutting back to the remembered size.
 * THistoryCombo wraps one such list: after a change it calls UpdateList, which refills the box and
 * picks its style. Given a file and section name, it also saves the list when destroyed.
 */
#include "HListBox.h"

#include "StoredLists.h"

#include <QAction>
#include <QActionGroup>
#include <QCompleter>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStylePainter>

namespace {

constexpr int MinMaxLen = 1;
constexpr int MaxMaxLen = 100;

TStoredListOptions HistoryOptions(int MaxCount) {
  TStoredListOptions o;
  o.MaxCount = MaxCount;
  o.BlankMarker = true;
  return o;
}

}  // namespace

// ---------------------------------------------------------------- THistoryList

THistoryList::THistoryList(QObject *Parent) : QObject(Parent) {}

// The generated actions are children of the menu, not of this object, so they would stay behind in
// it.
THistoryList::~THistoryList() { RemoveMenuItems(); }

int THistoryList::IndexOf(const QString &S) const { return IndexOfText(FItems, S); }

// Puts S in front, with the new value replacing that of an equal entry; an empty text is ignored.
// With FMaxLen 3, inserting d into a, b, c gives d, a, b, and inserting b again gives b, d, a.
void THistoryList::Insert(const QString &S, const QVariant &AObject) {
  if (S.isEmpty()) return;
  const int k = IndexOf(S);
  // Must run before FItems changes: it finds the ticked entry by its position in the menu and
  // looks its text up in FItems, so that AddMenuItems can tick it again.
  RemoveMenuItems();
  if (k >= 0) {
    FItems.removeAt(k);
    FObjects.removeAt(k);
  }
  FItems.prepend(S);
  FObjects.prepend(AObject);
  if (FItems.size() > FMaxLen) {
    FItems.removeLast();
    FObjects.removeLast();
  }
  AddMenuItems();
  RemoveListItems();
  AddListItems();
}

void THistoryList::AddString(const QString &S) { Insert(S, QVariant()); }

void THistoryList::AddStringObject(const QString &S, const QVariant &AObject) { Insert(S, AObject); }

void THistoryList::RemString(const QString &S) {
  const int k = IndexOf(S);
  RemoveMenuItems();
  if (k >= 0) {
    FItems.removeAt(k);
    FObjects.removeAt(k);
  }
  AddMenuItems();
  RemoveListItems();
  AddListItems();
}

void THistoryList::ClearAll() {
  RemoveMenuItems();
  RemoveListItems();
  FItems.clear();
  FObjects.clear();
}

bool THistoryList::SelectMenuItem(const QString &S) {
  const int k = IndexOf(S);
  if (k < 0) return false;
  if (FMenu) {
    const QList<QAction *> actions = FMenu->actions();
    // With 3 actions of the caller's and a separator, entry k = 1 is action 3 + 1 + 1 = 5. The
    // result tells whether S is in the list, with or without a menu.
    const int pos = MenuSizeBefore + SeparatorCount + k;
    if (pos < actions.size()) {
      actions[pos]->setCheckable(true);
      actions[pos]->setChecked(true);
    }
  }
  return true;
}

// Writes into IniFile only; the caller has to call UpdateFile, as the overload taking a file name
// does.
void THistoryList::SaveToIni(TMemIniFile &IniFile, const QString &IniSection, bool Erase) const {
  WriteStoredList(IniFile, IniSection, FItems, HistoryOptions(int(FItems.size())), Erase);
}

void THistoryList::SaveToIni(const QString &IniName, const QString &IniSection, bool Erase) const {
  TMemIniFile ini(IniName);
  SaveToIni(ini, IniSection, Erase);
  ini.UpdateFile();
}

void THistoryList::LoadFromIni(const TMemIniFile &IniFile, const QString &IniSection) {
  QStringList items;
  ReadStoredList(IniFile, IniSection, items, HistoryOptions(FMaxLen));
  FItems = items;
  // Loaded entries have no values; the empty ones keep FObjects as long as FItems. The menus and
  // FList are not touched here and follow at the next call that rebuilds them.
  FObjects = QList<QVariant>(FItems.size());
}

void THistoryList::LoadFromIni(const QString &IniName, const QString &IniSection) {
  // EFOpenError leaves an empty history instead of reaching the caller; other kinds of exception
  // pass through.
  try {
    const TMemIniFile ini(IniName);
    LoadFromIni(ini, IniSection);
  } catch (const EFOpenError &) {
    FItems.clear();
    FObjects.clear();
  }
}

void THistoryList::AssignList(const QStringList &AList) {
  FItems = AList.mid(0, FMaxLen);
  FObjects = QList<QVariant>(FItems.size());
}

// A length outside 1 to 100 is ignored and the old one stays. Shortening drops the oldest entries,
// which are at the end.
void THistoryList::SetMaxLen(int Value) {
  if (Value < MinMaxLen || Value > MaxMaxLen) return;
  FMaxLen = Value;
  while (FItems.size() > FMaxLen) {
    FItems.removeLast();
    FObjects.removeLast();
  }
}

void THistoryList::SetMenu(QMenu *Value) {
  if (FMenu) RemoveMenuItems();
  FMenu = Value;
  SeparatorCount = 0;
  // The actions present now count as the caller's. Whatever is added behind them later counts as
  // generated, and RemoveMenuItems deletes it, so the caller must fill the menu first. SetStrList
  // follows the same rule for its strings.
  MenuSizeBefore = Value ? int(Value->actions().size()) : 0;
  AddMenuItems();
}

void THistoryList::SetStrList(QStringList *Value) {
  if (FList) RemoveListItems();
  FList = Value;
  ListSizeBefore = Value ? int(Value->size()) : 0;
  AddListItems();
}

void THistoryList::SetShowHotKeys(bool Value) {
  if (Value == FShowHotKeys) return;
  FShowHotKeys = Value;
  RebuildMenu();
}

void THistoryList::SetRadioMenu(bool Value) {
  if (Value == FRadioMenu) return;
  FRadioMenu = Value;
  RebuildMenu();
}

QString THistoryList::MenuCaption(int Index) const {
  // Hexadecimal numbers, so that entries 1 to 15 get a one-key accelerator.
  QString entry = FItems.at(Index);
  // A single "&" would be taken as an accelerator mark; doubled, it shows as the character itself.
  if (!FShowHotKeys) entry.replace(QLatin1Char('&'), QLatin1String("&&"));
  const QString number = QString::number(Index + 1, 16);
  // Index 0 gives "&1 ", index 9 "&a " and index 14 "&f " before the entry; index 15 gives "10 "
  // without an accelerator.
  return (Index < 15 ? QLatin1Char('&') + number : number) + QLatin1Char(' ') + entry;
}

// Appends without looking for earlier entries, so RemoveMenuItems has to come first or they appear
// twice.
void THistoryList::AddMenuItems() {
  if (!FMenu) return;
  if (MenuSizeBefore > 0) {
    FMenu->addSeparator();
    SeparatorCount = 1;
  }
  // Radio items of one menu exclude each other.
  QActionGroup *group = FRadioMenu ? new QActionGroup(FMenu) : nullptr;
  for (int i = 0; i < FItems.size(); ++i) {
    auto *a = new QAction(MenuCaption(i), FMenu);
    if (group) group->addAction(a);
    // Counting from 1 lets MenuItemClick tell an entry from an action without data, which reads as
    // 0.
    a->setData(i + 1);
    a->setCheckable(FRadioMenu);
    a->setChecked(FRadioMenu && FItems[i] == FCheckedItem);
    connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
    FMenu->addAction(a);
  }
  if (FMenu2) {
    // The second menu is emptied completely, so it cannot hold entries of the caller's own. It
    // receives copies of the generated part of FMenu, including the separator, because its actions
    // need their own parent and radio group. Without FMenu it is not filled.
    FMenu2->clear();
    qDeleteAll(FMenu2->findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly));
    QActionGroup *group2 = FRadioMenu ? new QActionGroup(FMenu2) : nullptr;
    const QList<QAction *> actions = FMenu->actions();
    for (int i = MenuSizeBefore; i < actions.size(); ++i) {
      const QAction *src = actions[i];
      auto *a = new QAction(src->text(), FMenu2);
      a->setSeparator(src->isSeparator());
      a->setShortcut(src->shortcut());
      a->setCheckable(src->isCheckable());
      a->setChecked(src->isChecked());
      a->setEnabled(src->isEnabled());
      a->setVisible(src->isVisible());
      a->setToolTip(src->toolTip());
      a->setStatusTip(src->statusTip());
      a->setData(src->data());
      if (group2 && !src->isSeparator()) group2->addAction(a);
      if (!src->isSeparator()) connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
      FMenu2->addAction(a);
    }
  }
}

// Deletes from the end until just the caller's actions are left, noting the text of a ticked entry
// in FCheckedItem. If several are ticked, the topmost wins, since it is met last.
void THistoryList::RemoveMenuItems() {
  FCheckedItem.clear();
  if (FMenu) {
    for (;;) {
      const QList<QAction *> actions = FMenu->actions();
      if (actions.size() <= MenuSizeBefore) break;
      QAction *last = actions.last();
      if (last->isChecked()) {
        // With 3 actions of the caller's, a separator and 6 actions in all, the last one is entry
        // 6 - 3 - 1 - 1 = 1. The separator itself comes out as -1.
        const int k = int(actions.size()) - MenuSizeBefore - SeparatorCount - 1;
        if (k >= 0 && k < FItems.size()) FCheckedItem = FItems[k];
      }
      FMenu->removeAction(last);
      delete last;
    }
    // The groups of the generated items; the caller's own groups hold actions.
    for (QActionGroup *g : FMenu->findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly))
      if (g->actions().isEmpty()) delete g;
  }
  // Reset only now, because the positions above were worked out with it.
  SeparatorCount = 0;
  if (FMenu2) FMenu2->clear();
}

void THistoryList::RebuildMenu() {
  RemoveMenuItems();
  AddMenuItems();
}

void THistoryList::AddListItems() {
  if (FList) FList->append(FItems);
}

void THistoryList::RemoveListItems() {
  if (!FList) return;
  while (FList->size() > ListSizeBefore) FList->removeLast();
}

void THistoryList::MenuItemClick(QAction *Sender) {
  if (FRadioMenu) {
    // One check mark among the generated items of the menu that was clicked.
    auto *menu = qobject_cast<QWidget *>(Sender->parent());
    for (QAction *a : menu ? menu->actions() : QList<QAction *>())
      if (a != Sender && a->data().isValid()) a->setChecked(false);
  }
  Sender->setCheckable(true);
  Sender->setChecked(true);
  const int n = Sender->data().toInt();
  // Guards against a menu entry whose number the list no longer reaches.
  if (n <= 0 || n > FItems.size()) return;
  // The text handler takes precedence; the index handler, counting from 0, is called only without
  // it. Both get FMenu, also for a click in the second menu.
  if (OnAutoItemClick)
    OnAutoItemClick(FMenu, FItems[n - 1]);
  else if (OnAutoItemClickIndex)
    OnAutoItemClickIndex(FMenu, n - 1);
}

// ---------------------------------------------------------------- THistoryCombo

THistoryCombo::THistoryCombo(QWidget *Parent) : QComboBox(Parent), FHistoryList(new THistoryList(this)) {
  setEditable(true);
  // Otherwise Enter would add the text to the box without going through the history list.
  setInsertPolicy(QComboBox::NoInsert);
  // Completion must not put an item's letter case in place of what the user
  // typed: the newest input's case wins.
  if (completer()) completer()->setCaseSensitivity(Qt::CaseSensitive);
  UpdateList();
}

THistoryCombo::~THistoryCombo() {
  if (FIniFileName.isEmpty() || FIniSection.isEmpty()) return;
  // An exception must not leave a destructor, so a failed save ends as a warning.
  try {
    FHistoryList->SaveToIni(FIniFileName, FIniSection, FEraseSection);
  } catch (const EBvError &e) {
    qWarning("%s", qPrintable(e.Message()));
  }
}

void THistoryCombo::Loaded() {
  if (FIniFileName.isEmpty() || FIniSection.isEmpty()) return;
  FHistoryList->LoadFromIni(FIniFileName, FIniSection);
  UpdateList();
}

void THistoryCombo::LoadFromIni(const QString &IniName, const QString &IniSection) {
  // The names are kept before the checks below, so a file that does not exist yet can still be
  // written by the destructor.
  FIniFileName = IniName;
  FIniSection = IniSection;
  if (IniSection.isEmpty() || !QFileInfo::exists(IniName)) return;
  FHistoryList->LoadFromIni(IniName, IniSection);
  UpdateList();
}

void THistoryCombo::LoadFromIni(const TMemIniFile &IniFile, const QString &IniSection) {
  // No names are remembered here, so this call alone does not make the destructor save.
  FHistoryList->LoadFromIni(IniFile, IniSection);
  UpdateList();
}

void THistoryCombo::SaveToIni(TMemIniFile &IniFile, const QString &IniSection, bool Erase) const {
  FHistoryList->SaveToIni(IniFile, IniSection, Erase);
}

void THistoryCombo::AssignList(const QStringList &AList) {
  FHistoryList->AssignList(AList);
  UpdateList();
}

void THistoryCombo::SetItemsKeepingText() {
  // Refilling changes the edit text, so it is fetched first and put back last; setEditText has to
  // follow setCurrentIndex(-1), which clears the edit. The blocker hides these steps from
  // listeners. The comparison heeds case, so a typed "abc" is not replaced by an entry "ABC".
  const QString text = currentText();
  const QSignalBlocker block(this);
  clear();
  for (int i = 0; i < FHistoryList->Count(); ++i) addItem(FHistoryList->Item(i), FHistoryList->Object(i));
  // The item that shows the text becomes current, so that the arrow keys
  // move on from it; any other text stays as typed.
  const int index = findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  setCurrentIndex(index);
  if (index < 0 && isEditable()) setEditText(text);
}

void THistoryCombo::UpdateList() {
  SetItemsKeepingText();
  SetStyle(FHistoryList->Count() == 0 || FReadOnly ? csSimple : csDropDown);
}

void THistoryCombo::AddItem(const QString &S) {
  FHistoryList->AddString(S);
  UpdateList();
}

void THistoryCombo::AddItemObject(const QString &S, const QVariant &AObject) {
  FHistoryList->AddStringObject(S, AObject);
  UpdateList();
}

void THistoryCombo::DeleteItem(const QString &S) {
  FHistoryList->RemString(S);
  UpdateList();
}

// Finds the first entry that begins with AText, whatever its case; an empty AText matches entry 0
// if there is one.
int THistoryCombo::FindItem(const QString &AText) const {
  const QStringList &items = FHistoryList->Strings();
  for (int i = 0; i < items.size(); ++i)
    if (items[i].startsWith(AText, Qt::CaseInsensitive)) return i;
  return -1;
}

void THistoryCombo::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  if (lineEdit()) lineEdit()->setReadOnly(Value);
  UpdateList();
}

void THistoryCombo::SetStyle(TComboStyle Value) {
  if (Value == csDropDownList) {
    setEditable(false);
  } else if (!isEditable()) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // setEditable(true) creates a new line edit, which starts out writable.
    if (lineEdit()) lineEdit()->setReadOnly(FReadOnly);
  }
  if (FStyle == Value) return;
  FStyle = Value;
  if (Value != csSimple && lineEdit()) {
    // Give the button its place back.
    QResizeEvent e(size(), size());
    QComboBox::resizeEvent(&e);
  }
  // Does nothing unless the style is csSimple, so the layout just restored for the button stays.
  AdjustEditGeometry();
  update();
}

void THistoryCombo::showPopup() {
  if (FStyle == csSimple) return;  // no drop-down button, no list
  QComboBox::showPopup();
}

void THistoryCombo::focusInEvent(QFocusEvent *Event) {
  QComboBox::focusInEvent(Event);
  if (Event->reason() == Qt::PopupFocusReason) return;
  // While FModified is set, the older text stays the yardstick: after "a" was changed to "b",
  // returning and typing "a" again clears the flag.
  if (!FModified) FSaveText = currentText();
}

void THistoryCombo::focusOutEvent(QFocusEvent *Event) {
  QComboBox::focusOutEvent(Event);
  // Opening the drop-down list does not leave the box.
  if (Event->reason() == Qt::PopupFocusReason) return;
  const QString text = currentText();
  // A change of letter case alone does not count as modified. Flag and history are both up to date
  // before Exited goes out.
  FModified = text.compare(FSaveText, Qt::CaseInsensitive) != 0;
  if (FAutoUpdate) {
    FHistoryList->AddString(text);
    UpdateList();
  }
  Q_EMIT Exited();
}

void THistoryCombo::paintEvent(QPaintEvent *Event) {
  if (FStyle != csSimple) {
    QComboBox::paintEvent(Event);
    return;
  }
  // Without drop-down button the box looks like the edit it is.
  QStylePainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  if (lineEdit() && lineEdit()->isReadOnly()) frame.state |= QStyle::State_ReadOnly;
  if (hasFocus()) frame.state |= QStyle::State_HasFocus;
  painter.drawPrimitive(QStyle::PE_PanelLineEdit, frame);
}

void THistoryCombo::AdjustEditGeometry() {
  if (FStyle != csSimple || !lineEdit()) return;
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  // The edit takes the place of the button, with the same margin on both sides.
  lineEdit()->setGeometry(QRect(field.left(), field.top(), width() - 2 * field.left(), field.height()));
}

// QComboBox places the edit beside the button again, so the widening for csSimple has to come
// after the base call, here and in the two handlers below.
void THistoryCombo::resizeEvent(QResizeEvent *Event) {
  QComboBox::resizeEvent(Event);
  AdjustEditGeometry();
}

void THistoryCombo::showEvent(QShowEvent *Event) {
  QComboBox::showEvent(Event);
  AdjustEditGeometry();
}

void THistoryCombo::changeEvent(QEvent *Event) {
  QComboBox::changeEvent(Event);
  AdjustEditGeometry();
}

void SetComboStyle(QComboBox *Combo, TComboStyle Style) {
  if (auto *h = qobject_cast<THistoryCombo *>(Combo)) {
    h->SetStyle(Style);
    return;
  }
  // A plain QComboBox knows only editable or not: csSimple and csDropDown come out the same, and
  // ComboStyle reports csDropDown for both.
  Combo->setEditable(Style != csDropDownList);
}

TComboStyle ComboStyle(const QComboBox *Combo) {
  if (auto *h = qobject_cast<const THistoryCombo *>(Combo)) return h->Style();
  return Combo->isEditable() ? csDropDown : csDropDownList;
}
