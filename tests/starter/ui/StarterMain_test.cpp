// BvStarter's window on the offscreen platform, driven as a user would: a
// group edited and saved (golden BvStarter.ini, its password encoded, the
// file its owner's only), groups added, renamed and removed, task files and
// run settings, a group started through the stand-ins of su and of the backup
// program, both log views, the mail settings, a desktop shortcut checked by
// desktop-file-validate and read back, the scheduled-task buttons, another
// program as the group's account, the keyboard. What a user types into it is
// checked further in StarterInput_test.cpp.
#include "StarterWindowFixture.h"

namespace {

class StarterWindowTest : public StarterWindowFixture {};

}  // namespace

// A group edited in the window and saved: the file as expected, the password
// encoded, readable by its owner only.
TEST_F(StarterWindowTest, EditingAGroupAndSavingIt) {
  addGroup(QStringLiteral("Daily"), QStringLiteral("anna"));
  save();
  auto form = open();
  EXPECT_EQ(form->windowTitle(), kCaption);
  EXPECT_EQ(form->cbTasks->currentText(), QStringLiteral("Daily"));
  EXPECT_TRUE(form->rbPwdPrompt->isChecked());

  form->edAccount->clear();
  QTest::keyClicks(form->edAccount, QStringLiteral("OFFICE\\backup"));
  TDialogDriver<TNewPwdDialog> pwd([](TNewPwdDialog &p) {
    EXPECT_EQ(p.windowTitle(), QStringLiteral("User name: OFFICE\\backup"));
    QTest::keyClicks(p.edtPwd, QStringLiteral("s3cret pw"));
    QTest::keyClicks(p.edtRepPwd, QStringLiteral("s3cret pw"));
    QTest::mouseClick(p.OKBtn, Qt::LeftButton);
  });
  form->rbPwdFixed->click();
  EXPECT_TRUE(pwd.Ran());
  EXPECT_TRUE(form->rbPwdFixed->isChecked());

  chosenFiles = {touch(QStringLiteral("jobs/Documents.buj")), touch(QStringLiteral("jobs/My Photos.buj")),
                 touch(QStringLiteral("jobs/Mail.buj"))};
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  ASSERT_EQ(form->lbTasks->count(), 3);
  form->lbTasks->item(1)->setCheckState(Qt::Unchecked);
  form->rbStatus[3]->click();
  EXPECT_TRUE(form->paStat->isVisible());
  form->reWait->SetValue(12);
  form->cbSplash->click();
  form->cbParallel->click();
  form->cbDelay->click();
  EXPECT_EQ(form->reDelay->Value(), 20);
  form->edLogDir->setText(dir + QStringLiteral("/logs"));
  form->close();

  // The stored password is the suite's encoded form of what was typed.
  TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(ini);
  const QString encoded = back.ReadString(QStringLiteral("Task00"), QStringLiteral("Password"), QString());
  EXPECT_EQ(DecodePassword(encoded), QStringLiteral("s3cret pw"));
  QString text = FileText(ini);
  text.replace(dir, QStringLiteral("%DIR%"));
  text.replace(encoded, QStringLiteral("%ENCODED%"));
  // The window's place and size depend on the screen.
  text.replace(QRegularExpression(QStringLiteral("(Top|Left|Height|Width)=\\d+")), QStringLiteral("\\1=*"));
  text.replace(QRegularExpression(QStringLiteral("(Program|Version)=[^\\r\\n]*")), QStringLiteral("\\1=*"));
  const QString golden = QString::fromUtf8(bvtest::readFile(QStringLiteral(BV_TEST_DATA_DIR "/BvStarter.golden.ini")));
  EXPECT_EQ(text, golden) << text.toStdString();
  EXPECT_EQ(QFileInfo(ini).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                            QFile::WriteOther),
            QFile::Permissions());
}

