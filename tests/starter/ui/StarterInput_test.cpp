// What a user types into BvStarter's window and its questions: the letters
// that reach the buttons of the after-backup question and "Send mail on
// errors", group names the command line could not tell apart or would take
// for an option, the password
// that the own account does not need, the first start's empty group, and the
// words on the scheduled-task buttons.
#include "StarterWindowFixture.h"

#include "ui/forms/SelectDlg.h"

#include <pwd.h>
#include <unistd.h>

namespace {

class StarterInput : public StarterWindowFixture {
 protected:
  // Presses Alt and a letter in a window; a button so pressed clicks itself a
  // moment later.
  static void pressAlt(QWidget *window, Qt::Key key) {
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, key, Qt::AltModifier);
  }

  // Renames group Index to Name in the group list and confirms the message
  // that follows.
  static void renameInGroupList(TMainForm &form, int index, const QString &name) {
    TDialogDriver<TEditHistListDialog> edit([&](TEditHistListDialog &e) {
      e.lbxStringList->item(index)->setText(name);
      QueueMessageAnswer(mrOk);
      QTest::mouseClick(e.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(form.bbEditGroups, Qt::LeftButton);
  }

  // Whether the shortcut dialog, offered Groups, makes a shortcut of the
  // first one when it is chosen and OK is pressed (a refusal is confirmed).
  static bool shortcutOfFirstGroupMade(const QStringList &groups) {
    TShortcutDialog d;
    QString name = QStringLiteral("Nightly");
    QStringList cmd;
    WhenShown(&d, [&] {
      d.lbConfigs->item(0)->setSelected(true);
      QueueMessageAnswer(mrOk);
      QTest::mouseClick(d.OKBtn, Qt::LeftButton);
      EXPECT_TRUE(d.isVisible());
      d.reject();
    });
    return d.Execute(QStringLiteral("Create Desktop shortcut"), QStringLiteral("Name of shortcut:"), true, groups, name,
                     cmd, QString());
  }
};

QString ownAccount() { return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name); }

}  // namespace

// The question of "/prompt": every button and the check box has a letter of
// its own, and Alt with it answers as the click would.
TEST_F(StarterInput, TheActionQuestionByKeyboard) {
  addGroup(QStringLiteral("Daily"));
  save();
  auto form = open();
  struct Case {
    Qt::Key key;
    int answer;
  };
  const Case cases[] = {{Qt::Key_O, 0}, {Qt::Key_S, 1}, {Qt::Key_H, 2},
                        {Qt::Key_L, 3}, {Qt::Key_R, 4}, {Qt::Key_U, 5}};
  for (const Case &c : cases) {
    TDialogDriver<TSelectDialog> drive([&](TSelectDialog &d) {
      const TFocusChain chain = FocusChain(&d);
      EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(' ').toStdString();
      ASSERT_EQ(d.Buttons.size(), 7);
      for (int i = 0; i < 6; ++i) EXPECT_FALSE(MnemonicKey(d.Buttons[i]->text()).isNull()) << i;
      EXPECT_EQ(MnemonicKey(d.cbOption->text()), QLatin1Char('T'));
      // The check box first, then the button: both by their letters.
      pressAlt(&d, Qt::Key_T);
      EXPECT_TRUE(QTest::qWaitFor([&] { return d.cbOption->isChecked(); }, bvtest::kWaitGuardMs));
      pressAlt(&d, c.key);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, bvtest::kWaitGuardMs));
    });
    const int answer = form->Run().Ui.SelectAction(QStringLiteral("Start configured backups as different user:\nDaily"));
    EXPECT_TRUE(drive.Ran());
    EXPECT_EQ(answer, c.answer + SelectActionTerminateFlag) << c.answer;
  }
}

// "Send mail on errors" is reached by its letter in the window, and has one
// of its own in the mail settings it opens.
TEST_F(StarterInput, MailOnErrorsByKeyboard) {
  addGroup(QStringLiteral("Daily"));
  save();
  auto form = open();
  EXPECT_EQ(MnemonicKey(form->cbMail->text()), QLatin1Char('I'));
  TDialogDriver<MailDlg::TMailDialog> mail([](MailDlg::TMailDialog &d) {
    EXPECT_TRUE(d.cbMail->isVisible());
    EXPECT_EQ(MnemonicKey(d.cbMail->text()), QLatin1Char('I'));
    const TFocusChain chain = FocusChain(&d);
    EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(' ').toStdString();
    d.reject();
  });
  pressAlt(form.get(), Qt::Key_I);
  EXPECT_TRUE(QTest::qWaitFor([&] { return mail.Ran(); }, bvtest::kWaitGuardMs));
  EXPECT_FALSE(form->cbMail->isChecked()) << "cancelled: not switched on";
}

