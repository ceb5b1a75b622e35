#pragma once
// Stored lists in combo boxes: the items of a combo box loaded from and saved
// to the numbered keys "History0", "History1", ... of a settings section, and
// the most-recently-used insertion of what the user entered.
#include <QComboBox>
#include <QString>

// Loads the items (a negative MaxCount: the combo's drop-down count); a missing
// section leaves them as they are. Item 0 is selected when there is one; the
// box gets a drop-down button only with two or more items.
void LoadComboHistory(const QString &FileName, const QString &Section, QComboBox *Combo, int MaxCount,
                      bool Unescape);
// Saves the first MaxCount items (a negative MaxCount: the drop-down count);
// raises EWriteError when the file cannot be written.
void SaveComboHistory(const QString &FileName, const QString &Section, bool Erase, QComboBox *Combo,
                      int MaxCount, bool Escape);
// Puts S in front of the items (at most the drop-down count), selects item 0
// and, unless the box is a drop-down list, shows the drop-down button only with
// two or more items.
void AddToComboHistory(QComboBox *Combo, const QString &S);

