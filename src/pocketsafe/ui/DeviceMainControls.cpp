// The main window's controls: one builder per part, the wiring of their
// signals and the Tab order.
#include "DeviceMain.h"

#include "ElidedLabel.h"
#include "GnuGetText.h"
#include "pocketsafe/ContentTypeImages.h"
#include "pocketsafe/PocketsafeSettings.h"
#include "suite/PlaceHolders.h"
#include "ui/controls/KxButtons.h"
#include "ui/controls/NewProgressBar.h"
#include "ui/controls/NumUpDown.h"
#include "ui/controls/RangeEdit.h"
#include "ui/look/SvgIconList.h"
#include "ui/look/ZipImages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pocketsafe {

namespace {

// Sizes of the window's design (device-independent pixels).
constexpr int GlyphSize = 20;
constexpr int IconSize = 24;
constexpr int HeaderIconSize = 12;
constexpr int TypeIconSize = 16;
constexpr int BatterySize = 24;
// A minimum, not a fixed width: the splitter can make the device part wider.
constexpr int DeviceListWidth = 230;
constexpr int TopPartHeight = 230;
constexpr int DateColumnWidth = 120;
constexpr int SizeColumnWidth = 70;
// A glyph of 20 in a button of 30 leaves 5 pixels on each side.
constexpr int SmallButtonSize = 30;
// An icon of 24 in a button of 40 by 36 leaves 8 pixels left and right and 6 above and below.
constexpr int TaskButtonWidth = 40;
constexpr int TaskButtonHeight = 36;
constexpr int StartButtonWidth = 150;
constexpr int DaysEditWidth = 60;
constexpr int FileCountWidth = 110;
constexpr int ProgressWidth = 120;
constexpr int ProgressHeight = 12;
constexpr int LogMinHeight = 110;
constexpr int NoCompListHeight = 62;
// Time from the window's first showing to StartTimerFired, so the window can be painted before
// devices are read or a forced run begins.
constexpr int StartDelayMs = 1000;
// The largest number of days the edit accepts; the smallest is MinTimeSlotDays.
constexpr int TimeSlotDays = 9999;

// An "&" in Text marks a shortcut letter, but it works only once the caller gives the label a
// buddy. Parent owns the label.
QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Text) {
  auto *l = new QLabel(Text, Parent);
  l->setObjectName(QLatin1String(Name));
  return l;
}

// Image is a position in Images, so it must be a value of the enum that belongs to that list, such
// as giRefresh for imlGlyphs.
TKxButton *NewSmallButton(QWidget *Parent, const char *Name, TSvgIconList *Images, int Image, const QString &Hint) {
  TKxButton *b = NewGlyphButton(Parent, Name, QString(), Images, Image, Hint);
  b->setFixedSize(SmallButtonSize, SmallButtonSize);
  return b;
}

// These fields have no label of their own, so the accessible name is what a screen reader can
// announce.
QLineEdit *NewReadOnlyEdit(QWidget *Parent, const char *Name, const QString &AccessibleName) {
  auto *e = new QLineEdit(Parent);
  e->setObjectName(QLatin1String(Name));
  e->setReadOnly(true);
  e->setAccessibleName(AccessibleName);
  return e;
}

}  // namespace

