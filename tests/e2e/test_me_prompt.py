#!/usr/bin/env python3
"""The management engine's prompt on OVMF: the platform shows the text
MeBootProtocol's GetPromptString hands out, which is exactly Tarvik's full
prompt (line feeds and a carriage return as they are), on the screen and on
the serial console, and reads the keys pressed while it is shown.

Tarvik takes F6 through the key notifications that RegisterMeHotkeys, a hook
of the platform's BdsHookTable, registers on the console. Tarvik does not
fill the hook table yet, so the slot is empty, the platform cannot call it,
and an F6 pressed during the prompt reaches only the platform: MePolicyFlags
stay as they were. This test states that gap; once the table is filled, F6
is taken there (bits 11 and 3 cleared) and a second F6 is refused.

  test_me_prompt.py BUILD_DIR [--screenshots DIR]
"""

import unittest

import platform_vm
from platform_vm import PlatformRun

FULL_PROMPT = "\n\nPress [F4] to initiate CIRA.\n\rPress [F6] to enter the MEBx Setup Menu."
F6 = "0x10"


def as_trace(text: str) -> str:
    """The trace writes line breaks as '/'."""
    return text.replace("\n", "/").replace("\r", "/")


class MePrompt(unittest.TestCase):
    def test_the_prompt_is_the_engine_text_and_f6_finds_no_notification(self):
        with PlatformRun("me-prompt", platform_vm.ARGS.build, "me_prompt") as run:
            self.assertEqual(run.wait_for("hook", name="RegisterMeHotkeys").get("slot"), "empty")
            prompt = run.wait_for("me-prompt")
            self.assertEqual((prompt.get("status"), prompt.get("text")), ("Success", as_trace(FULL_PROMPT)))
            self.assertEqual(run.wait_for("me-prompt").get("status"), "Not Found", "an enumerator of one text")
            run.wait_serial("Press [F6] to enter the MEBx Setup Menu.")
            serial = run.serial()
            self.assertIn("Press [F4] to initiate CIRA.", serial)
            if platform_vm.ARGS.screenshots:
                run.screenshot(platform_vm.ARGS.screenshots / "me-prompt.png")

            start = run.seen
            run.keys("f6")
            self.assertEqual(run.wait_for("prompt-key").get("scan"), F6)
            run.wait_for("me-prompt-end")
            run.wait_for("point", name="after-prompt")
            run.wait_for("menu", kind="hotkey")
            self.assertEqual(run.since("me-policy", start), [])


if __name__ == "__main__":
    platform_vm.main()
