#pragma once
// The cell formats every sheet of a workbook draws from, made once per workbook.
#include <xlsxwriter.h>

namespace dorka::curve {

struct WorkbookFormats {
  lxw_format* heading;            // a table's headings: bold on pale blue, a line below
  lxw_format* title;              // a sheet's title line: bold
  lxw_format* date;               // dd/mm/yyyy
  lxw_format* month;              // mm/yyyy
  lxw_format* oneDecimal;         // 0.0
  lxw_format* groupedOneDecimal;  // #,##0.0, for salaries and points
  lxw_format* twoDecimals;        // 0.00, for percents
  lxw_format* belowMin;           // a salary below its band: red on pink
  lxw_format* aboveMax;           // a salary above its band: brown on yellow

  explicit WorkbookFormats(lxw_workbook* book);
};

}  // namespace dorka::curve
