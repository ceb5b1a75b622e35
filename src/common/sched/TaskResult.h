#pragma once
// A task's last result as the user reads it: a program's exit code with what
// the suite's programs mean by it ("Exit code 2: it ran, but not all went
// well"), a death by signal, or the text of a result code of the runner (not
// run yet, stopped by the user or at its time limit, could not be started,
// ...). The runner prints it for --run, the task list shows it. A unit of its
// own, so that the runner's every-minute tick loads nothing more than it needs.
#include <QString>

QString TaskResultText(int LastResult);