// The order matters: the image lists come first because the builders hand them to buttons and
// pictures, and the wiring and Tab order come last because they use the controls of all parts.
// Objects are owned through their Qt parents, so the member pointers are never deleted by hand.
void TMainForm::BuildControls() {
  imlGlyphs = new TSvgIconList(this, GlyphSize);
  imlGlyphs->setObjectName(QStringLiteral("imlGlyphs"));
  // The order must match TGlyph, since a glyph's enum value is its index here: "warning" at
  // position 3 is giWarning, "app-edit" at 9 is giEdit. A new name goes to the same place in both.
  imlGlyphs->AddNames({QStringLiteral("info-blue"), QStringLiteral("query-green"), QStringLiteral("switchoff"),
                       QStringLiteral("warning"), QStringLiteral("refresh"), QStringLiteral("dir-sel"),
                       QStringLiteral("placeholder"), QStringLiteral("filter-blue"), QStringLiteral("clip-copy-l"),
                       QStringLiteral("app-edit")});
  imlIcons = new TSvgIconList(this, IconSize);
  imlIcons->setObjectName(QStringLiteral("imlIcons"));
  // The order must match TIcon in the same way: "backup-run" at position 5 is iiRun, "cancel" at
  // 10 is iiCancel.
  imlIcons->AddNames({QStringLiteral("app-reset"), QStringLiteral("app-open"), QStringLiteral("save"),
                      QStringLiteral("save-as"), QStringLiteral("backup-shortcut"), QStringLiteral("backup-run"),
                      QStringLiteral("query-green"), QStringLiteral("info-blue"), QStringLiteral("switchoff"),
                      QStringLiteral("warning"), QStringLiteral("cancel")});
  imlHeader = new TSvgIconList(this, HeaderIconSize);
  imlHeader->setObjectName(QStringLiteral("imlHeader"));
  imlHeader->AddNames({QStringLiteral("b-down"), QStringLiteral("b-up")});
  imlBattery = new TSvgIconList(this, BatterySize);
  imlBattery->setObjectName(QStringLiteral("imlBattery"));
  // Sorted by rising charge: index 0 is the 25 picture, index 3 the 100 picture.
  imlBattery->AddNames({QStringLiteral("battery-25"), QStringLiteral("battery-50"), QStringLiteral("battery-75"),
                        QStringLiteral("battery-100")});
  imlTypes = new TSvgIconList(this, TypeIconSize);
  imlTypes->setObjectName(QStringLiteral("imlTypes"));
  // The names and their order come from ContentTypeImageNames, so an index into its list is also
  // an index here.
  imlTypes->AddNames(ContentTypeImageNames());
  // Called after AddNames, when the lists know which pictures they want. The type pictures lie in
  // a set of their own, "content"; main names both sets when it loads the picture files.
  LoadIconSet(QStringLiteral("default"), {imlGlyphs, imlIcons, imlHeader, imlBattery});
  LoadIconSet(QStringLiteral("content"), {imlTypes});

  auto *main = new QVBoxLayout(this);
  auto *top = new QSplitter(Qt::Horizontal, this);
  top->setObjectName(QStringLiteral("spTop"));
  // No part can be dragged down to nothing, so devices, folders and files stay reachable.
  top->setChildrenCollapsible(false);
  top->addWidget(BuildDevicePart());
  top->addWidget(BuildFolderPart());
  top->addWidget(BuildFilePart());
  // The device part at index 0 gets no factor, so extra width goes to the folders and, with the
  // larger factor, to the files.
  top->setStretchFactor(1, 1);
  top->setStretchFactor(2, 2);
  top->setMinimumHeight(TopPartHeight);
  // The factor 3 here and the 2 of the log part share out spare height: of 100 extra pixels about
  // 60 go to the top part and 40 to the log. The rows between have no factor.
  main->addWidget(top, 3);
  main->addLayout(BuildDestinationRow());

  auto *options = new QGridLayout;
  // The numbers are row, column, row span and column span: this box and the overwrite box are two
  // rows high, with time slot and filter stacked between them.
  options->addWidget(BuildFileProcessing(), 0, 0, 2, 1);
  options->addWidget(BuildTimeSlot(), 0, 1);
  options->addWidget(BuildFilterBox(), 1, 1);
  options->addWidget(BuildOverwriteBox(), 0, 2, 2, 1);
  // Where the contents allow it, a width of 800 is split into 300, 300 and 200.
  options->setColumnStretch(0, 3);
  options->setColumnStretch(1, 3);
  options->setColumnStretch(2, 2);
  main->addLayout(options);
  main->addLayout(BuildButtonRow());
  main->addWidget(BuildLogPart(), 2);

  tmStart = new QTimer(this);
  tmStart->setObjectName(QStringLiteral("tmStart"));
  // Fires once for each start; showEvent starts it at the first showing.
  tmStart->setSingleShot(true);
  tmStart->setInterval(StartDelayMs);

  // Wired after the builders have set their first values, so those, such as the number of days,
  // reach no handler and count as no edit.
  ConnectControls();
  SetTabOrder();
}

