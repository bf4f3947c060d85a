/*
 * Registers nine formats with the workbook and gives each its look. The workbook owns them, as
 * libxlsxwriter frees its formats on closing, so the pointers are good only while it is open.
 */
#include "curve/workbook_formats.h"

namespace dorka::curve {

// A format starts plain from workbook_add_format, so the properties are set in the body, once
// every pointer exists.
WorkbookFormats::WorkbookFormats(lxw_workbook* book)
    : heading(workbook_add_format(book)),
      title(workbook_add_format(book)),
      date(workbook_add_format(book)),
      month(workbook_add_format(book)),
      oneDecimal(workbook_add_format(book)),
      groupedOneDecimal(workbook_add_format(book)),
      twoDecimals(workbook_add_format(book)),
      belowMin(workbook_add_format(book)),
      aboveMax(workbook_add_format(book)) {
  format_set_bold(heading);
  format_set_bg_color(heading, 0xDCE6F1);
  format_set_bottom(heading, LXW_BORDER_THIN);
  format_set_bold(title);
  format_set_num_format(date, "dd/mm/yyyy");
  format_set_num_format(month, "mm/yyyy");
  format_set_num_format(oneDecimal, "0.0");
  format_set_num_format(groupedOneDecimal, "#,##0.0");
  format_set_num_format(twoDecimals, "0.00");
  format_set_bg_color(belowMin, 0xFFC7CE);
  format_set_font_color(belowMin, 0x9C0006);
  format_set_bg_color(aboveMax, 0xFFEB9C);
  format_set_font_color(aboveMax, 0x9C5700);
}

}  // namespace dorka::curve
