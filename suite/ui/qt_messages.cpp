/*
 * Replaces Qt's message handler with one that drops the lesser messages, unless DORKA_QT_WARNINGS
 * holds any text, even "0"; unset or empty, the quiet handler is installed.
 */
#include "suite/ui/qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <iostream>

namespace dorka::suite {

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::cerr << "dorka: Qt: " << message.toStdString() << "\n";
}

}  // namespace

void quietQtWarnings() {
  const char* show = std::getenv("DORKA_QT_WARNINGS");
  if (show == nullptr || *show == '\0') qInstallMessageHandler(quietHandler);
}

}  // namespace dorka::suite
