// The window as laid out and shown: every control's place and size read back against the
// system's table of dialog units, its texts, colours, messages, tooltips, Tab order and focus.
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>

#include "dialog/controls.h"
#include "dialog/tests/window_fixture.h"
#include "generate/txn.h"

using namespace dorka;
using namespace dorka::dialog;
using dorka::testing::WindowFixture;

namespace {

// The window's controls as the system gives them: number, x, y, width, height in dialog units.
struct Placed {
  // The edges are x and x + width, y and y + height. For example, control 3 runs from 85 to 108
  // across and from 28 to 38 down.
  int number, x, y, width, height;
};
// The numbers are the ones f.control() takes. Number 2 has no row, so the geometry test does not
// measure it.
constexpr Placed kGeometry[] = {
    {1, 3, 6, 296, 220},    {3, 85, 28, 23, 10},    {4, 214, 28, 23, 10},   {5, 20, 40, 62, 10},
    {6, 85, 40, 15, 10},    {7, 103, 40, 10, 10},   {8, 214, 40, 15, 10},   {9, 232, 40, 10, 10},
    {10, 15, 54, 67, 10},   {11, 85, 54, 37, 10},   {12, 156, 54, 56, 10},  {13, 214, 54, 51, 10},
    {14, 269, 52, 14, 14},  {15, 57, 82, 25, 10},   {16, 85, 82, 15, 10},   {17, 103, 82, 10, 10},
    {18, 59, 68, 23, 10},   {19, 85, 68, 57, 10},   {20, 146, 68, 10, 10},  {21, 193, 68, 19, 10},
    {22, 214, 68, 57, 10},  {23, 275, 68, 10, 10},  {24, 21, 102, 61, 10},  {25, 85, 102, 137, 10},
    {26, 31, 115, 51, 10},  {27, 85, 115, 137, 10}, {28, 23, 131, 107, 10}, {29, 200, 131, 85, 10},
    {30, 21, 144, 264, 58}, {31, 60, 158, 32, 10},  {32, 96, 158, 29, 10},  {33, 128, 158, 29, 10},
    {34, 160, 158, 10, 10}, {35, 33, 171, 59, 10},  {36, 96, 171, 29, 10},  {37, 128, 171, 29, 10},
    {38, 160, 171, 10, 10}, {39, 189, 171, 29, 10}, {40, 223, 171, 29, 10}, {41, 256, 171, 10, 10},
    {42, 41, 184, 51, 10},  {43, 96, 184, 29, 10},  {44, 128, 184, 29, 10}, {45, 160, 184, 10, 10},
    {46, 189, 184, 29, 10}, {47, 223, 184, 29, 10}, {48, 256, 184, 10, 10}, {49, 7, 202, 289, 10},
    {50, 74, 214, 159, 8},  {51, 211, 230, 43, 12}, {52, 257, 230, 43, 12},
};

// The average character width of dialog units: the mean of the 52 letters, rounded.
int averageWidth(const QFont& font) {
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Dividing by 52.0 keeps the fraction for qRound; dividing by an integer would cut it off first.
  return qRound(QFontMetrics(font).horizontalAdvance(letters) / 52.0);
}

// Dialog units of the window font, each edge converted and rounded on its own.
int horizontal(const QFont& font, int units) {
  // Four horizontal units make one average character, and the added 2 rounds to the nearest pixel.
  // With an average width of 6, 85 units are (510 + 2) / 4 = 128 pixels.
  return (units * averageWidth(font) + 2) / 4;
}
int vertical(const QFont& font, int units) {
  // Eight vertical units make one font height, and the added 4 rounds. With a height of 13, 28
  // units are (364 + 4) / 8 = 46 pixels.
  return (units * QFontMetrics(font).height() + 4) / 8;
}
QRect pixels(const QFont& font, int x, int y, int width, int height) {
  // Width and height are differences of rounded edges, not rounded sizes. With an average width of
  // 6, control 3 goes from 128 to 162 and is 34 wide, while its 23 units converted alone would
  // give 35.
  const int left = horizontal(font, x), top = vertical(font, y);
  return QRect(left, top, horizontal(font, x + width) - left, vertical(font, y + height) - top);
}

// QAbstractButton covers push buttons and check boxes alike. A widget of another kind, or a null
// one, gives an empty text, so an expected "" does not prove that the control exists.
QString textOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  return {};
}

}  // namespace

