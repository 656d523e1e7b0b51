#!/usr/bin/env python3
"""The management engine's prompt on OVMF: the platform shows the text
MeBootProtocol's GetPromptString hands out, which is exactly Tarvik's full
prompt (line feeds and a carriage return as they are), on the screen and on
the serial console, and reads the keys pressed while it is shown.

Tarvik takes F6 through the key notifications that RegisterMeHotkeys, a hook
of the platform's BdsHookTable, registers on OVMF's console: the first F6
pressed during the prompt clears the MEBx grant and the CIRA request bits
(11 and 3) of MePolicyFlags and, the MEBx being ready, runs the access check
and sets the grant again. That ends hotkey handling: a second F6 runs no
second access check, and an F4 after it sets no CIRA request.

  test_me_prompt.py BUILD_DIR [--screenshots DIR]
"""

import unittest

import platform_vm
import screens
from platform_vm import PlatformRun

FULL_PROMPT = "\n\nPress [F4] to initiate CIRA.\n\rPress [F6] to enter the MEBx Setup Menu."
F6, F4 = "0x10", "0xE"
# The platform's character cell in pixels.
GLYPH_WIDTH, GLYPH_HEIGHT = 8, 19


def as_trace(text: str) -> str:
    """The trace writes line breaks as '/'."""
    return text.replace("\n", "/").replace("\r", "/")


class MePrompt(unittest.TestCase):
    def test_the_prompt_is_the_engine_text_and_f6_is_taken_once(self):
        with PlatformRun("me-prompt", platform_vm.ARGS.build, "me_prompt") as run:
            self.assertEqual(run.wait_for("hook", name="RegisterMeHotkeys").get("answer"), "1")
            prompt = run.wait_for("me-prompt")
            self.assertEqual((prompt.get("status"), prompt.get("text")), ("Success", as_trace(FULL_PROMPT)))
            self.assertEqual(run.wait_for("me-prompt").get("status"), "Not Found", "an enumerator of one text")
            run.wait_serial("Press [F6] to enter the MEBx Setup Menu.")
            serial = run.serial()
            self.assertIn("Press [F4] to initiate CIRA.", serial)
            # Drawn by the platform in its 80x25 grid centred on the screen,
            # where the line breaks put it: two rows down, at the first column.
            width, height, rgb = run.screenshot_for_docs("me-prompt")
            left, top, _, _ = screens.margins(width, height, rgb)
            grid_left, grid_top = (width - 80 * GLYPH_WIDTH) // 2, (height - 25 * GLYPH_HEIGHT) // 2
            self.assertEqual(left, grid_left, "the prompt starts at the grid's first column")
            self.assertIn(top - grid_top, range(2 * GLYPH_HEIGHT, 3 * GLYPH_HEIGHT), "the prompt starts on row 2")

            start = run.seen
            for key, scan in (("f6", F6), ("f6", F6), ("f4", F4)):
                run.keys(key)
                self.assertEqual(run.wait_for("prompt-key").get("scan"), scan)
            run.wait_for("me-prompt-end")
            run.wait_for("point", name="after-prompt")
            run.wait_for("menu", kind="hotkey")
            checks = [(e.get("check"), e.get("answer")) for e in run.since("access-check", start)]
            self.assertEqual(checks, [("CheckBootAccess", "Success")], "one F6 taken")
            changes = run.since("me-policy", start)
            self.assertEqual([(e.get("from"), e.get("to")) for e in changes], [("0x818", "0x810")])


if __name__ == "__main__":
    platform_vm.main()
