// The platform's text drawing on a console without graphics output: what a
// screen writes stays in its cell of the grid.
#include "TextConsole.h"

#include <string>
#include <vector>

#include "DevicePathFromText.h"
#include "SimTest.h"
#include "UefiBootServicesTableLib.h"
#include "sim/devices/TextConsole.h"

namespace {

using Screen = std::vector<std::u16string>;

class PlatformTextConsoleTest : public sim::SimTest {
 protected:
  sim::TextOutput Console{fw, sim::DevicePathFromText("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)")};
};

// A text that does not fit is cut at the end of its row instead of wrapping
// onto the next one (a terminal's last row would scroll the screen), a wide
// character that would cross the last column gives way to a space, and a
// position outside the grid writes nothing (a terminal refuses the position
// and prints at its cursor).
TEST_F(PlatformTextConsoleTest, NothingIsWrittenPastTheGrid) {
  struct {
    const char *Name;
    UINTN Column, Row;
    std::u16string Text;
    UINTN Width;
    UINTN ExpectColumn;
    std::u16string Expect;  // on Row from ExpectColumn; the rest stays blank
  } Cases[] = {
      {"long text", 70, 3, u"0123456789ABCDEF", 0, 70, u"0123456789"},
      {"long text on the row before the last", 2, 23, std::u16string(90, u'x'), 0, 2, std::u16string(78, u'x')},
      {"wide character at the last column", 77, 3, u"ab\u65E5\u672C", 0, 77, u"ab "},
      {"fits exactly", 75, 3, u"\u65E5\u672Cx", 0, 75, u"\u65E5\u672Cx"},
      {"row below the grid", 2, 25, u"x", 0, 0, u""},
      {"column past the row's end", 80, 3, u"x", 0, 0, u""},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    gST->ConOut->ClearScreen(gST->ConOut);
    gST->ConOut->SetCursorPosition(gST->ConOut, 0, 0);
    ConsolePrintAt(Case.Column, Case.Row, CONSOLE_NORMAL, Case.Text.c_str(), Case.Width);

    Screen Expected(25, std::u16string(80, u' '));
    if (!Case.Expect.empty()) {
      Expected[Case.Row].replace(Case.ExpectColumn, Case.Expect.size(), Case.Expect);
    }
    EXPECT_EQ(Console.Screen(), Expected);
  }
}

}  // namespace
