// Every stand-in for an outside protocol, for tests that set up a whole
// platform. See StandIn.h for what they share.
#pragma once

#include "AccessCheckStandIn.h"
#include "BdsHookTableStandIn.h"
#include "BootDeviceStandIns.h"
#include "BootHookStandIns.h"
#include "DialogStandIns.h"
#include "LanguageSelectStandIn.h"
#include "Markers.h"
#include "MeMessageStandIn.h"
#include "MePlatformStandIns.h"
#include "MePolicyStandIn.h"
#include "MeStateStandIns.h"
#include "MenuDisplayStandIn.h"
#include "PreBootAuthStandIns.h"
#include "StringProviderStandIn.h"
