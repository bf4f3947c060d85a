// '?' placeholders become PostgreSQL's $n only where they are placeholders.
#include <gtest/gtest.h>

#include "suite/placeholders.h"

namespace dorka::suite {
namespace {

// Passes each SQL text through numberedPlaceholders and expects an exact result: question marks
// outside strings, quoted names, comments and dollar quotes are numbered from $1 in order, and the
// rest of the text is copied unchanged.
TEST(NumberedPlaceholders, OnlyPlaceholdersOutsideQuotesAndComments) {
  struct Case {
    const char* sql;
    // A skipped mark uses up no number: in "a = '?' AND b = ?" the second mark becomes $1, not $2.
    const char* numbered;
  } cases[] = {
      {"SELECT 1", "SELECT 1"},
      {"a = ? AND b = ?", "a = $1 AND b = $2"},
      {"a = '?' AND b = ?", "a = '?' AND b = $1"},
      {"a = 'it''s ?' AND b = ?", "a = 'it''s ?' AND b = $1"},
      {"a = E'\\'?' AND b = ?", "a = E'\\'?' AND b = $1"},
      {"a = 'x\\' AND b = ?", "a = 'x\\' AND b = $1"},  // standard strings: \ is no escape
      {"\"odd?name\" = ?", "\"odd?name\" = $1"},
      {"\"a\"\"?\" = ?", "\"a\"\"?\" = $1"},
      {"a = ? -- why?\n AND b = ?", "a = $1 -- why?\n AND b = $2"},
      {"a = ? /* one? /* nested? */ still? */ AND b = ?",
       "a = $1 /* one? /* nested? */ still? */ AND b = $2"},
      {"a = $$?$$ AND b = ?", "a = $$?$$ AND b = $1"},
      {"a = $tag$ ? $x$ ? $tag$ AND b = ?", "a = $tag$ ? $x$ ? $tag$ AND b = $1"},
      {"a = ?::text", "a = $1::text"},
      {"col$x = ?", "col$x = $1"},
      {"a = 'unterminated ?", "a = 'unterminated ?"},
  };
  // The input is printed on failure because the loop goes on through the remaining cases.
  for (const Case& c : cases) EXPECT_EQ(numberedPlaceholders(c.sql), c.numbered) << c.sql;
}

}  // namespace
}  // namespace dorka::suite
