// The scenario lines of Tarvik, the management engine and the boot
// manager's steps around them; the parser's own split, not for other users.
#pragma once

#include "Scenario.h"
#include "ScenarioText.h"

// The settings of an engine with no request, Tarvik off.
VOID MeScenarioDefaults(Scenario *Out);

// Parses the line that starts with Keyword (Rest: what follows it).
// EFI_NOT_FOUND when the keyword is not one of these lines'.
EFI_STATUS ParseMeScenarioLine(oq::scenario::Span Keyword, oq::scenario::Span Rest, Scenario *Out);
