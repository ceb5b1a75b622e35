#include "watchdog/StoredNames.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TMatchList noComp() {
  TMatchList list(Qt::CaseInsensitive);
  list.SetCommaText("gz,docx,jpg,zip");
  return list;
}

TEST(StoredNames, CopiesAndVersionsAreNamedByModeAndExtension) {
  struct Case {
    int Compress;
    const char *Name;
    const char *Copy, *Version2;
  };
  const Case cases[] = {
      {0, "notes.txt", "notes.txt", "notes.bak-2.txt"},      {1, "notes.txt", "notes.txt.gz", "notes.bak-2.txt.gz"},
      {1, "photo.JPG", "photo.JPG", "photo.bak-2.JPG"},      {2, "photo.jpg", "photo.jpg.zip", "photo.bak-2.jpg.zip"},
      {1, "Makefile", "Makefile.gz", "Makefile.bak-2.gz"},   {1, ".bashrc", ".bashrc.gz", ".bak-2.bashrc.gz"},
  };
  for (const Case &c : cases) {
    const TStoredNames names(c.Compress, noComp(), 3);
    EXPECT_EQ(names.Of(c.Name), c.Copy) << c.Name;
    EXPECT_EQ(names.Of(c.Name, 2), c.Version2) << c.Name;
  }
  EXPECT_EQ(TStoredNames(1, noComp(), 42).Versions(), TStoredNames::MaxVersions);
}

TEST(StoredNames, OwnersOfAStoredNameAreEveryFileThatWouldUseIt) {
  struct Case {
    int Compress;
    int Versions;
    const char *Stored;
    QStringList Owners;
  };
  const Case cases[] = {
      // A real "data.gz" (never compressed) and "data" in gzip mode.
      {1, 0, "data.gz", {"data.gz", "data"}},
      {0, 0, "data.gz", {"data.gz"}},
      // Version 1 of "report.docx" and a real "report.bak-1.docx".
      {0, 1, "report.bak-1.docx", {"report.bak-1.docx", "report.docx"}},
      {0, 0, "report.bak-1.docx", {"report.bak-1.docx"}},
      // A real gzip file is stored as it is, whatever its name holds.
      {1, 2, "notes.bak-2.txt.gz", {"notes.bak-2.txt.gz", "notes.bak-2.txt", "notes.txt"}},
      {1, 1, "notes.bak-2.txt.gz", {"notes.bak-2.txt.gz", "notes.bak-2.txt"}},
      {2, 1, "a.bak-1.zip.zip", {"a.bak-1.zip", "a.zip"}},
      {1, 1, ".bak-1.bashrc.gz", {".bak-1.bashrc.gz", ".bak-1.bashrc", ".bashrc"}},
      {1, 1, "data.bak-1.gz", {"data.bak-1.gz", "data.bak-1", "data.gz", "data", "data."}},
      // A trailing dot gives way to the mark: "x." and "x" share their versions.
      {0, 1, "x.bak-1", {"x.bak-1", "x", "x."}},
  };
  for (const Case &c : cases) {
    const TStoredNames names(c.Compress, noComp(), c.Versions);
    QStringList owners = names.OwnersOf(c.Stored);
    QStringList expected = c.Owners;
    owners.sort();
    expected.sort();
    EXPECT_EQ(owners, expected) << c.Stored << " mode " << c.Compress << " versions " << c.Versions;
    for (const QString &o : owners) {
      bool found = false;
      for (int v = 0; v <= names.Versions(); ++v) found = found || names.Of(o, v) == c.Stored;
      EXPECT_TRUE(found) << o.toStdString();
    }
  }
}

// What earlier runs may have stored under a name: also versions beyond the
// ones this task keeps now, each with its number.
TEST(StoredNames, ClaimsOfAStoredNameReachEveryVersionAnyTaskKeeps) {
  using TClaim = TStoredNames::TClaim;
  struct Case {
    int Compress;
    const char *Stored;
    QList<TClaim> Claims;
  };
  const Case cases[] = {
      {0, "report.docx", {{"report.docx", 0}}},
      {0, "report.bak-7.docx", {{"report.bak-7.docx", 0}, {"report.docx", 7}}},
      {1, "f.txt.gz", {{"f.txt.gz", 0}, {"f.txt", 0}}},
      {1, "f.txt.bak-1.gz", {{"f.txt.bak-1.gz", 0}, {"f.txt.bak-1", 0}, {"f.txt.gz", 1}, {"f.txt.", 1}}},
      {1, "f.bak-1.txt.gz", {{"f.bak-1.txt.gz", 0}, {"f.bak-1.txt", 0}, {"f.txt", 1}}},
      {2, "b.bak-1.txt.zip", {{"b.bak-1.txt", 0}, {"b.txt", 1}}},
      {2, "b.txt", {}},
      // A name like a version has the mark once more before its own.
      {0, "n.bak-2.bak-1", {{"n.bak-2.bak-1", 0}, {"n.bak-1", 2}, {"n.bak-2.", 1}}},
      {0, "x.bak-3", {{"x.bak-3", 0}, {"x", 3}, {"x.", 3}}},
  };
  for (const Case &c : cases) {
    const TStoredNames names(c.Compress, noComp(), 1);
    QList<TClaim> claims = names.ClaimsOf(c.Stored);
    const auto order = [](const TClaim &a, const TClaim &b) { return a.Name < b.Name; };
    QList<TClaim> expected = c.Claims;
    std::sort(claims.begin(), claims.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    EXPECT_TRUE(claims == expected) << c.Stored << " mode " << c.Compress;
    for (const TClaim &cl : claims) EXPECT_EQ(names.Of(cl.Name, cl.Version), c.Stored);
  }
}

}  // namespace
