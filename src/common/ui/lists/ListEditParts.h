#pragma once
// The parts the suite's list editors share (the list editor, the history-list
// and the file-list editor): their command buttons, the "Move" group and OK
// and Cancel at the foot of their button column.
#include <QString>

class QGroupBox;
class QVBoxLayout;
class QWidget;
class TKxButton;
class TSvgIconList;

// A command button of a list editor: glyph left of the caption, at least 30
// pixels high; a hint becomes the tooltip (and the name of an icon-only button).
TKxButton *NewListEditButton(QWidget *Parent, const char *Name, const QString &Caption, TSvgIconList *Images,
                             int Image, const QString &Hint = QString());

// The group "gbxMove" with the icon-only buttons "UpBtn" and "DownBtn" side by
// side; Spacing < 0 keeps the layout's own.
QGroupBox *NewMoveGroup(QWidget *Parent, const QString &Caption, TSvgIconList *Images, int UpImage,
                        const QString &UpHint, int DownImage, const QString &DownHint, TKxButton *&Up,
                        TKxButton *&Down, int Spacing = -1);

// "OKBtn" (default button, mrOk) and "CancelBtn" (cancel button, mrCancel)
// below each other at the end of Column.
void AddOkCancelColumn(QVBoxLayout *Column, QWidget *Parent, TSvgIconList *Images, int OkImage,
                       const QString &OkCaption, int CancelImage, const QString &CancelCaption, TKxButton *&Ok,
                       TKxButton *&Cancel);
