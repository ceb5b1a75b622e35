#pragma once
// A label for a text that may be longer than its room (a device's
// description, which for a device folder is its path): shown whole where it
// fits, else shortened in the middle, where a path says least, with the
// whole text as its tool tip. It never widens its panel.
#include <QLabel>
#include <QString>

class TElidedLabel : public QLabel {
 public:
  explicit TElidedLabel(QWidget *Parent = nullptr);

  void SetFullText(const QString &Text);
  const QString &FullText() const { return FFullText; }

 protected:
  void resizeEvent(QResizeEvent *Event) override;
  void changeEvent(QEvent *Event) override;

 private:
  void ShowFitting();

  QString FFullText;
};
