#include "BvApplication.h"

#include "BuConsts.h"
#include "Exceptions.h"
#include "ShowMessageDlg.h"
#include "platform/Display.h"

#include <cstdio>
#include <exception>

int RunSuiteProgram(int argc, char **argv, const std::function<void(QApplication &)> &Run) {
  UseOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  try {
    Run(app);
  } catch (const EBvError &e) {
    ErrorDialog(e.Message());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(PrgName), e.what());
  }
  return 0;
}
