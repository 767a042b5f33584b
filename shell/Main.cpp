// The program's entry: one instance, the program folder and the content
// root, the menu movie's check, the splash window, the database check, then
// the message loop of the main window.
#include "content/uMediaTypes.h"
#include "content/uMisc.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "platform/flash/FlashPlayer.h"
#include "shell/MainFrm.h"
#include "shell/SplashFrm.h"
#include "store/uChecker.h"

#include <QApplication>

#include <memory>
#include <string>

int main(int argc, char** argv) {
  // The application object (made on demand, also by the first box) ends
  // with this scope, before the program's exit.
  app::TApplicationScope applicationScope(argc, argv);
  flash::PrepareApplication();
  // The folder of the user's run-time files (the engine's files, the start
  // lock): one that cannot be used is told as itself, once, and nothing starts.
  const std::string runtime = userdirs::RuntimeFolder();
  if (const std::string why = userdirs::PrepareRuntimeFolder(runtime); !why.empty()) {
    ReportRuntimeFolder(runtime, why);
    return 1;
  }
  // Before anything else: the player engine gets its code.
  PrepareFlashCode();

  TNamedMutex mutexHandle;
  const TMutexResult guard = mutexHandle.Create("global_qov_8");
  if (guard == TMutexResult::AlreadyExists) {
    MessageDlg("Приложение уже запущено. Одновременный запуск невозможен."_cp, TMsgDlgType::mtWarning);
    return 0;
  }
  if (guard == TMutexResult::Failed) {
    MessageDlg("Не удалось проверить, не запущено ли приложение: файл блокировки недоступен ("_cp +
                   text::Utf8ToAnsi(mutexHandle.Problem()) + "). Проверьте права доступа к папке служебных файлов программы."_cp,
               TMsgDlgType::mtError);
    return 1;
  }

  // The keys and the password come from the installation's settings; a
  // broken installation is reported before anything is encoded with them.
  std::string problem;
  if (auto loaded = settings::LoadProgramSettings(&problem)) {
    settings::SetCurrent(*loaded);
  } else {
    MessageDlg("Параметры установки программы отсутствуют или повреждены ("_cp + text::Utf8ToAnsi(problem) +
                   "). Переустановка приложения может решить эту проблему."_cp,
               TMsgDlgType::mtError);
    return 1;
  }

  auto checker = std::make_unique<TChecker>();
  FormProgramFolders();

  auto mediaObjects = std::make_unique<TMediaObjects>();
  if (!mediaObjects->CheckMovie(DataDir + "start.swf")) {
    MessageDlg("Базовый файл start.swf не найден или поврежден!"_cp, TMsgDlgType::mtError);
    return 0;
  }

  // Application.Initialize: only now, after the movie's check.
  QApplication& application = app::Instance();
  application.setQuitOnLastWindowClosed(false);

  auto* splash = new TSplashForm();
  SplashForm = splash;
  splash->show();
  app::ProcessMessages();

  auto* mainForm = new TMainForm();
  MainForm = mainForm;

  DatabaseAvailable = false;
  const std::vector<AnsiString> tables = {"users", "results"};
  if (checker->CheckDatabase(tables)) {
    DatabaseAvailable = true;
  } else {
    MessageDlg("База данных повреждена или недоступна. Вы можете использовать программу в режиме, исключающем авторизацию пользователя и сохранение результатов работы. Переустановка программы может решить эту проблему."_cp,
               TMsgDlgType::mtWarning);
  }

  // The splash window stays until its timer has fired. Waiting for the next
  // event (rather than spinning) keeps the processor free meanwhile.
  while (splash->TimerEnabled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  splash->hide();
  delete splash;
  SplashForm = nullptr;

  // Application.Run: shows the main window and runs the message loop until
  // the main window is closed (or termination was requested).
  if (!app::Terminated()) {
    mainForm->show();
    mainForm->activateWindow();
    mainForm->raise();
    application.exec();
  }

  checker.reset();
  mediaObjects.reset();
  mutexHandle.Close();
  // The windows go with the application's clean-up.
  delete mainForm;
  ClearProgramFolders();
  return 0;
}
