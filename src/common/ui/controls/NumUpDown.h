#pragma once
// A small pair of arrow buttons beside a number edit that steps its value.
// The arrow keys step the associated edit too (page keys by ten steps), so
// the buttons, which take no focus, are never the only way.
#include <QPointer>
#include <QWidget>

class TCustomNumEdit;

enum TUDAlignButton { udLeft, udRight };

class TNumUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TNumUpDown(QWidget *parent = nullptr);

  // The number edit the buttons step. It must have the same parent; anything
  // else clears the association. Raises EBvError "%s is already associated
  // with %s" when another TNumUpDown of the parent steps it.
  void SetAssociate(QWidget *Value);
  TCustomNumEdit *Associate() const;
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value; }
  TUDAlignButton AlignButton() const { return FAlignButton; }
  void SetAlignButton(TUDAlignButton Value);
  bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
  void SetTabStop(bool Value) { setFocusPolicy(Value ? Qt::TabFocus : Qt::NoFocus); }

  bool UpPressed() const { return FUpDown; }
  bool DownPressed() const { return FDownDown; }
  QRect UpRect() const;
  QRect DownRect() const;

  void UpClick();
  void DownClick();

  QSize sizeHint() const override { return QSize(16, 21); }

 Q_SIGNALS:
  void OnUpClick();
  void OnDownClick();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void UpdateAssociatePosition();
  void Step(int Delta);

  // Held as a widget: events still reach the filter while the edit is being
  // destroyed, when it is no longer a number edit.
  QPointer<QWidget> FAssociate;
  int FIncrement = 1;
  bool FUpDown = false;
  bool FDownDown = false;
  TUDAlignButton FAlignButton = udRight;
};
