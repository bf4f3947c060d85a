/*
 * Drives the procedure's window through callProcedure with no user: the opened callback fills it
 * with demo values, grabs it as a PNG and rejects it. Both callbacks write into one failure
 * string, which becomes the result and stays empty on success.
 */
#include "dialog/screenshot.h"

#include <QBuffer>
#include <QByteArray>
#include <QPixmap>
#include <string_view>

#include "dialog/parameter_window.h"
#include "dialog/procedure.h"
#include "generate/association_pairs.h"
#include "generate/safe_output.h"
#include "suite/day_number.h"
#include "suite/demo_database.h"
#include "suite/globals.h"

namespace dorka::dialog {

void fillWithDemoValues(ParameterWindow& window) {
  namespace demo = suite::demo;
  Loc& loc = window.state().loc;
  loc.RELSININI.store(demo::RangeFrom);
  loc.RELSINFNL.store(demo::RangeTo);
  loc.NROCNS = 1;
  loc.FCHCRT = dayNumberFromIso(demo::Cutoff);
  loc.TBLNIV.store(demo::LevelTable);
  loc.CDGVEP.store(demo::LevelVariable);
  loc.CDGGAI.store(demo::HayVariable);
  loc.DSCLUGTRB.store(demo::Workplace);
  // The path lives in a suite global, not in loc.
  suite::GLO::INPUT = "curva_salarial.txt";
  loc.BRRACT = 1;
  loc.GENENC = 1;
  for (const AssociationPair& pair : kAssociationPairs) {
    (loc.*pair.association).store(pair.demo[0]);
    (loc.*pair.conceptCode).store(pair.demo[1]);
  }
  // Storing changes only the variables; without this the controls, and so the picture, would show
  // the old values.
  window.redisplay();
}

std::string screenshot(const std::string& pngPath) {
  std::string failure;
  CallOptions options;
  // Both callbacks refer to locals of this function, so neither may be kept past its return.
  options.reportFailure = [&failure](const std::string& text) { failure = text; };
  options.opened = [&failure, &pngPath](ParameterWindow& window) {
    fillWithDemoValues(window);
    // Encoded in memory first, then written as every output is: a link at the path is never
    // followed, and a picture that cannot be made whole leaves the path as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !window.grab().save(&buffer, "PNG")) {
      failure = "no se pudo escribir la imagen " + pngPath +
                ": no se pudo codificar en PNG (puede faltar memoria)";
    } else {
      SafeOutput file(pngPath);
      if (!file.write(
              std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) ||
          !file.commit()) {
        failure = "no se pudo escribir la imagen " + pngPath + ": " + file.error();
      }
    }
    // Reached after a failed write too, so the window closes either way.
    window.reject();
  };
  // A reason recorded earlier is more precise and is kept.
  if (!callProcedure(options) && failure.empty()) failure = "no se pudo abrir la ventana";
  return failure;
}

}  // namespace dorka::dialog
