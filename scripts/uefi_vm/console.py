"""The serial console's text as the tests read it."""

import re

# ConOut reaches the serial port through OVMF's terminal driver, which adds
# cursor moves, colours and mode sets around the text.
_ESCAPES = re.compile(
    r"\x1b\[[0-?]*[ -/]*[@-~]"      # CSI: ESC [ params final
    r"|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)"  # OSC: ESC ] ... BEL or ST
    r"|\x1b[()][0-9A-Za-z]"         # character set selection
    r"|\x1b[@-_]"                   # any other two-byte escape
)


def strip_escapes(text: str) -> str:
    """Returns the serial text without terminal escape sequences or CRs."""
    return _ESCAPES.sub("", text).replace("\r", "")