QWidget *TMainForm::BuildDevicePart() {
  auto *part = new QWidget(this);
  part->setObjectName(QStringLiteral("paDevices"));
  auto *box = new QVBoxLayout(part);
  box->setContentsMargins(0, 0, 0, 0);
  auto *head = new QHBoxLayout;
  laDevices = NewLabel(part, "laDevices", BvTr("Port&able devices:"));
  bbRefresh = NewSmallButton(part, "bbRefresh", imlGlyphs, giRefresh, BvTr("Reload device list"));
  head->addWidget(laDevices, 1);
  head->addWidget(bbRefresh);
  box->addLayout(head);
  lbDevices = new QListWidget(part);
  lbDevices->setObjectName(QStringLiteral("lbDevices"));
  lbDevices->setSelectionMode(QAbstractItemView::SingleSelection);
  // The buddy makes the label's shortcut work: Alt+A, from "Port&able", moves the focus to the
  // list.
  laDevices->setBuddy(lbDevices);
  box->addWidget(lbDevices, 1);

  gbDevice = new QGroupBox(part);
  gbDevice->setObjectName(QStringLiteral("gbDevice"));
  auto *grid = new QGridLayout(gbDevice);
  laManu = NewLabel(gbDevice, "laManu", QString());
  laType = NewLabel(gbDevice, "laType", QString());
  laDesc = new TElidedLabel(gbDevice);
  laDesc->setObjectName(QStringLiteral("laDesc"));
  laPower = NewLabel(gbDevice, "laPower", QString());
  laFirmware = NewLabel(gbDevice, "laFirmware", QString());
  // An entry's position is its grid row: "Power:" is the fourth, so it stands in row 3.
  const QList<QPair<QString, QLabel *>> rows = {{BvTr("Manufacturer:"), laManu},
                                                {BvTr("Type:"), laType},
                                                {BvTr("Description:"), laDesc},
                                                {BvTr("Power:"), laPower},
                                                {BvTr("Firmware:"), laFirmware}};
  for (int r = 0; r < rows.size(); ++r) {
    auto *caption = new QLabel(rows[r].first, gbDevice);
    // The only caption that is kept, because it has to be hidden together with its value; the
    // others are never needed again.
    if (rows[r].second == laPower) laPowerCaption = caption;
    grid->addWidget(caption, r, 0);
    // Lets the user mark a value with the mouse and copy it.
    rows[r].second->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long text (a folder's path) is cut short, never widening the panel.
    rows[r].second->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(rows[r].second, r, 1);
  }
  grid->setVerticalSpacing(0);
  imgBattery = new TSvgIconImage(gbDevice);
  imgBattery->setObjectName(QStringLiteral("imgBattery"));
  imgBattery->SetImages(imlBattery);
  // Row 3 is the "Power:" row of the table above. If that entry moves, this number must move with
  // it.
  grid->addWidget(imgBattery, 3, 2);
  grid->setColumnStretch(1, 1);
  // The details keep their height; the device list gives way.
  gbDevice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  box->addWidget(gbDevice);
  // Set on the whole part, so the splitter cannot squeeze list and details below this width.
  part->setMinimumWidth(DeviceListWidth);
  return part;
}

QWidget *TMainForm::BuildFolderPart() {
  auto *part = new QWidget(this);
  part->setObjectName(QStringLiteral("paObjects"));
  auto *box = new QVBoxLayout(part);
  box->setContentsMargins(0, 0, 0, 0);
  auto *head = new QHBoxLayout;
  laObjects = NewLabel(part, "laObjects", BvTr("D&irectories:"));
  imgWarning = new TSvgIconImage(part);
  imgWarning->setObjectName(QStringLiteral("imgWarning"));
  imgWarning->SetImages(imlGlyphs);
  // The picture never changes, only its visibility: FormCreate hides it at the start.
  imgWarning->SetImageIndex(giWarning);
  imgWarning->setToolTip(BvTr("Errors occurred when reading the directory structure"));
  head->addWidget(laObjects, 1);
  head->addWidget(imgWarning);
  box->addLayout(head);
  tvObjects = new QTreeWidget(part);
  tvObjects->setObjectName(QStringLiteral("tvObjects"));
  tvObjects->setHeaderHidden(true);
  // Several folders can be chosen with Ctrl and Shift; SelectedFolders returns them all.
  tvObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tvObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvObjects->setToolTip(BvTr("Select the directories to be backed up"));
  // The tree's own events, such as key presses, pass through eventFilter first. Those of its
  // viewport do not, as the filter is not installed there.
  tvObjects->installEventFilter(this);
  laObjects->setBuddy(tvObjects);
  box->addWidget(tvObjects, 1);
  return part;
}

QWidget *TMainForm::BuildFilePart() {
  auto *part = new QWidget(this);
  part->setObjectName(QStringLiteral("paFiles"));
  auto *box = new QVBoxLayout(part);
  box->setContentsMargins(0, 0, 0, 0);
  // The count is appended outside the translated text, so the translation needs no number in it.
  laFiles = NewLabel(part, "laFiles", BvTr("&Files") + QStringLiteral(" (0)"));
  box->addWidget(laFiles);
  lvFiles = new QTreeWidget(part);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  // The list is flat, so the room for expand marks is not needed.
  lvFiles->setRootIsDecorated(false);
  lvFiles->setColumnCount(3);
  lvFiles->setHeaderLabels({BvTr("Filename"), BvTr("Date"), BvTr("Size")});
  lvFiles->setIconSize(QSize(TypeIconSize, TypeIconSize));
  lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QHeaderView *header = lvFiles->header();
  // Needed for sectionClicked, which ConnectControls ties to SortFiles.
  header->setSectionsClickable(true);
  // Otherwise the size column would take the spare width that is meant for the file name.
  header->setStretchLastSection(false);
  // The name gets what the other two leave: in a header 400 wide, 400 - 120 - 70 = 210. Date and
  // size can be dragged by the user.
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  header->setSectionResizeMode(1, QHeaderView::Interactive);
  header->setSectionResizeMode(2, QHeaderView::Interactive);
  header->resizeSection(1, DateColumnWidth);
  header->resizeSection(2, SizeColumnWidth);
  lvFiles->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  laFiles->setBuddy(lvFiles);
  box->addWidget(lvFiles, 1);
  return part;
}

QLayout *TMainForm::BuildDestinationRow() {
  auto *row = new QHBoxLayout;
  laDestDir = NewLabel(this, "laDestDir", BvTr("Des&tination directory:"));
  edDestDir = new QComboBox(this);
  edDestDir->setObjectName(QStringLiteral("edDestDir"));
  edDestDir->setEditable(true);
  // Pressing Enter adds nothing to the list. A typed folder enters the history through
  // AddToComboHistory, as WriteSettings does it.
  edDestDir->setInsertPolicy(QComboBox::NoInsert);
  // The opened list has room for DestinationHistoryCount entries before it needs to scroll.
  edDestDir->setMaxVisibleItems(DestinationHistoryCount);
  edDestDir->setToolTip(BvTr("Destination directory (may hold placeholders such as %device% and %date%)"));
  laDestDir->setBuddy(edDestDir);
  bbPhDir = NewSmallButton(this, "bbPhDir", imlGlyphs, giPlaceholder, BvTr("Insert placeholder"));
  bbDestDir = NewSmallButton(this, "bbDestDir", imlGlyphs, giDirSel, BvTr("Select backup directory"));
  row->addWidget(laDestDir);
  row->addWidget(edDestDir, 1);
  row->addWidget(bbPhDir);
  row->addWidget(bbDestDir);
  return row;
}

QGroupBox *TMainForm::BuildFileProcessing() {
  paFileProc = new QGroupBox(BvTr("File processing"), this);
  paFileProc->setObjectName(QStringLiteral("paFileProc"));
  auto *grid = new QGridLayout(paFileProc);
  cbComp = new QCheckBox(BvTr("Com&press files"), paFileProc);
  cbComp->setObjectName(QStringLiteral("cbComp"));
  cbZipComp = new QCheckBox(BvTr("as &zip"), paFileProc);
  cbZipComp->setObjectName(QStringLiteral("cbZipComp"));
  lbComp = NewLabel(paFileProc, "lbComp", BvTr("No compression for these t&ypes:"));
  NoCompList = new QListWidget(paFileProc);
  NoCompList->setObjectName(QStringLiteral("NoCompList"));
  // Six columns of short extensions, filled row by row.
  NoCompList->setFlow(QListView::LeftToRight);
  // Without wrapping the left-to-right flow would put the types into one endless row.
  NoCompList->setWrapping(true);
  // Lays the entries out again at each resize; by default they would keep their first arrangement.
  NoCompList->setResizeMode(QListView::Adjust);
  // The list only shows the types. They are changed through bbNoComp, which opens EditNoCompTypes.
  NoCompList->setSelectionMode(QAbstractItemView::NoSelection);
  NoCompList->setTextElideMode(Qt::ElideNone);
  // Six fixed columns: a scroll bar would squeeze one away (the wheel scrolls).
  NoCompList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Only a lower limit; the row's stretch factor below gives the list more when the box is higher.
  NoCompList->setMinimumHeight(NoCompListHeight);
  // The viewport's own resize tells the width the columns share.
  NoCompList->viewport()->installEventFilter(this);
  lbComp->setBuddy(NoCompList);
  bbNoComp = NewSmallButton(paFileProc, "bbNoComp", imlGlyphs, giEdit, BvTr("Select file types not to be compressed"));
  grid->addWidget(cbComp, 0, 0);
  grid->addWidget(cbZipComp, 0, 1);
  grid->addWidget(lbComp, 1, 0, 1, 2);
  grid->addWidget(bbNoComp, 1, 2, Qt::AlignRight);
  grid->addWidget(NoCompList, 2, 0, 1, 3);
  // The middle column takes the spare width, which moves the edit button in column 2 to the right
  // edge.
  grid->setColumnStretch(1, 1);
  // The list takes the height the box has to spare.
  grid->setRowStretch(2, 1);
  return paFileProc;
}

// Makes the controls for all modes at once but places only the mode box in the grid. The pickers,
// their labels and the days panel are children of the group without a place yet.
QGroupBox *TMainForm::BuildTimeSlot() {
  gbTimeSlot = new QGroupBox(BvTr("Time slot"), this);
  gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
  auto *grid = new QGridLayout(gbTimeSlot);
  cbTimeSlot = new QComboBox(gbTimeSlot);
  // The position of an entry is the number TimeSlotChosen receives: "All" is 0, "Time period" 3
  // and "Older than" 6. Reordering the texts below would change what a chosen entry means.
  cbTimeSlot->setObjectName(QStringLiteral("cbTimeSlot"));
  // Drawn with a leading blank, as the list shows them.
  for (const char *item : {"All", "All since", "All before", "Time period", "Today from", "Not older than", "Older than"})
    cbTimeSlot->addItem(QLatin1Char(' ') + BvTr(item));
  // The box has no label beside it, only the group's title, so it needs a name for screen readers.
  cbTimeSlot->setAccessibleName(BvTr("Time slot"));
  lbFrom = NewLabel(gbTimeSlot, "lbFrom", BvTr("from:"));
  lbTo = NewLabel(gbTimeSlot, "lbTo", BvTr("to:"));
  FromDate = new QDateTimeEdit(gbTimeSlot);
  FromDate->setObjectName(QStringLiteral("FromDate"));
  FromDate->setCalendarPopup(true);
  FromDate->setDisplayFormat(PickerDateFormat);
  FromDate->setAccessibleName(BvTr("Time slot from"));
  ToDate = new QDateTimeEdit(gbTimeSlot);
  ToDate->setObjectName(QStringLiteral("ToDate"));
  ToDate->setCalendarPopup(true);
  ToDate->setDisplayFormat(PickerDateFormat);
  ToDate->setAccessibleName(BvTr("Time slot to"));
  paDays = new QWidget(gbTimeSlot);
  paDays->setObjectName(QStringLiteral("paDays"));
  auto *days = new QHBoxLayout(paDays);
  days->setContentsMargins(0, 0, 0, 0);
  // No gap, so the arrows touch the edit they belong to; the unit gets its distance of 5 pixels
  // separately below.
  days->setSpacing(0);
  reDays = new TRangeEdit(paDays);
  reDays->setObjectName(QStringLiteral("reDays"));
  // The limits are set before the value, so the first value already lies in the range from
  // MinTimeSlotDays to 9999.
  reDays->SetMinValue(MinTimeSlotDays);
  reDays->SetMaxValue(TimeSlotDays);
  reDays->SetValue(MinTimeSlotDays);
  reDays->setFixedWidth(DaysEditWidth);
  reDays->setAccessibleName(BvTr("Number of days"));
  udDays = new TNumUpDown(paDays);
  udDays->setObjectName(QStringLiteral("udDays"));
  // Ties the arrows to the edit, which must therefore be made first.
  udDays->SetAssociate(reDays);
  lbDays = NewLabel(paDays, "lbDays", BvTr("days"));
  days->addWidget(reDays);
  days->addWidget(udDays);
  days->addSpacing(5);
  days->addWidget(lbDays);
  days->addStretch(1);
  grid->addWidget(cbTimeSlot, 0, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  // The row below the controls takes the spare height, so rows 0 to 2 stay together at the top.
  grid->setRowStretch(3, 1);
  // ArrangeTimeSlotControls puts the pickers and the days where the mode wants them.
  return gbTimeSlot;
}

QGroupBox *TMainForm::BuildFilterBox() {
  gbFilter = new QGroupBox(BvTr("Filter"), this);
  gbFilter->setObjectName(QStringLiteral("gbFilter"));
  auto *grid = new QGridLayout(gbFilter);
  // Shows the filter but cannot change it; editing goes through FilterBtn and EditFilter.
  edFilterMask = NewReadOnlyEdit(gbFilter, "edFilterMask", BvTr("File name filter"));
  lbRegular = NewLabel(gbFilter, "lbRegular", BvTr("As regular expression"));
  FilterBtn = NewGlyphButton(gbFilter, "FilterBtn", BvTr("Setti&ngs"), imlGlyphs, giFilter);
  FilterBtn->SetLayout(blGlyphLeft);
  grid->addWidget(edFilterMask, 0, 0, 1, 2);
  grid->addWidget(lbRegular, 1, 0);
  grid->addWidget(FilterBtn, 1, 1, Qt::AlignRight);
  grid->setColumnStretch(0, 1);
  return gbFilter;
}

QGroupBox *TMainForm::BuildOverwriteBox() {
  rgOverwrite = new QGroupBox(BvTr("Overwrite"), this);
  rgOverwrite->setObjectName(QStringLiteral("rgOverwrite"));
  auto *box = new QVBoxLayout(rgOverwrite);
  OverwriteButtons = new QButtonGroup(rgOverwrite);
  // Both arrays are indexed with the overwrite mode itself, so owOlder must be 0 and owNone 2,
  // with the mode for all files between them. A new mode needs an entry in each array at the same
  // position.
  const char *const names[] = {"rbOverwriteOlder", "rbOverwriteAll", "rbOverwriteNone"};
  const QString texts[] = {BvTr("existing files when &older"), BvTr("a&ll existing files"),
                           BvTr("no e&xisting files")};
  for (int i = owOlder; i <= owNone; ++i) {
    auto *b = new QRadioButton(texts[i], rgOverwrite);
    b->setObjectName(QLatin1String(names[i]));
    // The mode is also the button's id, so the group's checked id can be read as the mode: id 1 is
    // "rbOverwriteAll".
    OverwriteButtons->addButton(b, i);
    box->addWidget(b);
  }
  // One button is checked from the start, and the exclusive group then keeps exactly one checked.
  OverwriteButtons->button(owOlder)->setChecked(true);
  box->addSpacing(8);
  cbArchive = new QCheckBox(BvTr("Set archive &bit"), rgOverwrite);
  cbArchive->setObjectName(QStringLiteral("cbArchive"));
  box->addWidget(cbArchive);
  box->addStretch(1);
  return rgOverwrite;
}

QLayout *TMainForm::BuildButtonRow() {
  auto *row = new QHBoxLayout;
  // Makes the buttons that show a picture only. bbStart is made separately, as it has a caption
  // and a width of its own.
  const auto task = [this](const char *Name, int Icon, const QString &Hint) {
    TKxButton *b = NewGlyphButton(this, Name, QString(), imlIcons, Icon, Hint);
    b->setFixedSize(TaskButtonWidth, TaskButtonHeight);
    return b;
  };
  bbReset = task("bbReset", iiReset, BvTr("Reset to default configuration"));
  bbOpen = task("bbOpen", iiOpen, BvTr("Open backup task"));
  bbSave = task("bbSave", iiSave, BvTr("Save configuration as task"));
  bbSaveAs = task("bbSaveAs", iiSaveAs, BvTr("Save as new task"));
  bbShortcut = task("bbShortcut", iiShortcut, BvTr("Create Desktop shortcut"));
  bbStart = NewGlyphButton(this, "bbStart", BvTr("&Start backup"), imlIcons, iiRun,
                           BvTr("Copy the selected directories"));
  bbStart->SetLayout(blGlyphLeft);
  // A minimum, so that a longer translated caption can widen the button.
  bbStart->setMinimumSize(StartButtonWidth, TaskButtonHeight);
  bbHelp = task("bbHelp", iiHelp, BvTr("Program help"));
  bbInfo = task("bbInfo", iiInfo, BvTr("Version info"));
  bbQuit = task("bbQuit", iiQuit, BvTr("Quit program and save settings"));
  for (TKxButton *b : {bbReset, bbOpen, bbSave, bbSaveAs, bbShortcut}) row->addWidget(b);
  // This stretch and the one after bbStart are equal, so the start button floats midway between
  // the two groups of task buttons.
  row->addStretch(1);
  row->addWidget(bbStart);
  row->addStretch(1);
  for (TKxButton *b : {bbHelp, bbInfo, bbQuit}) row->addWidget(b);
  return row;
}

QWidget *TMainForm::BuildLogPart() {
  auto *part = new QWidget(this);
  part->setObjectName(QStringLiteral("paLog"));
  auto *box = new QVBoxLayout(part);
  box->setContentsMargins(0, 0, 0, 0);
  auto *status = new QHBoxLayout;
  edLastDir = NewReadOnlyEdit(part, "edLastDir", BvTr("Directory being copied"));
  edFileCount = NewReadOnlyEdit(part, "edFileCount", BvTr("Files copied"));
  edFileCount->setFixedWidth(FileCountWidth);
  pbFile = new TNewProgressBar(part);
  pbFile->setObjectName(QStringLiteral("pbFile"));
  pbFile->setFixedSize(ProgressWidth, ProgressHeight);
  pbFile->SetBackRole(QPalette::Base);
  pbFile->SetBarColor(palette().color(QPalette::Highlight));
  pbFile->setToolTip(BvTr("Progress of the file being copied"));
  // Shown only while a run copies; its place stays, so the row does not jump.
  QSizePolicy keep = pbFile->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  // sizePolicy returned a copy, so the changed flag counts only once it is set here.
  pbFile->setSizePolicy(keep);
  pbFile->hide();
  bbCopy = NewSmallButton(part, "bbCopy", imlGlyphs, giCopy, BvTr("Copy to clipboard"));
  status->addWidget(edLastDir, 1);
  status->addWidget(edFileCount);
  status->addWidget(pbFile);
  status->addWidget(bbCopy);
  box->addLayout(status);
  meProgress = new QPlainTextEdit(part);
  meProgress->setObjectName(QStringLiteral("meProgress"));
  meProgress->setReadOnly(true);
  // Long lines scroll sideways instead of breaking, which together with the fixed-width font below
  // keeps text aligned in columns.
  meProgress->setLineWrapMode(QPlainTextEdit::NoWrap);
  meProgress->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  meProgress->setAccessibleName(BvTr("Log"));
  meProgress->setMinimumHeight(LogMinHeight);
  box->addWidget(meProgress, 1);
  return part;
}

// Builds one unbroken chain from the device list to the log. Each setTabOrder call links two
// neighbours, so every section has to begin with the last widget of the one before.
void TMainForm::SetTabOrder() {
  const QList<QWidget *> order{lbDevices,  bbRefresh,  tvObjects, lvFiles,  edDestDir,  bbPhDir,     bbDestDir,
                               cbComp,     cbZipComp,  NoCompList, bbNoComp, cbTimeSlot, FromDate,    ToDate,
                               reDays,     edFilterMask, FilterBtn};
  // Links neighbours in pairs: the 17 widgets need 16 calls, the last one with i = 15.
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  // Must be the final entry of the list above, or the chain would be joined at the wrong place.
  QWidget *last = FilterBtn;
  // The radio buttons have no members of their own and are taken from their group.
  for (QAbstractButton *b : OverwriteButtons->buttons()) {
    setTabOrder(last, b);
    last = b;
  }
  const QList<QWidget *> rest{cbArchive, bbReset, bbOpen, bbSave,    bbSaveAs, bbShortcut, bbStart, bbHelp,
                              bbInfo,    bbQuit,  edLastDir, edFileCount, bbCopy, meProgress};
  for (QWidget *w : rest) {
    setTabOrder(last, w);
    last = w;
  }
}

// Signals that also come when code changes a control, such as currentRowChanged, editTextChanged
// and dateTimeChanged, test FFilling first. The clicked, idClicked and activated signals are not
// sent by setChecked or setCurrentIndex, so their handlers need no test.
void TMainForm::ConnectControls() {
  connect(tmStart, &QTimer::timeout, this, &TMainForm::StartTimerFired);
  connect(lbDevices, &QListWidget::currentRowChanged, this, [this](int Row) {
    // Row is -1 when the list has no current entry, as after clearing it. While the session is
    // busy the device is not changed.
    if (!FFilling && Row >= 0 && !Session().Busy()) SelectDevice(Row, true);
  });
  // A lambda, because clicked carries a bool while ReadDeviceList wants a header text.
  connect(bbRefresh, &QPushButton::clicked, this, [this] { ReadDeviceList(QString()); });
  // Bound to the click and not to the selection: several folders can be selected, but the files
  // shown are those of the one clicked. Column 0 holds its object index under UserRole.
  connect(tvObjects, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *Item) {
    if (Item) ShowFolderFiles(Item->data(0, Qt::UserRole).toInt());
  });
  // The selected folders are part of the task, so a changed selection is an edit.
  connect(tvObjects, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!FFilling) SetEditStatus(esChanged);
  });
  connect(lvFiles->header(), &QHeaderView::sectionClicked, this, &TMainForm::SortFiles);
  // Comes for typed text as well as for an entry chosen from the history. ReadSettings blocks it
  // while it fills the box.
  connect(edDestDir, &QComboBox::editTextChanged, this, [this] {
    if (!FFilling) SetEditStatus(esChanged);
  });
  connect(bbPhDir, &QPushButton::clicked, this, &TMainForm::InsertPlaceholder);
  connect(bbDestDir, &QPushButton::clicked, this, &TMainForm::ChooseDestDir);
  for (QCheckBox *c : {cbComp, cbZipComp})
    connect(c, &QCheckBox::clicked, this, [this] {
      // The state of either box can change which compression controls are usable, so both share
      // this handler.
      ShowCompressionControls();
      SetEditStatus(esChanged);
    });
  connect(bbNoComp, &QPushButton::clicked, this, &TMainForm::EditNoCompTypes);
  // activated comes only for a choice by the user, even of the entry already shown. QOverload
  // picks the variant with the index.
  connect(cbTimeSlot, QOverload<int>::of(&QComboBox::activated), this, &TMainForm::TimeSlotChosen);
  connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (!FFilling) FromDateChanged();
  });
  connect(ToDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (!FFilling) ToDateChanged();
  });
  // Follows the text, so typing and changes made with the arrows are both noticed.
  connect(reDays, &QLineEdit::textChanged, this, [this] {
    if (!FFilling) SetEditStatus(esChanged);
  });
  connect(FilterBtn, &QPushButton::clicked, this, &TMainForm::EditFilter);
  // Only a user's click counts here; checking a button from code, as when options are shown, sends
  // no idClicked.
  connect(OverwriteButtons, &QButtonGroup::idClicked, this, [this] { SetEditStatus(esChanged); });
  // Saved with the task like every other option, so a change is an edit too.
  connect(cbArchive, &QCheckBox::clicked, this, [this] { SetEditStatus(esChanged); });
  connect(bbReset, &QPushButton::clicked, this, &TMainForm::ResetOptions);
  connect(bbOpen, &QPushButton::clicked, this, &TMainForm::OpenClicked);
  connect(bbSave, &QPushButton::clicked, this, &TMainForm::SaveClicked);
  connect(bbSaveAs, &QPushButton::clicked, this, [this] { SaveDeviceTaskAs(); });
  connect(bbShortcut, &QPushButton::clicked, this, &TMainForm::CreateDesktopShortcut);
  connect(bbStart, &QPushButton::clicked, this, &TMainForm::StartClicked);
  connect(bbHelp, &QPushButton::clicked, this, &TMainForm::ShowHelpPage);
  connect(bbInfo, &QPushButton::clicked, this, &TMainForm::ShowVersionInfo);
  // Goes through closeEvent like the window's own close button, so a run is cancelled first,
  // changes are asked about and settings are written.
  connect(bbQuit, &QPushButton::clicked, this, &QWidget::close);
  connect(bbCopy, &QPushButton::clicked, this, &TMainForm::CopyLog);
}

}  // namespace pocketsafe
