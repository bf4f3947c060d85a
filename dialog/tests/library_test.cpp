// libdorka.so as the suite's menu sees it: it exports DORKA (and the window's picture and its
// Qt version, for the command line) and nothing of its inside, and DORKA works whether or not
// the host has a QApplication.
#include <dlfcn.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "dialog/dorka.h"
#include "suite/ui/tests/lookup_database.h"

namespace {

// Presses "Cancelar" of the procedure's window as soon as it is open.
void cancelWhenOpen(int* pressed) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->windowTitle() == "Generacion Plano para Curva Salarial") {
      if (auto* cancel = top->findChild<QPushButton*>("?CANCELBUTTON")) {
        ++*pressed;
        QTest::mouseClick(cancel, Qt::LeftButton);
        return;
      }
    }
  }
  QTimer::singleShot(10, [pressed] { cancelWhenOpen(pressed); });
}

}  // namespace

class LibraryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<dorka::testing::LookupDatabase> database_;

 private slots:
  void initTestCase() {
    database_ = std::make_unique<dorka::testing::LookupDatabase>();
    qputenv("DORKA_DATABASE", QByteArray::fromStdString(database_->url()));
  }

  void onlyTheProcedureAndThePictureAreExported() {
    void* library = dlopen(LIBDORKA_PATH, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(library, dlerror());
    QVERIFY(dlsym(library, "DORKA"));
    QVERIFY(dlsym(library, "dorka_screenshot"));
    auto qtVersion = reinterpret_cast<const char* (*)()>(dlsym(library, "dorka_qt_version"));
    QVERIFY(qtVersion);
    QCOMPARE(QString(qtVersion()), QString(qVersion()));
    // Inside: the procedure's call, the suite's globals, the value rules.
    QVERIFY(!dlsym(library, "_ZN5dorka6dialog13callProcedureERKNS0_11CallOptionsE"));
    QVERIFY(!dlsym(library, "_ZN5dorka5suite14GLOBALRESPONSEE"));
    QVERIFY(!dlsym(library, "_ZN5dorka4text5fixedESt17basic_string_viewIcSt11char_traitsIcEEm"));
    dlclose(library);
  }

  void withoutAnApplicationObjectTheLibraryMakesItsOwnForTheCall() {
    QVERIFY(!QCoreApplication::instance());
    QTemporaryDir folder;
    for (int call = 1; call <= 2; ++call) {
      const QString png = folder.filePath(QString("window%1.png").arg(call));
      const char* failure = dorka_screenshot(png.toUtf8().constData());
      QVERIFY2(failure == nullptr, failure);
      QVERIFY(!QImage(png).isNull());
      QVERIFY(!QCoreApplication::instance());  // gone again after the call
    }
  }

  void withTheHostsApplicationObjectDorkaRunsInIt() {
    static int argc = 1;
    static char name[] = "suite";
    static char* argv[] = {name, nullptr};
    QApplication host(argc, argv);
    int pressed = 0;
    for (int call = 1; call <= 2; ++call) {
      QTimer::singleShot(0, [&pressed] { cancelWhenOpen(&pressed); });
      DORKA();
      QCOMPARE(pressed, call);
      QCOMPARE(QCoreApplication::instance(), &host);
    }
  }
};

QTEST_APPLESS_MAIN(LibraryTest)
#include "library_test.moc"
