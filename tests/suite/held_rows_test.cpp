// Rows served where the engine fetched them: grouped by employee as held rows are, read in
// place, kept while any holder shares them, and copied as held rows are copied.
#include "suite/held_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "suite/bulk_lookups.h"
#include "suite/tables.h"

namespace dorka::suite {
namespace {

using Cells = std::vector<std::optional<std::string>>;

// Rows as an engine's result holds them; how many are alive is counted.
class FakeFetched final : public FetchedRows {
 public:
  FakeFetched(std::vector<Cells> rows, int& alive) : rows_(std::move(rows)), alive_(alive) {
    ++alive_;
  }
  ~FakeFetched() override { --alive_; }
  bool isNull(std::size_t row, int column) const override { return !rows_.at(row).at(column); }
  std::string_view text(std::size_t row, int column) const override {
    const std::optional<std::string>& cell = rows_.at(row).at(column);
    return cell ? std::string_view(*cell) : std::string_view();
  }
  double real(std::size_t, int) const override { return 0; }

 private:
  std::vector<Cells> rows_;
  int& alive_;
};

const std::string kLong = std::string(3000, 'x') + "  y";

std::vector<Cells> employeeVariables() {
  return {{"E1", "V1", "uno"}, {"E1  ", "V2", std::nullopt}, {"E2", "V1", kLong}, {"E3", "V1", ""}};
}

TEST(FetchedRows, AreGroupedByEmployeeAndReadWhereTheyAre) {
  int alive = 0;
  const TableDef& def = tableDef("EMV");
  HeldBatch batch;
  batch.serve(std::make_shared<FakeFetched>(employeeVariables(), alive), 4, def);
  struct Expected {
    std::string employee;
    std::size_t first, count;
  };
  const std::vector<Expected> groups = {{"E1", 0, 2}, {"E2", 2, 1}, {"E3", 3, 1}};
  ASSERT_EQ(batch.groups.size(), groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(batch.groups[i].employee, groups[i].employee);
    EXPECT_EQ(batch.groups[i].first, groups[i].first);
    EXPECT_EQ(batch.groups[i].count, groups[i].count);
  }
  ASSERT_EQ(batch.rows.size(), 4u);
  EXPECT_EQ(batch.rows[0].text(2), "uno");
  EXPECT_TRUE(batch.rows[1].isNull(2));
  EXPECT_EQ(batch.rows[1].text(0), "E1  ");
  EXPECT_EQ(batch.rows[2].text(2), kLong);  // whole: nothing was copied to be cut
  EXPECT_FALSE(batch.rows[3].isNull(2));
  // Cleared, the batch lets go of the fetched rows at once.
  batch.clear();
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(batch.rows.empty());
  EXPECT_TRUE(batch.groups.empty());
}

// The reading shares a batch's rows with the chunks that build lines and lets go of its own
// hold: the fetched rows stay until the last sharer is done, however many copies it made.
TEST(FetchedRows, StayUntilTheLastHolderLetsGo) {
  int alive = 0;
  const TableDef& def = tableDef("EMV");
  auto batch = std::make_shared<HeldBatch>();
  batch->serve(std::make_shared<FakeFetched>(employeeVariables(), alive), 4, def);
  SharedRows first(std::shared_ptr<const HeldRows>(batch, &batch->rows), 0, 2);
  SharedRows second(std::shared_ptr<const HeldRows>(batch, &batch->rows), 2, 1);
  batch.reset();
  SharedRows copy = first;
  first.reset();
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(copy[0].text(2), "uno");
  EXPECT_EQ(second[0].text(2), kLong);
  copy.reset();
  EXPECT_EQ(alive, 1);
  second.reset();
  EXPECT_EQ(alive, 0);
}

// An employee's rows that go on in the next batch are copied into one: fetched rows come out as
// the same rows held one by one would (a long text cut as the buffers keep it), and stay
// readable once the fetched rows are gone.
TEST(FetchedRows, CopiedAsHeldRowsAreAndReadableAfterThem) {
  int alive = 0;
  const TableDef& def = tableDef("EMV");
  HeldBatch batch;
  batch.serve(std::make_shared<FakeFetched>(employeeVariables(), alive), 4, def);
  HeldRows expected;
  for (std::size_t row = 0; row < 4; ++row) {
    expected.hold(HeldRowReader(batch.rows[row], static_cast<int>(def.columns.size())), def);
  }
  HeldRows joined;
  joined.append(batch.rows, 0, 1);
  joined.append(batch.rows, 1, 3);
  batch.clear();
  ASSERT_EQ(alive, 0);
  ASSERT_EQ(joined.size(), 4u);
  // The first 1024 bytes, and the first byte after them that is not a blank.
  EXPECT_EQ(joined[2].text(2), std::string(1025, 'x'));
  for (std::size_t row = 0; row < 4; ++row) {
    for (int column = 0; column < static_cast<int>(def.columns.size()); ++column) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      EXPECT_EQ(joined[row].isNull(column), expected[row].isNull(column));
      EXPECT_EQ(joined[row].text(column), expected[row].text(column));
    }
  }
}

}  // namespace
}  // namespace dorka::suite