// A comma would split a group name in two on every shortcut and task: such a
// name is refused where it is typed, and the name typed is offered again.
TEST_F(StarterInput, ACommaInAGroupNameIsRefused) {
  addGroup(QStringLiteral("Daily"));
  save();
  auto form = open();
  const QString refusal = QStringLiteral(
      "The group name \"Week,End\" contains a comma: shortcuts and scheduled tasks separate group names with "
      "commas.");
  QString offeredAgain;
  std::unique_ptr<TDialogDriver<TInputTextDialog>> again;
  TDialogDriver<TInputTextDialog> add([&](TInputTextDialog &in) {
    in.TextFeld->setCurrentText(QStringLiteral("Week,End"));
    QueueMessageAnswer(mrOk);
    QTest::mouseClick(in.OKBtn, Qt::LeftButton);
    again = std::make_unique<TDialogDriver<TInputTextDialog>>([&](TInputTextDialog &in2) {
      offeredAgain = in2.TextFeld->currentText();
      in2.TextFeld->setCurrentText(QStringLiteral("Week End"));
      QTest::mouseClick(in2.OKBtn, Qt::LeftButton);
    });
  });
  QTest::mouseClick(form->bbNewGroup, Qt::LeftButton);
  ASSERT_TRUE(again && again->Ran());
  EXPECT_EQ(Messages(), QStringList{refusal});
  EXPECT_EQ(offeredAgain, QStringLiteral("Week,End"));
  ASSERT_EQ(form->cbTasks->count(), 2);
  EXPECT_EQ(form->cbTasks->itemText(1), QStringLiteral("Week End"));

  // Renamed in the group list: the group keeps its name.
  renameInGroupList(*form, 1, QStringLiteral("Week,End"));
  EXPECT_EQ(Messages(), QStringList{refusal});
  EXPECT_EQ(form->Run().Settings.Groups.At(1)->Desc, QStringLiteral("Week End"));

  // A name kept from before cannot go into a shortcut either.
  EXPECT_FALSE(shortcutOfFirstGroupMade({QStringLiteral("Week,End")}));
  EXPECT_EQ(Messages(), QStringList{refusal});
}

