#pragma once
// A most-recently-used list of strings (THistoryList) and a combo box that
// keeps one (THistoryCombo).
//
// The list holds the newest entry first, without duplicates (compared without
// regard to case), cut to MaxLen entries. It can mirror its entries as numbered
// items ("1 entry" .. "f entry", "10 entry", ...) into a menu and a copy of
// them into a second menu, and append them to an outside string list. It is
// stored as the numbered keys History0, History1, ... of an ini section, an
// entry of one blank as "?".
//
// The combo box shows the list as its items, records what the user typed when
// the box loses the focus, and loads and saves the list through a settings file
// of its own.
#include "IniFileUtils.h"

#include <QComboBox>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAction;

// How a combo box offers its items: an edit without drop-down button, an edit
// with a drop-down list, or a drop-down list without edit.
enum TComboStyle { csSimple, csDropDown, csDropDownList };

class THistoryList : public QObject {
  Q_OBJECT

 public:
  using TListMenuEvent = std::function<void(QObject *Sender, const QString &MenuText)>;
  using TListMenuEventIndex = std::function<void(QObject *Sender, int Index)>;

  explicit THistoryList(QObject *Parent = nullptr);
  // Removes the generated menu items; the menus and the outside list stay the caller's.
  ~THistoryList() override;

  const QStringList &Strings() const { return FItems; }
  int Count() const { return int(FItems.size()); }
  QString Item(int Index) const { return FItems.at(Index); }
  QVariant Object(int Index) const { return FObjects.at(Index); }
  // Position of S without regard to case, or -1.
  int IndexOf(const QString &S) const;

  // Puts S in front (an entry equal without regard to case moves there and
  // takes S's case); the oldest entry goes beyond MaxLen. Empty S: nothing.
  void AddString(const QString &S);
  void AddStringObject(const QString &S, const QVariant &AObject);
  void RemString(const QString &S);
  void ClearAll();
  // Puts the check mark on the menu item of S; false when S is no entry.
  bool SelectMenuItem(const QString &S);

  // With Erase the section is removed first; otherwise only the numbered keys
  // are replaced (keys of an earlier, longer list are removed).
  void SaveToIni(TMemIniFile &IniFile, const QString &IniSection, bool Erase) const;
  // The same on a file, saved at once in the encoding it has. Raises EWriteError
  // when the file cannot be written.
  void SaveToIni(const QString &IniName, const QString &IniSection, bool Erase) const;
  // Reads at most MaxLen keys; gaps are skipped. A missing section or file
  // gives an empty list. Menus and the outside list are not regenerated.
  void LoadFromIni(const TMemIniFile &IniFile, const QString &IniSection);
  void LoadFromIni(const QString &IniName, const QString &IniSection);
  // The first MaxLen strings of AList (menus and outside list not regenerated).
  void AssignList(const QStringList &AList);

  int MaxLen() const { return FMaxLen; }
  // Values outside 1..100 are ignored; a smaller maximum cuts the list.
  void SetMaxLen(int Value);

  QMenu *Menu() const { return FMenu; }
  void SetMenu(QMenu *Value);
  QMenu *Menu2() const { return FMenu2; }
  void SetMenu2(QMenu *Value) { FMenu2 = Value; }
  QStringList *StrList() const { return FList; }
  void SetStrList(QStringList *Value);
  bool ShowHotKeys() const { return FShowHotKeys; }
  void SetShowHotKeys(bool Value);
  bool RadioMenu() const { return FRadioMenu; }
  void SetRadioMenu(bool Value);

  // Click on a generated item: by text when set, else by index.
  TListMenuEvent OnAutoItemClick;
  TListMenuEventIndex OnAutoItemClickIndex;

  // The caption of the generated item for entry Index.
  QString MenuCaption(int Index) const;

 private:
  void AddMenuItems();
  void RemoveMenuItems();
  void RebuildMenu();
  void AddListItems();
  void RemoveListItems();
  void MenuItemClick(QAction *Sender);
  void Insert(const QString &S, const QVariant &AObject);

  QStringList FItems;
  QList<QVariant> FObjects;
  QPointer<QMenu> FMenu;
  QPointer<QMenu> FMenu2;
  QStringList *FList = nullptr;
  int SeparatorCount = 0;
  int ListSizeBefore = 0;
  int MenuSizeBefore = 0;
  bool FShowHotKeys = true;
  bool FRadioMenu = false;
  QString FCheckedItem;
  int FMaxLen = 15;
};

class THistoryCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit THistoryCombo(QWidget *Parent = nullptr);
  // Saves the list to IniFileName / IniSection when both are set (a failure is
  // logged: a destructor cannot report it).
  ~THistoryCombo() override;

  // Loads the list from IniFileName / IniSection when both are set; called by
  // the form once its properties are set.
  void Loaded();

  // Remembers both names; loads when the file exists and the section is set.
  void LoadFromIni(const QString &IniName, const QString &IniSection);
  void LoadFromIni(const TMemIniFile &IniFile, const QString &IniSection);
  void SaveToIni(TMemIniFile &IniFile, const QString &IniSection, bool Erase) const;

  void AssignList(const QStringList &AList);
  // The items become the history list; no drop-down button while the list is
  // empty or the box is read-only.
  void UpdateList();
  void AddItem(const QString &S);
  void AddItemObject(const QString &S, const QVariant &AObject);
  void DeleteItem(const QString &S);
  // Index of the first entry that starts with AText without regard to case, or -1.
  int FindItem(const QString &AText) const;

  THistoryList *HistoryList() const { return FHistoryList; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool AutoUpdate() const { return FAutoUpdate; }
  void SetAutoUpdate(bool Value) { FAutoUpdate = Value; }
  int MaxItems() const { return FHistoryList->MaxLen(); }
  void SetMaxItems(int Value) { FHistoryList->SetMaxLen(Value); }
  const QString &IniFileName() const { return FIniFileName; }
  void SetIniFileName(const QString &Value) { FIniFileName = Value; }
  const QString &IniSection() const { return FIniSection; }
  void SetIniSection(const QString &Value) { FIniSection = Value; }
  bool EraseSection() const { return FEraseSection; }
  void SetEraseSection(bool Value) { FEraseSection = Value; }

  TComboStyle Style() const { return FStyle; }
  void SetStyle(TComboStyle Value);

  void showPopup() override;

 Q_SIGNALS:
  // The box lost the focus (after the text was taken into the list).
  void Exited();

 protected:
  void focusInEvent(QFocusEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
  void paintEvent(QPaintEvent *Event) override;
  void resizeEvent(QResizeEvent *Event) override;
  void showEvent(QShowEvent *Event) override;
  void changeEvent(QEvent *Event) override;

 private:
  void SetItemsKeepingText();
  // In the simple style the edit also covers the place of the drop-down button.
  void AdjustEditGeometry();

  QString FSaveText;
  bool FReadOnly = false;
  bool FModified = false;
  bool FAutoUpdate = true;
  QString FIniFileName;
  QString FIniSection;
  THistoryList *FHistoryList;
  bool FEraseSection = false;
  TComboStyle FStyle = csDropDown;
};

// Sets a combo box's style: a THistoryCombo takes it as it stands; another
// combo box is made editable for csSimple and csDropDown.
void SetComboStyle(QComboBox *Combo, TComboStyle Style);
// The style of a combo box (a plain one: csDropDown when editable, else csDropDownList).
TComboStyle ComboStyle(const QComboBox *Combo);
