#pragma once
// The demo company in a SQLite file of a temporary folder, and what a run over it needs.
#include <QString>
#include <QTemporaryDir>
#include <string>

namespace dorka::testing {

class DemoDatabase {
 public:
  explicit DemoDatabase(long employees);
  const std::string& url() const { return url_; }
  const std::string& path() const { return path_; }
  // A path for an output file in the same folder.
  std::string file(const char* name) const;
  // The first and last union-relation codes the database holds.
  std::string firstUnionRelation() const { return firstRelation_; }
  std::string lastUnionRelation() const { return lastRelation_; }

 private:
  QTemporaryDir folder_;
  std::string path_, url_;
  std::string firstRelation_, lastRelation_;
};

// The bytes of a file (empty when it cannot be read).
QByteArray fileBytes(const std::string& path);

}  // namespace dorka::testing
