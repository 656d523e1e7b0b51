"""The reference platform's event trace, written to the debug port as lines
"OQ event|key=value|...", read back as (event, [(key, value), ...])."""


def parse_trace(text: str) -> list:
    events = []
    # The port is written a byte at a time: a line without its newline yet
    # is still being written and is left for the next read.
    complete = text[:text.rfind("\n") + 1]
    for line in complete.splitlines():
        if not line.startswith("OQ "):
            continue  # firmware debug output on the same port
        name, *fields = line[3:].split("|")
        events.append((name, [tuple(f.split("=", 1)) if "=" in f else (f, "") for f in fields]))
    return events