// Each test builds its own window, and some never open it: texts, colours and fonts can be read
// from a window that was not shown, while focus, Tab order and geometry are checked after open().
class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init before each test. The thread's record outlives the windows, and the last
  // test stores a name in it that control 49 would otherwise go on showing.
  void init() { threadTxn().clear(); }

  void everyControlStandsWhereItsDialogUnitsPutIt() {
    WindowFixture f;
    QVERIFY(f.open());
    const QFont font = f.window().font();
    QWidget* client = f.window().clientArea();
    // Measured from 0, 0, so the size is simply the converted 303 by 244 units.
    QCOMPARE(client->size(), pixels(font, 0, 0, 303, 244).size());
    for (const Placed& p : kGeometry) {
      QWidget* widget = f.control(p.number);
      QVERIFY2(widget, qPrintable(QString("control %1").arg(p.number)));
      // A control may sit inside the sheet or a group, where its own position counts from that
      // parent. Mapping to the client area gives all of them the one origin the table uses.
      QRect actual(widget->mapTo(client, QPoint(0, 0)), widget->size());
      if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // A group box is placed by its frame; its caption sits on the frame's top edge.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The style decides where the frame lies inside the widget, so the test asks it with the
        // same option the caption is measured with.
        const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxFrame, group);
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, group);
        QVERIFY2(label.top() < frame.top() && label.bottom() > frame.top(),
                 qPrintable(QString("caption %1..%2, frame at %3")
                                .arg(label.top())
                                .arg(label.bottom())
                                .arg(frame.top())));
        // The frame rectangle counts from the group's own corner; moving it by that corner puts it
        // in client coordinates like the others.
        actual = frame.translated(actual.topLeft());
      }
      QCOMPARE(actual, pixels(font, p.x, p.y, p.width, p.height));
    }
    // The status bar lies below the client area, across the window.
    QCOMPARE(f.window().statusBar()->geometry().top(), client->height());
    QCOMPARE(f.window().width(), client->width());
  }

  void theWindowFontIsMsSansSerifEightOrTheSystemsSans() {
    WindowFixture f;
    const QFont font = f.window().font();
    QCOMPARE(font.pointSize(), 8);
    QCOMPARE(font.weight(), QFont::Normal);
    // Which family is expected depends on the fonts of the machine, so the test holds with and
    // without the wanted one installed.
    const bool wanted = QFontDatabase::families().contains("MS Sans Serif");
    QCOMPARE(font.family(), wanted
                                ? QString("MS Sans Serif")
                                : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // The window computes its units itself; a different average here would shift every control
    // against the expected pixels.
    QCOMPARE(f.window().units().averageCharWidth(), averageWidth(font));
  }

  void captionSheetGroupPromptsAndButtonsReadAsTheSystemHasThem() {
    WindowFixture f;
    QCOMPARE(f.window().windowTitle(), QString("Generacion Plano para Curva Salarial"));
    auto* sheet = qobject_cast<QTabWidget*>(f.control(1));
    QVERIFY(sheet);
    QCOMPARE(sheet->count(), 1);
    QCOMPARE(sheet->tabText(0), QString("Parametros"));
    const std::pair<int, const char*> texts[] = {
        {3, "Desde"},
        {4, "Hasta"},
        {5, "Relacion Sindical :"},
        {7, "..."},
        {9, "..."},
        {10, "Consecutivo Inicial :"},
        {12, "Fecha de Corte :"},
        {14, ""},
        {15, "Tabla :"},
        {17, "..."},
        {18, "Nivel :"},
        {20, "..."},
        {21, "HAY :"},
        {23, "..."},
        {24, "Lugar de Trabajo :"},
        {26, "Archivo Texto :"},
        {28, "Borrar Archivo Texto Anterior"},
        {29, "Generar Encabezados"},
        {30, "Asociaciones"},
        {31, "Leasing :"},
        {34, "..."},
        {35, "Prima de Campo :"},
        {38, "..."},
        {41, "..."},
        {42, "Sostenimiento :"},
        {45, "..."},
        {48, "..."},
        {51, "Aceptar"},
        {52, "Cancelar"},
    };
    for (const auto& [number, text] : texts) {
      QCOMPARE(textOf(f.control(number)), QString(text));
      // Qt reads an ampersand in a button or label text as the mark of a mnemonic key.
      QVERIFY(!textOf(f.control(number)).contains('&'));  // no keyboard shortcuts
    }
    // Qt's findChild searches by object name, so the names in the table are also the way to reach
    // a control from outside.
    for (const ControlDef& def : controlTable()) {
      QCOMPARE(f.control(def.number)->objectName(), QString(def.name));
    }
  }

  void theGreenTextsAreGreen() {
    WindowFixture f;
    const QColor green(0, 128, 0);
    for (int number : {3, 4, 49}) {
      // WindowText is the palette role that a label draws its text with.
      QCOMPARE(f.control(number)->palette().color(QPalette::WindowText), green);
    }
    for (int number : {5, 10, 12, 24, 31}) {
      QVERIFY(f.control(number)->palette().color(QPalette::WindowText) != green);
    }
  }

  void eachControlShowsItsMessageWhileItHasTheFocusAndItsOwnTooltip() {
    WindowFixture f;
    QVERIFY(f.open());
    for (const ControlDef& def : controlTable()) {
      QWidget* widget = f.control(def.number);
      // A table entry without a tooltip holds a null pointer, which must become an empty text
      // before it reaches QString's comparison.
      QCOMPARE(widget->toolTip(), QString(def.tooltip ? def.tooltip : ""));
      // The message shows only with the focus, so a control that Tab cannot reach has only its
      // tooltip checked.
      if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
      widget->setFocus(Qt::TabFocusReason);
      f.settle();
      // A control without a message must empty the status bar; the text of the control visited
      // before would fail here.
      QCOMPARE(f.window().statusBar()->currentMessage(), QString(def.message ? def.message : ""));
    }
    // The works field bonus association: message and tooltip differ.
    f.control(39)->setFocus();
    f.settle();
    QCOMPARE(f.window().statusBar()->currentMessage(),
             QString("Asociacion para Prima de Campo Obra"));
    QCOMPARE(f.control(39)->toolTip(), QString("Asociacion para Prima de Campo"));
    QCOMPARE(f.control(13)->toolTip(), QString());
    QCOMPARE(f.control(51)->toolTip(), QString());
  }

  void theFocusStartsInTheInitialUnionRelationWithTheInitialValues() {
    WindowFixture f;
    QVERIFY(f.open());
    QCOMPARE(f.focusedControl(), 6);
    QCOMPARE(f.window().statusBar()->currentMessage(), QString("Concepto Inicial a Acumular"));
    // These are the entries of codes and names together with the concept entries. Their variables
    // are fixed-width blanks, yet they show as empty texts.
    for (int number : {6, 8, 16, 19, 22, 25, 32, 33, 36, 37, 39, 40, 43, 44, 46, 47}) {
      QCOMPARE(f.shown(number), QString());
    }
    QCOMPARE(f.shown(11), QString("1"));
    QCOMPARE(f.shown(13), QString());  // no cut-off date yet
    QCOMPARE(qobject_cast<QCheckBox*>(f.control(28))->isChecked(), false);
    QCOMPARE(qobject_cast<QProgressBar*>(f.control(50))->value(), 0);
  }

  void tabFollowsTheNumberingAndSkipsTheConceptEntries() {
    WindowFixture f;
    QVERIFY(f.open());
    // The walk starts on 6 and the list ends on 6, so its 29 steps also prove that Tab wraps round
    // from "Cancelar". The concept entries 33, 37, 40, 44 and 47 are missing on purpose.
    const QList<int> expected{7,  8,  9,  11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 27, 28,
                              29, 32, 34, 36, 38, 39, 41, 43, 45, 46, 48, 51, 52, 6};
    QList<int> visited;
    for (int i = 0; i < expected.size(); ++i) {
      f.pressTab();
      visited << f.focusedControl();
    }
    QCOMPARE(visited, expected);
  }

  void fromTheTableRowTabGoesUpToNivelThenHayThenDownToTheWorkplace() {
    WindowFixture f;
    QVERIFY(f.open());
    // The table entry 16 stands at y 82, entries 19 and 22 above it at 68 and entry 25 below at
    // 102. Tab goes by number, so it climbs before it descends.
    f.control(16)->setFocus();
    f.settle();
    QList<int> visited;
    for (int i = 0; i < 5; ++i) {
      f.pressTab();
      visited << f.focusedControl();
    }
    QCOMPARE(visited, (QList<int>{17, 19, 20, 22, 23}));
    f.pressTab();
    QCOMPARE(f.focusedControl(), 25);
  }

  void conceptEntriesTakeNoTypingAndNoFocus() {
    WindowFixture f;
    QVERIFY(f.open());
    // The value is stored in the variable directly, because the entry itself takes no typing.
    f.state().loc.CPTLEA.store("0001");
    f.window().redisplay();
    for (int number : {33, 37, 40, 44, 47}) {
      auto* entry = qobject_cast<QLineEdit*>(f.control(number));
      QVERIFY(entry->isReadOnly());
      QCOMPARE(entry->focusPolicy(), Qt::NoFocus);
      // The test sends the keys straight to the widget, so it is the read-only state that has to
      // refuse them, not the missing focus.
      QTest::keyClicks(entry, "99");
    }
    QCOMPARE(f.shown(33), QString("0001"));
    QCOMPARE(f.state().loc.CPTLEA.text(), std::string("0001"));
    // A variable never stored holds blanks over its whole width, here four.
    QCOMPARE(f.state().loc.CPTMOT.text(), std::string("    "));
  }

  void aceptarIsTheDefaultButton() {
    WindowFixture f;
    auto* ok = qobject_cast<QPushButton*>(f.control(51));
    // In a dialog the default button is the one that Enter presses.
    QVERIFY(ok->isDefault());
    QVERIFY(!qobject_cast<QPushButton*>(f.control(52))->isDefault());
  }

  void theCalendarButtonShowsItsIcon() {
    // One 32 x 32 picture of 16 colours (4 bits a pixel), as its directory entry says.
    QFile file(":/dorka/CALENDAR.ICO");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An icon file starts with a 6-byte header followed by 16 bytes for each picture, 22 for one,
    // so the reads up to index 12 stay inside.
    QVERIFY(bytes.size() > 22);
    // The cast to quint8 keeps a byte above 127 from turning negative where char is signed.
    QCOMPARE(int(quint8(bytes[4])), 1);   // images
    QCOMPARE(int(quint8(bytes[6])), 32);  // width
    QCOMPARE(int(quint8(bytes[7])), 32);  // height
    QCOMPARE(int(quint8(bytes[8])), 16);  // colours
    QCOMPARE(int(quint8(bytes[12])), 4);  // bits a pixel
    const QImage icon = QImage::fromData(bytes);
    QCOMPARE(icon.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Transparent pixels are left out, as their colour is not seen.
        if (qAlpha(icon.pixel(x, y)) != 0) colours.insert(icon.pixel(x, y));
      }
    }
    // The lower bound catches a blank or nearly plain picture, the upper one is what 4 bits can
    // number.
    QVERIFY(colours.size() > 4 && colours.size() <= 16);
    WindowFixture f;
    auto* button = qobject_cast<QPushButton*>(f.control(14));
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->text().isEmpty());
  }

  void theProgressBarIsFullAbove100AndTheNameDisplayShowsTheRecordsName() {
    WindowFixture f;
    auto* bar = qobject_cast<QProgressBar*>(f.control(50));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    // A percentage of 250 fills the bar and no more, and the closing 0 shows that it also goes
    // back.
    for (auto [percent, shown] : {std::pair{40, 40}, {100, 100}, {250, 100}, {0, 0}}) {
      f.state().progressShown = percent;
      f.window().redisplay();
      QCOMPARE(bar->value(), shown);
    }
    // The name comes from the thread's record, not from the window's state, and appears at the
    // next redisplay.
    threadTxn().NMBEMP.store("PEREZ GOMEZ JUAN");
    f.window().redisplay();
    QCOMPARE(f.shown(49), QString("PEREZ GOMEZ JUAN"));
  }
};

// QTEST_MAIN supplies the QApplication that widgets need. The class with Q_OBJECT is defined in a
// .cpp, so its moc file has to be included below it.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
