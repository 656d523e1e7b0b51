/*
 * Compacts a string in place; Write never passes Read, so no unread character is overwritten.
 */
#include "enumeration/CollapseSpaces.h"

VOID CollapseSpaces(CHAR16 *String) {
  if (String == NULL) {
    return;
  }
  UINTN Write = 0;
  for (UINTN Read = 0; String[Read] != 0; Read++) {
    CHAR16 Char = String[Read];
    // Compares with the last character kept, not the last one read.
    if (Char == u' ' && (Write == 0 || String[Write - 1] == u' ')) {
      continue;
    }
    String[Write++] = Char;
  }
  String[Write] = 0;
}
