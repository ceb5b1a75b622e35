#pragma once
// The four columns of the suite's file lists (name, size, type, modified),
// as the folder chooser and the directory file list show them.
class QTreeView;

// Size, type and date get their design widths (12, 15 and 17 times the width
// of "X") or what their texts and headings need, whichever is more; the name
// takes the rest of the list's width, at least 10 "X". So no column cuts its
// texts at the list's default size.
void FitFileColumns(QTreeView *List);
// Fits the columns now and again whenever the list's width or its rows change;
// called again after the list got another model, it follows that one.
void KeepFileColumnsFitted(QTreeView *List);
