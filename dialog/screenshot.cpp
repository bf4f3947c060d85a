#include "dialog/screenshot.h"

#include <QPixmap>
#include <QString>

#include "dialog/parameter_window.h"
#include "dialog/procedure.h"
#include "generate/association_pairs.h"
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
  suite::GLO::INPUT = "curva_salarial.txt";
  loc.BRRACT = 1;
  loc.GENENC = 1;
  for (const AssociationPair& pair : kAssociationPairs) {
    (loc.*pair.association).store(pair.demo[0]);
    (loc.*pair.conceptCode).store(pair.demo[1]);
  }
  window.redisplay();
}

std::string screenshot(const std::string& pngPath) {
  std::string failure;
  CallOptions options;
  options.reportFailure = [&failure](const std::string& text) { failure = text; };
  options.opened = [&failure, &pngPath](ParameterWindow& window) {
    fillWithDemoValues(window);
    const QPixmap picture = window.grab();
    if (!picture.save(QString::fromStdString(pngPath), "PNG")) {
      failure = "no se pudo escribir la imagen " + pngPath;
    }
    window.reject();
  };
  if (!callProcedure(options) && failure.empty()) failure = "no se pudo abrir la ventana";
  return failure;
}

}  // namespace dorka::dialog
