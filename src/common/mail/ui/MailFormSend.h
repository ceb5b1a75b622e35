#pragma once
// The test mail of a mail settings form goes out while the form stays on the
// screen: it keeps painting and takes no input but its Cancel button. Cancel,
// Esc and the close box end the conversation: the form's done() and
// closeEvent() call the mailer's Cancel while the mail is on its way.
class QWidget;
class TmMailer;

// Sends Mailer's mail for Form; true when it went out. Every control of the
// form but CancelButton is disabled meanwhile and enabled again afterwards,
// the keyboard focus back where it was.
bool SendFromForm(QWidget &Form, QWidget *CancelButton, TmMailer &Mailer);