// A name that the command line takes for an option ("-x", "/Weekly") starts
// no group from a shortcut or task: it is refused where it is typed, and a
// group kept under such a name is named when the window opens and cannot go
// into a shortcut.
TEST_F(StarterInput, ANameTakenForAnOptionIsRefused) {
  addGroup(QStringLiteral("/Weekly"));
  save();
  QueueMessageAnswer(mrOk);
  auto form = open();
  EXPECT_EQ(Messages(), QStringList{QStringLiteral(
                            "The name \"/Weekly\" begins with \"/\": a command line takes it for an option, so no "
                            "shortcut or scheduled task can name it. A command line cannot name this group; only the "
                            "window can start it.")});
  const auto refusal = [](const char *name, const char *sign) {
    return QStringLiteral("The name \"%1\" begins with \"%2\": a command line takes it for an option, so no "
                          "shortcut or scheduled task can name it.")
        .arg(QString::fromUtf8(name), QString::fromUtf8(sign));
  };

  // Typed as a new group's name, twice, then mended.
  QStringList offered;
  std::unique_ptr<TDialogDriver<TInputTextDialog>> second, third;
  TDialogDriver<TInputTextDialog> add([&](TInputTextDialog &in) {
    QTest::keyClicks(in.TextFeld->lineEdit(), QStringLiteral("-x"));
    QueueMessageAnswer(mrOk);
    second = std::make_unique<TDialogDriver<TInputTextDialog>>([&](TInputTextDialog &in2) {
      offered << in2.TextFeld->currentText();
      in2.TextFeld->lineEdit()->selectAll();
      QTest::keyClicks(in2.TextFeld->lineEdit(), QStringLiteral("- Nightly -"));
      QueueMessageAnswer(mrOk);
      third = std::make_unique<TDialogDriver<TInputTextDialog>>([&](TInputTextDialog &in3) {
        offered << in3.TextFeld->currentText();
        in3.TextFeld->lineEdit()->selectAll();
        QTest::keyClicks(in3.TextFeld->lineEdit(), QStringLiteral("Nightly - x"));
        QTest::mouseClick(in3.OKBtn, Qt::LeftButton);
      });
      QTest::mouseClick(in2.OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(in.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbNewGroup, Qt::LeftButton);
  ASSERT_TRUE(third && third->Ran());
  EXPECT_EQ(Messages(), (QStringList{refusal("-x", "-"), refusal("- Nightly -", "-")}));
  EXPECT_EQ(offered, (QStringList{QStringLiteral("-x"), QStringLiteral("- Nightly -")}));
  ASSERT_EQ(form->cbTasks->count(), 2);
  EXPECT_EQ(form->cbTasks->itemText(1), QStringLiteral("Nightly - x"));

  // Renamed in the group list: the group keeps its name.
  renameInGroupList(*form, 1, QStringLiteral("-Nightly"));
  EXPECT_EQ(Messages(), QStringList{refusal("-Nightly", "-")});
  EXPECT_EQ(form->Run().Settings.Groups.At(1)->Desc, QStringLiteral("Nightly - x"));

  // The group kept from before goes into no shortcut.
  EXPECT_FALSE(shortcutOfFirstGroupMade({QStringLiteral("/Weekly"), QStringLiteral("Nightly - x")}));
  EXPECT_EQ(Messages(), QStringList{refusal("/Weekly", "/")});
}

// The own account runs without su: neither the window nor the application
// dialog asks for its password.
TEST_F(StarterInput, NoPasswordForTheOwnAccount) {
  addGroup(QStringLiteral("Daily"), ownAccount());
  save();
  auto form = open();
  for (QWidget *w : {static_cast<QWidget *>(form->rbPwdPrompt), static_cast<QWidget *>(form->rbPwdFixed),
                     static_cast<QWidget *>(form->btnUserPwd)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // Another account has a password to ask for.
  form->edAccount->clear();
  QTest::keyClicks(form->edAccount, QStringLiteral("backup"));
  EXPECT_TRUE(form->rbPwdFixed->isEnabled());
  EXPECT_TRUE(form->btnUserPwd->isEnabled());
  form->edAccount->clear();
  QTest::keyClicks(form->edAccount, ownAccount());
  EXPECT_FALSE(form->rbPwdFixed->isEnabled());

  // A program started as the own account: no password question, no su.
  TDialogDriver<TNewPwdDialog> password([](TNewPwdDialog &d) { d.reject(); });
  TDialogDriver<TAppDialog> app([&](TAppDialog &d) {
    EXPECT_EQ(d.edAccount->text(), ownAccount());
    d.edFileMgr->setText(dir + QStringLiteral("/program/Borvane"));
    QTest::mouseClick(d.bbStartFileMgr, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbStartApp, Qt::LeftButton);
  EXPECT_TRUE(app.Ran());
  EXPECT_FALSE(password.Ran());
  EXPECT_TRUE(Messages().isEmpty());
  ASSERT_TRUE(standIn.waitForCalls(1, true, bvtest::kWaitGuardMs));
  EXPECT_TRUE(suCalls().isEmpty());
}

// The first start offers "New group"; closed untouched, the settings file
// holds no group, so the next start offers it again. Filled in, it is kept.
TEST_F(StarterInput, TheFirstStartsEmptyGroupIsNotWritten) {
  auto form = open();
  ASSERT_EQ(form->cbTasks->count(), 1);
  EXPECT_EQ(form->cbTasks->currentText(), QStringLiteral("New group"));
  form->close();
  ASSERT_TRUE(QFile::exists(ini)) << "the window's place is kept";
  TStarterSettings read;
  ReadStarterSettings(ini, read, false);
  EXPECT_EQ(read.Groups.Count(), 0);
  EXPECT_FALSE(FileText(ini).contains(QStringLiteral("[Task00]"))) << FileText(ini).toStdString();

  form = open();
  ASSERT_EQ(form->cbTasks->count(), 1);
  QTest::keyClicks(form->edAccount, QStringLiteral("backup"));
  form->close();
  ReadStarterSettings(ini, read, false);
  ASSERT_EQ(read.Groups.Count(), 1);
  EXPECT_EQ(read.Groups.At(0)->Desc, QStringLiteral("New group"));
  EXPECT_EQ(read.Groups.At(0)->User, QStringLiteral("backup"));
}

// No Windows facility is meant: the buttons say what they make.
TEST_F(StarterInput, ScheduledTaskButtonsSayWhatTheyMake) {
  addGroup(QStringLiteral("Daily"));
  save();
  auto form = open();
  EXPECT_EQ(form->bbNewWinTask->toolTip(), QStringLiteral("Create Scheduled Task"));
  EXPECT_EQ(form->bbEditWinTask->toolTip(), QStringLiteral("Edit scheduled task"));
  for (QWidget *w : form->findChildren<QWidget *>()) {
    EXPECT_FALSE(w->toolTip().contains(QStringLiteral("Windows"))) << w->objectName().toStdString();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) EXPECT_FALSE(b->text().contains(QStringLiteral("Windows")));
  }
}
