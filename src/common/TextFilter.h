#pragma once
// Include and exclude filters for file and folder names, given either as a
// list of file masks ("*.txt|*.doc") or as one regular expression, and the
// sorted name lists that go with them.
//
// Masks compare file names case-sensitively: on Linux "a.txt" and "A.txt"
// are two files. Regular expressions follow the filter's own case option.
#include "Exceptions.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

// An invalid mask or regular expression given to a filter.
BV_DECLARE_ERROR(EFilterError, EBvError)

// File-mask matching: "*" any run of characters, "?" one character, "[abc]",
// "[a-z]" and "[!a-z]" one character of (or not of) a set; everything else
// stands for itself. Raises EFilterError "Illegal mask!" for a malformed mask
// (an unclosed or empty set, a range without an end or running backwards).
bool MatchesMask(const QString &Name, const QString &Mask, Qt::CaseSensitivity Cs = Qt::CaseSensitive);
// True when MatchesMask would accept the mask.
bool IsValidMask(const QString &Mask);

enum TFilterMode { fmOff, fmInclude, fmExclude };

// Decides whether a name passes. A mask list is a text of items separated by
// Separator ("|"): without a leading "+" the first item that matches lets the
// name pass; with it every item must match. An item starting with "!" is
// negated. A file filter completes masks without extension with ".*", and such
// a mask (like one ending in ".") also takes names without extension, so
// "readme" finds readme and readme.txt, and "*" every name.
class TTextFilter {
 public:
  explicit TTextFilter(bool AIsFileFilter = true, bool AIgnoreCase = false);

  // Copies the kind (mask list or expression), the mode, the filter text and
  // the separator; the file-filter flag and the case option stay this filter's.
  void Assign(const TTextFilter &AFilter);
  // Mask mode, fmOff, mask "*".
  void Reset();
  bool MatchesFilter(const QString &AText) const;

  // The expression in expression mode, else the mask list.
  QString Filter() const;
  // Raises EFilterError "Illegal regular expression!" or "Illegal mask!"; the
  // filter then falls back to matching everything ("." or "*").
  void SetFilter(const QString &V);

  TFilterMode Mode() const { return FMode; }
  void SetMode(TFilterMode AMode) { FMode = AMode; }
  bool Regular() const { return FRegExp; }
  // Switches between expression and mask mode; set it before the filter text.
  void SetRegular(bool ARegular) { FRegExp = ARegular; }
  QString MatchAll() const;
  QChar Separator() const { return FSep; }
  void SetSeparator(QChar ASep);
  bool IsFileFilter() const { return FIsFileFilter; }
  // Masks compare case-sensitively, as Linux names do; names from a device
  // or medium whose file system ignores case (FAT, exFAT, a phone's storage)
  // are matched without case. A case option of the filter: Assign keeps it.
  Qt::CaseSensitivity MaskCaseSensitivity() const { return FMaskCase; }
  void SetMaskCaseSensitivity(Qt::CaseSensitivity Cs) { FMaskCase = Cs; }

 private:
  struct TCompiled;
  // The mask list taken apart once, so that matching a name parses nothing.
  void Compile();

  bool FRegExp = false;
  bool FIsFileFilter = true;
  Qt::CaseSensitivity FMaskCase = Qt::CaseSensitive;
  TFilterMode FMode = fmOff;
  QString FMask;
  QChar FSep = QLatin1Char('|');
  QRegularExpression FExpression;
  std::shared_ptr<const TCompiled> FCompiled;  // shared by copies: never changed once built
};

// A sorted list of names without duplicates. File and folder names are case
// sensitive (the default); lists of extensions compare without regard to case.
// Sorted without regard to case first, so that "a.txt" and "A.txt" stand side
// by side.
class TMatchList {
 public:
  explicit TMatchList(Qt::CaseSensitivity Cs = Qt::CaseSensitive) : FCs(Cs) {}

  // The index of S; S is added unless an equal entry is already there.
  int Add(const QString &S);
  void AddStrings(const QStringList &List);
  // -1 when there is no entry equal to S.
  int IndexOf(const QString &S) const;
  bool Contains(const QString &S) const { return IndexOf(S) >= 0; }
  void Delete(int Index);
  // False when S was not there.
  bool Remove(const QString &S);
  void Clear() { FItems.clear(); }

  int Count() const { return int(FItems.size()); }
  bool IsEmpty() const { return FItems.isEmpty(); }
  const QString &Strings(int Index) const { return FItems.at(Index); }
  const QString &operator[](int Index) const { return FItems.at(Index); }
  const QStringList &Items() const { return FItems; }
  QStringList::const_iterator begin() const { return FItems.cbegin(); }
  QStringList::const_iterator end() const { return FItems.cend(); }

  // The entries of another list, sorted and merged by this list's rule.
  void Assign(const TMatchList &Source);
  // Comma text as the platform's string lists read and write it.
  QString CommaText() const;
  void SetCommaText(const QString &Text);

  Qt::CaseSensitivity CaseSensitivity() const { return FCs; }

 private:
  // Where S is or would go; Found tells which.
  int Find(const QString &S, bool &Found) const;

  Qt::CaseSensitivity FCs;
  QStringList FItems;
};
