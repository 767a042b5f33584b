// The application object: created on demand, the termination request.
#include "platform/Application.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// One test, in order: before the Qt application exists, then with it.
TEST(ApplicationTest, WorksBeforeAndAfterTheApplicationObjectExists) {
  EXPECT_FALSE(app::Exists());
  app::ProcessMessages();  // no application: nothing to do, and no crash
  app::Terminate();
  EXPECT_TRUE(app::Terminated());
  app::ResetTerminated();
  EXPECT_FALSE(app::Terminated());

  static char arg0[] = "platform_test_application";
  static char* argv[] = {arg0, nullptr};
  // A Russian desktop: Qt's own dialogs speak Russian.
  ::setenv("LANG", "ru_RU.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  {
    app::TApplicationScope scope(1, argv);
    EXPECT_FALSE(app::Exists());  // still made on demand
    QApplication& a = app::Instance();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QString::fromUtf8("Сохранить как"));
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QString::fromUtf8("Печать"));
    EXPECT_TRUE(app::Exists());
    EXPECT_EQ(&app::Instance(), &a);  // one application object
    EXPECT_EQ(QCoreApplication::arguments().value(0), QString("platform_test_application"));

    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    app::ProcessMessages();
    EXPECT_TRUE(ran);

    // A termination request ends a running loop at its next pass.
    QTimer::singleShot(0, [] { app::Terminate(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // a guard, never reached
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(app::Terminated());
    app::ResetTerminated();
    new QWidget;  // a window left at the end goes with the scope
  }
  // The scope has ended the application object made in it.
  EXPECT_FALSE(app::Exists());
}

} // namespace
