// Mozilla User Preferences
user_pref("mail.shell.checkDefaultClient", false);
