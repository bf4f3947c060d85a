/*
 * Builds the demo company in a temporary SQLite file, then reads back its first and last
 * union-relation codes.
 */
#include "dialog/tests/demo_fixture.h"

#include <QFile>

#include "suite/demo_database.h"
#include "suite/suite.h"
#include "suite/ui/browser_rows.h"

namespace dorka::testing {

DemoDatabase::DemoDatabase(long employees) {
  path_ = folder_.filePath("demo.db").toStdString();
  url_ = "sqlite:" + path_;
  {
    // The block destroys the writing engine before the file is opened again read-only.
    auto engine = suite::connect(url_, suite::OpenMode::ReadWrite);
    suite::DemoOptions options;
    options.employees = employees;
    suite::buildDemoDatabase(*engine, options);
  }
  auto session = suite::Suite::open(url_, suite::OpenMode::ReadOnly);
  const auto relations = suite::browse::readUnionRelations(*session);
  // Without relations both codes stay empty, and front() and back() are not called on an empty
  // list.
  if (!relations.empty()) {
    firstRelation_ = relations.front().CODIGO;
    lastRelation_ = relations.back().CODIGO;
  }
}

std::string DemoDatabase::file(const char* name) const {
  return folder_.filePath(name).toStdString();
}

QByteArray fileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace dorka::testing
