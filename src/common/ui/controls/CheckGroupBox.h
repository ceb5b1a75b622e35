#pragma once
// A group box whose caption is a check box: unticking it disables every
// control inside the box, ticking it enables them again.
#include <QGroupBox>

class TCheckGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit TCheckGroupBox(QWidget *parent = nullptr);
  explicit TCheckGroupBox(const QString &caption, QWidget *parent = nullptr);

  QString Caption() const { return title(); }
  void SetCaption(const QString &Value) { setTitle(Value); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool Value);

 Q_SIGNALS:
  // The user ticked or unticked the caption.
  void OnCheckClick();

 protected:
  void childEvent(QChildEvent *event) override;

 private:
  void ApplyChecked();
};