TEST_F(StarterWindowTest, GroupsAreAddedSwitchedRenamedAndRemoved) {
  addGroup(QStringLiteral("Daily"));
  addGroup(QStringLiteral("Weekly"), QStringLiteral("archiver"));
  save();
  auto form = open();
  // Switching stores what was typed into the group left.
  form->edAccount->setText(QStringLiteral("changed"));
  form->cbTasks->setCurrentIndex(1);
  Q_EMIT form->cbTasks->activated(1);
  EXPECT_EQ(form->edAccount->text(), QStringLiteral("archiver"));
  EXPECT_EQ(form->Run().Settings.Groups.At(0)->User, QStringLiteral("changed"));

  TDialogDriver<TInputTextDialog> add([](TInputTextDialog &in) {
    EXPECT_EQ(in.windowTitle(), QStringLiteral("Add new group"));
    in.TextFeld->setCurrentText(QStringLiteral("Monthly"));
    QTest::mouseClick(in.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbNewGroup, Qt::LeftButton);
  EXPECT_EQ(form->cbTasks->count(), 3);
  EXPECT_EQ(form->cbTasks->currentText(), QStringLiteral("Monthly"));
  EXPECT_EQ(form->edAccount->text(), QString());

  // A name that exists (in any case) shows that group on Yes.
  TDialogDriver<TInputTextDialog> again([](TInputTextDialog &in) {
    in.TextFeld->setCurrentText(QStringLiteral("DAILY"));
    QueueMessageAnswer(mrYes);
    QTest::mouseClick(in.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbNewGroup, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{"Group \"Daily\" already exists - Edit?"});
  EXPECT_EQ(form->cbTasks->currentText(), QStringLiteral("Daily"));
  EXPECT_EQ(form->cbTasks->count(), 3);

  // The list editor: "Daily" removed, the rest keeps its settings.
  TDialogDriver<TEditHistListDialog> edit([](TEditHistListDialog &e) {
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Edit group list"));
    e.lbxStringList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    e.DeleteClick();
    QTest::mouseClick(e.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbEditGroups, Qt::LeftButton);
  EXPECT_TRUE(edit.Ran());
  ASSERT_EQ(form->cbTasks->count(), 2);
  EXPECT_EQ(form->cbTasks->itemText(0), QStringLiteral("Weekly"));
  EXPECT_EQ(form->Run().Settings.Groups.At(0)->User, QStringLiteral("archiver"));

  // All removed: a new group takes their place.
  TDialogDriver<TEditHistListDialog> all([](TEditHistListDialog &e) {
    e.lbxStringList->selectAll();
    e.DeleteClick();
    QTest::mouseClick(e.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbEditGroups, Qt::LeftButton);
  ASSERT_EQ(form->cbTasks->count(), 1);
  EXPECT_EQ(form->cbTasks->currentText(), QStringLiteral("New group"));
}

TEST_F(StarterWindowTest, TaskFilesAndRunSettings) {
  addGroup(QStringLiteral("Daily"));
  save();
  auto form = open();
  // Three files at once, all ticked; the next dialog starts in their folder.
  chosenFiles = {touch(QStringLiteral("a/A.buj")), touch(QStringLiteral("a/B.buj")), touch(QStringLiteral("b/C.buj"))};
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  ASSERT_EQ(form->lbTasks->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(form->lbTasks->item(i)->checkState(), Qt::Checked);
  chosenFiles.clear();
  QTest::mouseClick(form->bbAddTask, Qt::LeftButton);
  ASSERT_EQ(fileDialogs.size(), 2);
  EXPECT_EQ(fileDialogs[0], form->Run().JobDir + QStringLiteral("|Select backup task|Backup tasks|*.buj|all|*.*"));
  EXPECT_TRUE(fileDialogs[1].startsWith(dir + QStringLiteral("/b/|"))) << fileDialogs[1].toStdString();

  // Moving and removing: the last removed selects the new last.
  form->lbTasks->setCurrentRow(2);
  QTest::mouseClick(form->UpBtn, Qt::LeftButton);
  EXPECT_EQ(form->lbTasks->item(1)->text(), chosenFiles.value(0, dir + QStringLiteral("/b/C.buj")));
  form->lbTasks->setCurrentRow(2);
  EXPECT_FALSE(form->DownBtn->isEnabled());
  QTest::mouseClick(form->bbRemTask, Qt::LeftButton);
  EXPECT_EQ(form->lbTasks->count(), 2);
  EXPECT_EQ(form->lbTasks->currentRow(), 1);

  // The delay goes with parallel processing; switched on at 0 it is 20 seconds.
  EXPECT_FALSE(form->cbDelay->isEnabled());
  form->cbParallel->click();
  EXPECT_TRUE(form->cbDelay->isEnabled());
  form->cbDelay->click();
  EXPECT_EQ(form->reDelay->Value(), 20);
  // "Close after" only for the modes that close by themselves.
  form->rbStatus[0]->click();
  EXPECT_FALSE(form->paStat->isVisible());
  form->rbStatus[1]->click();
  EXPECT_TRUE(form->paStat->isVisible());
  form->StoreGroup();
  const TTaskProperties *g = form->CurrentGroup();
  EXPECT_TRUE(g->ParProc);
  EXPECT_EQ(g->StartDelay, 20);
  EXPECT_EQ(g->Status, 1);
  ASSERT_EQ(g->Tasks.size(), 2);
  EXPECT_EQ(g->Tasks[1].FileName, dir + QStringLiteral("/b/C.buj"));
}

// "Start backup" stores and saves the group, then runs it as its account.
TEST_F(StarterWindowTest, StartingAGroupThroughRunAs) {
  TTaskProperties *g = addGroup(QStringLiteral("Daily"));
  g->Pwd = QStringLiteral("stored pw");
  g->PwdPrompt = false;
  const QString a = touch(QStringLiteral("jobs/A.buj")), b = touch(QStringLiteral("jobs/B c.buj"));
  g->AddTask(a, true);
  g->AddTask(b, true);
  save();
  auto form = open();
  QFile::remove(ini);
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  ASSERT_EQ(standIn.calls().size(), 1);
  EXPECT_EQ(standIn.calls()[0].positional, (QStringList{a, b}));
  EXPECT_EQ(suCalls(), QStringList{"backup\tstored pw\t"});
  EXPECT_TRUE(QFile::exists(ini)) << "saved before the run";
  EXPECT_TRUE(Messages().isEmpty());

  // An error of the backup program is shown, unless its own status window did.
  standIn.setExitCode(4);
  QueueMessageAnswer(mrOk);
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{"Error reported by Borvane: Errors during backup!"});
  form->rbStatus[2]->click();
  QTest::mouseClick(form->bbStart, Qt::LeftButton);
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_EQ(standIn.calls().size(), 3);
}

TEST_F(StarterWindowTest, BothLogViews) {
  TTaskProperties *g = addGroup(QStringLiteral("Daily"));
  g->AltLogDir = dir + QStringLiteral("/logs");
  QDir().mkpath(g->AltLogDir);
  g->AddTask(touch(QStringLiteral("jobs/A.buj")), true);
  save();
  auto form = open();
  // The task names no log: the backup program's, in the group's folder.
  const QString taskLog = g->AltLogDir + QStringLiteral("/Borvane.log");
  bvtest::writeFile(taskLog, "Borvane - Backup\r\n  *** Error\r\n");
  QString viewed;
  TDialogDriver<TShowTextDialog> task([&](TShowTextDialog &v) {
    viewed = v.windowTitle();
    EXPECT_EQ(v.TextName(), taskLog);
    v.reject();
  });
  QTest::mouseClick(form->bbShowPbLog, Qt::LeftButton);
  EXPECT_TRUE(task.Ran());
  EXPECT_TRUE(viewed.startsWith(form->Run().ProgVersName)) << viewed.toStdString();
  // Missing: the file dialog in its folder.
  QFile::remove(taskLog);
  QTest::mouseClick(form->bbShowPbLog, Qt::LeftButton);
  EXPECT_EQ(fileDialogs, QStringList{g->AltLogDir + QStringLiteral("|Select log file")});

  // The run log.
  QueueMessageAnswer(mrOk);
  QTest::mouseClick(form->bbShowLog, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{"Log file not found: " + form->Run().LogName});
  bvtest::writeFile(form->Run().LogName, "BvStarter - 64-bit\r\n  *** Unknown group: x\r\n");
  TDialogDriver<TShowTextDialog> run([&](TShowTextDialog &v) {
    viewed = v.windowTitle();
    v.reject();
  });
  QTest::mouseClick(form->bbShowLog, Qt::LeftButton);
  EXPECT_TRUE(viewed.startsWith(kCaption)) << viewed.toStdString();

  // A group without tasks has no log to show.
  form->lbTasks->clear();
  QueueMessageAnswer(mrOk);
  QTest::mouseClick(form->bbShowPbLog, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{"Log not available"});
}

// Ticking "Send mail on errors" without settings opens the mail settings;
// Cancel leaves the box unticked, OK keeps what was entered.
TEST_F(StarterWindowTest, MailOnErrors) {
  addGroup(QStringLiteral("Daily"));
  save();
  auto form = open();
  EXPECT_FALSE(form->cbMail->isChecked());
  TDialogDriver<MailDlg::TMailDialog> cancel([](MailDlg::TMailDialog &d) { d.reject(); });
  form->cbMail->click();
  EXPECT_TRUE(cancel.Ran());
  EXPECT_FALSE(form->cbMail->isChecked());
  EXPECT_FALSE(form->Run().Settings.MailData.Enabled);

  TDialogDriver<MailDlg::TMailDialog> ok([](MailDlg::TMailDialog &d) {
    EXPECT_TRUE(d.cbMail->isChecked());
    d.cbServer->setCurrentText(QStringLiteral("smtp.example.org"));
    d.lbRecipients->addItem(QStringLiteral("admin@example.org"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  form->cbMail->click();
  EXPECT_TRUE(form->cbMail->isChecked());
  // Switched off and on again, the dialog opens once more with the settings kept.
  form->cbMail->click();
  EXPECT_FALSE(form->Run().Settings.MailData.Enabled);
  TDialogDriver<MailDlg::TMailDialog> again([](MailDlg::TMailDialog &d) {
    EXPECT_EQ(d.cbServer->currentText(), QStringLiteral("smtp.example.org"));
    ASSERT_EQ(d.lbRecipients->count(), 1);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  form->cbMail->click();
  EXPECT_TRUE(again.Ran());
  EXPECT_TRUE(form->cbMail->isChecked());
  form->close();
  TUnicodeIniFile back = TUnicodeIniFile::CreateForRead(ini);
  EXPECT_EQ(back.ReadString("Mail", "SMTP", ""), QStringLiteral("smtp.example.org"));
  EXPECT_EQ(back.ReadString("Mail", "Recipients", ""), QStringLiteral("admin@example.org"));
  EXPECT_EQ(back.ReadString("Mail", "Enabled", ""), QStringLiteral("1"));
}

// A desktop shortcut: a launcher that desktop-file-validate accepts, which
// starts BvStarter with the chosen command line; opened again, the dialog
// shows every choice.
TEST_F(StarterWindowTest, DesktopShortcutMadeAndReadBack) {
  addGroup(QStringLiteral("Daily"));
  addGroup(QStringLiteral("Week End"));
  addGroup(QStringLiteral("Photos"));
  save();
  auto form = open();
  TDialogDriver<TShortcutDialog> make([](TShortcutDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Create Desktop shortcut"));
    EXPECT_TRUE(d.cbWritelog->isChecked());
    d.lbConfigs->item(0)->setSelected(true);
    d.lbConfigs->item(1)->setSelected(true);
    d.rbActions[saHibernate]->click();
    d.cbTerm->setChecked(true);
    d.cbLockScreen->setChecked(true);
    d.edName->setText(QStringLiteral("Nightly backup"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbDesktop, Qt::LeftButton);
  ASSERT_TRUE(make.Ran());
  const QString link = ShortcutFileName(TMainForm::DesktopLinkName(QStringLiteral("Nightly backup")));
  ASSERT_TRUE(QFileInfo(link).isFile()) << link.toStdString();
  EXPECT_TRUE(QFileInfo(link).isExecutable());
  const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  ASSERT_FALSE(validate.isEmpty());
  const bvtest::RunResult check = bvtest::run(validate, {link});
  EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.constData();

  QString target, workDir, description;
  QStringList args;
  bool admin = true;
  ASSERT_EQ(ReadShortcutEx(link, target, args, workDir, description, admin), 0);
  EXPECT_EQ(target, PrgFileName);
  EXPECT_EQ(workDir + QLatin1Char('/'), PrgPath);
  EXPECT_EQ(description, QStringLiteral("Nightly backup"));
  EXPECT_FALSE(admin);
  EXPECT_EQ(args, (QStringList{"Daily", "Week End", "/force", "/ini:" + cfg, "/logmode:1", "/lockscreen",
                               "/suspend:hibernate", "/term"}));

  QString name = description;
  QStringList cmd = args;
  TDialogDriver<TShortcutDialog> reopen([](TShortcutDialog &d) {
    EXPECT_TRUE(d.lbConfigs->item(0)->isSelected());
    EXPECT_TRUE(d.lbConfigs->item(1)->isSelected());
    EXPECT_FALSE(d.lbConfigs->item(2)->isSelected());
    EXPECT_TRUE(d.rbActions[saHibernate]->isChecked());
    EXPECT_TRUE(d.cbTerm->isChecked());
    EXPECT_TRUE(d.cbLockScreen->isChecked());
    EXPECT_TRUE(d.cbWritelog->isChecked());
    EXPECT_EQ(d.lbIniPath->toolTip(), d.FIniPath);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  ASSERT_TRUE(form->ShortcutDialog->Execute(QStringLiteral("Create Desktop shortcut"), QStringLiteral("Name of shortcut:"),
                                            true, {"Daily", "Week End", "Photos"}, name, cmd));
  EXPECT_EQ(cmd, args);

  // The same name again: replaced only when confirmed.
  const QByteArray before = bvtest::readFile(link);
  TDialogDriver<TShortcutDialog> same([](TShortcutDialog &d) {
    d.lbConfigs->item(2)->setSelected(true);
    d.edName->setText(QStringLiteral("Nightly backup"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  QueueMessageAnswer(mrNo);
  QTest::mouseClick(form->bbDesktop, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{"Replace existing desktop shortcut \"Nightly backup\"?"});
  EXPECT_EQ(bvtest::readFile(link), before);
}

// The scheduled-task buttons lead to the wizard with the dialog's name and
// command line, again while it returns Retry; without a connection they say
// why. (The real wizard and store: StarterTasks_test.)
TEST_F(StarterWindowTest, ScheduledTaskButtons) {
  addGroup(QStringLiteral("Daily"));
  save();
  auto form = std::make_unique<TMainForm>(QStringList{QStringLiteral("/ini:") + ini});
  QStringList wizard;
  int answer = mrRetry;
  form->NewTaskWizard = [&](const QString &Name, const QStringList &CmdLine) {
    wizard << Name + QLatin1Char('|') + CmdLine.join(QLatin1Char(' '));
    const int r = answer;
    answer = mrOk;
    return r;
  };
  form->EditTaskWizard = [] { return int(mrNo); };
  form->show();
  EXPECT_TRUE(form->bbNewWinTask->isVisible());
  form->TaskScheduler.reset();
  form->TaskSchedStatus = -1;
  QueueMessageAnswer(mrOk);
  QTest::mouseClick(form->bbNewWinTask, Qt::LeftButton);
  EXPECT_TRUE(Messages().value(0).startsWith(QStringLiteral("Error on connecting to Windows Task Scheduler:")));

  form->TaskScheduler = std::make_unique<TWinTaskScheduler>();
  form->TaskSchedStatus = 0;
  TDialogDriver<TShortcutDialog> task([](TShortcutDialog &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Create Scheduled Task"));
    EXPECT_EQ(d.OKBtn->text(), QStringLiteral("Next"));
    EXPECT_FALSE(d.cbLockScreen->isVisible());
    d.lbConfigs->item(0)->setSelected(true);
    d.rbActions[saShutdown]->click();
    d.edName->setText(QStringLiteral("Nightly"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  });
  // Editing finds no task of BvStarter and offers a new one.
  QueueMessageAnswer(mrYes);
  QTest::mouseClick(form->bbEditWinTask, Qt::LeftButton);
  EXPECT_EQ(Messages(), QStringList{QStringLiteral("No scheduled tasks using %1 found!\r\nCreate new task?").arg(PrgName)});
  EXPECT_TRUE(task.Ran());
  // Asked again while the account was refused.
  const QString expected = QStringLiteral("Nightly|Daily /force /ini:") + cfg + QStringLiteral(" /logmode:1 /end:shutdown");
  EXPECT_EQ(wizard, (QStringList{expected, expected}));
}

// Another program as the group's account, not waited for.
TEST_F(StarterWindowTest, StartingAnApplication) {
  TTaskProperties *g = addGroup(QStringLiteral("Daily"));
  g->Pwd = QStringLiteral("stored pw");
  g->PwdPrompt = false;
  save();
  auto form = open();
  standIn.setWaitForFile(dir + QStringLiteral("/release"));
  TDialogDriver<TAppDialog> app([&](TAppDialog &d) {
    EXPECT_EQ(d.edAccount->text(), QStringLiteral("backup"));
    d.edFileMgr->setText(dir + QStringLiteral("/program/Borvane"));
    QTest::mouseClick(d.bbStartFileMgr, Qt::LeftButton);
  });
  QTest::mouseClick(form->bbStartApp, Qt::LeftButton);
  ASSERT_TRUE(standIn.waitForCalls(1, false, bvtest::kWaitGuardMs));
  EXPECT_FALSE(standIn.calls()[0].finished);
  bvtest::writeFile(dir + QStringLiteral("/release"), "go");
  EXPECT_EQ(suCalls(), QStringList{"backup\tstored pw\t"});
}

TEST_F(StarterWindowTest, KeyboardAndScreenReader) {
  addGroup(QStringLiteral("Daily"));
  save();
  auto form = open();
  const TFocusChain chain = FocusChain(form.get());
  EXPECT_TRUE(chain.Unnamed().isEmpty()) << chain.Describe().toStdString();
  EXPECT_TRUE(chain.DuplicateMnemonics().isEmpty()) << chain.DuplicateMnemonics().join(' ').toStdString();
  EXPECT_TRUE(chain.Widgets().contains(form->cbTasks));
  EXPECT_TRUE(chain.Widgets().contains(form->bbStart));
  // F11 tells what the focused control is for.
  QApplication::setActiveWindow(form.get());
  for (QWidget *w : {static_cast<QWidget *>(form->edAccount), static_cast<QWidget *>(form->rbStatus[1]),
                     static_cast<QWidget *>(form->bbShowLog)}) {
    w->setFocus();
    QueueMessageAnswer(mrOk);
    QTest::keyClick(form.get(), Qt::Key_F11);
  }
  const QList<TMessageRequest> hints = TakeMessageLog();
  ASSERT_EQ(hints.size(), 3);
  EXPECT_EQ(hints[0].Message, form->edAccount->toolTip());
  EXPECT_EQ(hints[1].Message, QStringLiteral("Status window"));
  EXPECT_EQ(hints[2].Message, QStringLiteral("Show BvStarter log file"));
  EXPECT_EQ(hints[0].Type, mdtCustom);
}
