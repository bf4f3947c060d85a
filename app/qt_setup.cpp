// What the command line asks of Qt, built only with Qt (which the drawing commands load).
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <iostream>

#include "app/cli.h"

namespace dorka::app {

namespace {

// Qt's warnings speak of its own set-up (QStandardPaths: XDG_RUNTIME_DIR not set, ...), in
// English, about nothing the user did; its errors still reach standard error.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::cerr << "dorka: Qt: " << message.toStdString() << "\n";
}

}  // namespace

std::string qtVersion() {
  return qVersion();
}

void quietQtWarnings() {
  const char* show = std::getenv("DORKA_QT_WARNINGS");
  if (show == nullptr || *show == '\0') qInstallMessageHandler(quietHandler);
}

}  // namespace dorka::app
